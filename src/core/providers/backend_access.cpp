#include "src/core/providers/backend_access.h"

#include <QJsonDocument>

#include <memory>
#include <stdexcept>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/services/file_session_storage.h"

namespace tl {
namespace {

supabase::SupabaseClient& checked(supabase::SupabaseClient* client)
{
    if (!client)
        throw std::logic_error("the backend client is not set up");
    return *client;
}

} // namespace

supabase::SupabaseClient& backendClient(state::Ref& ref)
{
    return checked(ref.read(backendClientProvider));
}

supabase::SupabaseClient& backendClient(state::ProviderContainer& container)
{
    return checked(container.read(backendClientProvider));
}

supabase::SupabaseClient& backendClient(state::ProviderContainer* container)
{
    return checked(container ? container->read(backendClientProvider) : nullptr);
}

bool sessionRestoreFailed(const supabase::SupabaseClient* client)
{
    if (!client)
        return false;
    auto store = std::dynamic_pointer_cast<FileSessionStorage>(client->options().sessionStore);
    return store && store->sessionRestoreFailed();
}

QCoro::Task<QJsonValue> callWebApi(
    supabase::SupabaseClient& client, QByteArray method, QString pathAndQuery, std::optional<QJsonValue> body)
{
    auto core = client.core();
    supabase::HttpRequest request = co_await core->authorizedRequest(method, core->endpoint(pathAndQuery));
    request.setHeader("Accept", "application/json");
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = body->isObject() ? QJsonDocument(body->toObject()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(body->toArray()).toJson(QJsonDocument::Compact);
    }
    const supabase::HttpResponse response = co_await core->http->send(std::move(request));
    if (!response.ok())
        throw supabase::FunctionsError(response.status, response.body);
    if (response.body.trimmed().isEmpty())
        co_return QJsonValue();
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    co_return doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
}

} // namespace tl
