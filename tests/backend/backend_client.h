#pragma once

// Talks to the local backend over real sockets, with the requests the hosted client library sends.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace tl::backend::test {

struct Env {
    QString url;
    QByteArray anonKey;
    QString dataDir;
    QString s3AccessKey;
    QByteArray s3SecretKey;
    QString s3Region;
    QJsonObject config; // DIR/config.json, for minting tokens in tests
    bool ok = false;
    static Env load();
};

struct Reply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QJsonValue json() const;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

class Http {
public:
    explicit Http(const Env& env)
        : env_(env)
    {
    }
    Reply send(const QByteArray& method, const QString& path, const QByteArray& body = {}, const Headers& headers = {},
        const QByteArray& token = {}, bool withApiKey = true);
    // A request written byte for byte, for paths a URL class would normalise.
    Reply raw(const QByteArray& request);

private:
    const Env& env_;
    QNetworkAccessManager nam_;
};

struct Session {
    QString userId;
    QString email;
    QByteArray accessToken;
    QByteArray refreshToken;
};

std::optional<Session> signIn(Http& http, const QString& email, const QString& password, Reply* reply = nullptr);
// Creates an account through the web API as the given administrator; returns its id.
QString createUser(Http& http, const Session& admin, const QString& email, const QString& password,
    const QString& displayName, const QString& username = {});
QString uniqueName(const QString& prefix);
// Runs SQL as the database's superuser over the cluster's Unix socket, for fixture rows no client
// may write (what the server's schedules make). The last statement's rows, one per line, columns
// split by "|"; nothing when psql fails.
std::optional<QList<QStringList>> runSql(const Env& env, const QString& sql);
// The demo organisation's administrator (backend/README.md), signed in.
std::optional<Session> signInDemoAdmin(Http& http);
// A new member "Người thử <label>" with a unique user name (given back through `username`),
// signed in; an empty session when the account could not be made.
Session createTestUser(
    Http& http, const Session& admin, const QString& label, const QString& password, QString* username = nullptr);

// A Phoenix channel client over the realtime websocket.
class RealtimeClient {
public:
    explicit RealtimeClient(const Env& env);
    ~RealtimeClient();
    bool open();
    // Joins "realtime:" + topic; returns the reply payload.
    QJsonObject join(const QString& topic, const QJsonObject& config, const QByteArray& accessToken);
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref = {});
    // Waits for a message that satisfies the predicate; messages seen are kept in messages().
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& pred, int timeoutMs);
    QList<QJsonObject> messages() const { return messages_; }
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

private:
    const Env& env_;
    QWebSocket socket_;
    QList<QJsonObject> messages_;
    int nextRef_ = 1;
};

QJsonObject changesConfig(const QJsonArray& changes);

} // namespace tl::backend::test
