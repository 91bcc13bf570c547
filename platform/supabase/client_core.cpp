#include "platform/supabase/client_core.h"

namespace tl::supabase {

QUrl ClientCore::endpoint(const QString& path) const
{
    QString base = url.toString(QUrl::StripTrailingSlash);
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

} // namespace tl::supabase
