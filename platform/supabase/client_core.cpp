/*
 * Builds backend URLs and authorized requests on top of the shared HttpClient, and retries a
 * request once when the server refuses its session token. authorizedRequest writes the apikey and
 * bearer headers. sendAuthorized then reads that same Authorization header back to learn which
 * token was sent, so requests given to it should come from authorizedRequest.
 */
#include "platform/supabase/client_core.h"

namespace tl::supabase {

QUrl ClientCore::endpoint(const QString& path) const
{
    QString base = url.toString(QUrl::StripTrailingSlash);
    // A query part in path is set separately through setQuery. For example, "/rest/v1/t?a=1" gives
    // the path "/rest/v1/t" and the query "a=1"; without a '?' the whole path is appended to the
    // base.
    const auto queryAt = path.indexOf(QLatin1Char('?'));
    if (queryAt < 0)
        return QUrl(base + path, QUrl::StrictMode);
    QUrl result(base + path.left(queryAt), QUrl::StrictMode);
    result.setQuery(path.mid(queryAt + 1), QUrl::StrictMode);
    return result;
}

QCoro::Task<QString> ClientCore::bearer() const
{
    QString token;
    if (bearerToken)
        token = co_await bearerToken();
    // A missing bearerToken callback or an empty token falls back to the public key.
    co_return token.isEmpty() ? QString(anonKey) : token;
}

QCoro::Task<HttpRequest> ClientCore::authorizedRequest(QByteArray method, QUrl target) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(target);
    request.setHeader("apikey", anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + (co_await bearer()).toUtf8());
    request.setHeader("X-Client-Info", "teamlume-supabase/1.0");
    co_return request;
}

QCoro::Task<HttpResponse> ClientCore::sendAuthorized(HttpRequest request) const
{
    HttpResponse response = co_await http->send(request);
    if (response.status != 401 || !bearerRejected)
        co_return response;
    // mid(7) drops the seven-character "Bearer " prefix that authorizedRequest wrote. If the token
    // sent was the public key, there is no session to refresh and the 401 stands.
    const QByteArray sent = request.header("Authorization").mid(7);
    if (sent.isEmpty() || sent == anonKey.toUtf8())
        co_return response;
    const QString fresh = co_await bearerRejected(QString::fromUtf8(sent));
    // An empty answer, or the same token again, means a retry cannot help, so the first 401 is
    // returned. Otherwise the request is sent exactly once more and that answer is returned as it
    // is.
    if (fresh.isEmpty() || fresh.toUtf8() == sent)
        co_return response;
    request.setHeader("Authorization", "Bearer " + fresh.toUtf8());
    co_return co_await http->send(std::move(request));
}

} // namespace tl::supabase
