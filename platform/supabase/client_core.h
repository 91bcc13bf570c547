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
    // Told when the server refused a session token it was sent (401): answers the token to
    // try once more with, or an empty text when there is none (the session was refused and
    // has been signed out).
    std::function<QCoro::Task<QString>(QString rejected)> bearerRejected;

    QUrl endpoint(const QString& path) const;
    QCoro::Task<QString> bearer() const;
    // apikey, Authorization and the client tag.
    QCoro::Task<HttpRequest> authorizedRequest(QByteArray method, QUrl url) const;
    // Sends a request made by authorizedRequest. When the server refuses its session token
    // (revoked or unknown there while still unexpired here) the session is refreshed and the
    // request sent once more; a refused refresh signs out, so the user is asked to sign in
    // again instead of seeing every page fail.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request) const;
};

} // namespace tl::supabase
