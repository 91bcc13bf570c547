#pragma once

#include "platform/supabase/http_client.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tl::supabase {

// What every part of the client shares: where the backend is, the public key, the HTTP
// client all requests go through, and the bearer token of the moment (the session's
// access token, refreshed first when it is about to expire, or the public key).
struct ClientCore {
    QUrl url;
    QString anonKey;
    std::shared_ptr<HttpClient> http;
    std::function<QCoro::Task<QString>()> bearerToken;

    QUrl endpoint(const QString& path) const;
    QCoro::Task<QString> bearer() const;
    // apikey, Authorization and the client tag.
    QCoro::Task<HttpRequest> authorizedRequest(QByteArray method, QUrl url) const;
};

} // namespace tl::supabase
