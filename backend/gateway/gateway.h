#pragma once

#include "backend/gateway/catalogue.h"
#include "backend/gateway/config.h"
#include "backend/gateway/http_server.h"
#include "backend/gateway/pg.h"
#include "backend/gateway/sign_in_throttle.h"

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

namespace tl::backend {

class Realtime;

// Who is calling: the role the database runs the request as, and the verified claims.
struct Caller {
    QString role; // "anon", "authenticated" or "service_role"
    QJsonObject claims;
    QString userId;
    QString sessionId;
    QByteArray token;
};

class Gateway : public QObject {
    Q_OBJECT
public:
    explicit Gateway(Config config, QObject* parent = nullptr);
    ~Gateway() override;

    bool start(QString* error);
    quint16 port() const { return http_.port(); }

    const Config& config() const { return config_; }
    // The calling thread's database connection: the event loop's own, or a worker's.
    PgConnection& db();
    const Catalogue& catalogue() const { return catalogue_; }
    SignInThrottle& signInThrottle() { return throttle_; }
    QString baseUrl() const;

    // The "apikey" header (or query parameter) must be a key this backend issued.
    std::optional<HttpResponse> checkApiKey(const HttpRequest& req) const;
    // Reads the bearer token. A request without one runs as the key's role.
    std::optional<Caller> callerFrom(const HttpRequest& req, HttpResponse* failure);
    std::optional<Caller> callerFromToken(const QByteArray& token, QString* error);
    // Sets the caller's role and claims for the current transaction; checks that a user's session still stands.
    // `unavailable` tells a database failure apart from an ended session.
    bool actAs(const Caller& c, QString* error, bool* unavailable = nullptr);
    // The answer when a request cannot run as its caller: 503 when the database failed, else 401.
    HttpResponse refusal(const QString& error, bool unavailable) const;

    HttpResponse handle(const HttpRequest& req);
    std::optional<HttpResponse> handleQuickly(const HttpRequest& req) const;

private:
    Config config_;
    QString conninfo_;
    PgConnection db_;
    Catalogue catalogue_;
    SignInThrottle throttle_;
    HttpServer http_;
    std::unique_ptr<Realtime> realtime_;
};

QByteArray toJson(const QJsonObject& o);

} // namespace tl::backend
