#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}

// The window's backend client (supabase::SupabaseClient::instance()); throws std::logic_error
// when none has been set up, which the callers' failure paths turn into their messages.
supabase::SupabaseClient& backendClient();

// True when the session store found a session file on disk that holds no usable session.
bool sessionRestoreFailed();

// The chat group whose members form the organisation's board: a deployment setting.
QString boardGroupId();
void setBoardGroupId(const QString& id);

// A call of the product's web API under "/api/" with the session's bearer token. Returns the
// answer's JSON (null for an empty body); throws supabase::FunctionsError on a non-2xx answer
// and the client's network errors.
QCoro::Task<QJsonValue> callWebApi(
    QByteArray method, QString pathAndQuery, std::optional<QJsonValue> body = std::nullopt);

} // namespace tl
