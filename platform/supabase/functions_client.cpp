/*
 * Calls server functions under /functions/v1/. invoke builds an authorized request for the
 * path-encoded function name and adds an optional JSON body and the caller's headers. It sends the
 * request through ClientCore's one-retry-on-refused-token path and throws FunctionsError for any
 * non-2xx status.
 */
#include "platform/supabase/functions_client.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/json_body.h"
#include "platform/supabase/url_encoding.h"

namespace tl::supabase {

QJsonValue FunctionResponse::json() const
{
    return parseJsonBody(body).value_or(QJsonValue(QString::fromUtf8(body)));
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, InvokeOptions options) const
{
    auto core = core_;
    HttpRequest request = co_await core->authorizedRequest(
        options.method, core->endpoint(QString::fromUtf8("/functions/v1/") + QString::fromUtf8(encodePath(name))));
    // Without a body no Content-Type is set and the request body stays empty.
    if (options.body) {
        request.setHeader("Content-Type", "application/json");
        request.body = toJsonBytes(*options.body);
    }
    // Caller headers are set last and replace same-named ones case-insensitively, including
    // Content-Type and Authorization.
    for (const auto& [key, value] : options.headers)
        request.setHeader(key, value);
    const auto response = co_await core->sendAuthorized(std::move(request));
    if (!response.ok())
        throw FunctionsError(response.status, response.body);
    co_return FunctionResponse {response.status, response.body, response.header("Content-Type")};
}

} // namespace tl::supabase
