#pragma once

#include "platform/supabase/client_core.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tl::supabase {

struct InvokeOptions {
    std::optional<QJsonValue> body; // sent as JSON; none sends no body
    HttpHeaders headers;
    QByteArray method = "POST";
};

struct FunctionResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // The body as JSON, or as text when it is not JSON.
    QJsonValue json() const;
};

// Server functions, called with the session's bearer token. A non-2xx answer throws
// FunctionsError, which keeps the status and the body.
class FunctionsClient {
public:
    explicit FunctionsClient(std::shared_ptr<const ClientCore> core)
        : core_(std::move(core))
    {
    }
    QCoro::Task<FunctionResponse> invoke(QString name, InvokeOptions options = {}) const;

private:
    std::shared_ptr<const ClientCore> core_;
};

} // namespace tl::supabase
