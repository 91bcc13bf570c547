#pragma once

// An HTTP/1.1 + WebSocket server on loopback for network tests: HTTP requests are answered
// from a table of routes, WebSocket text messages go to a handler. Records everything it got.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

namespace tl::test {

struct ScriptedRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QByteArray path;
    QByteArray query; // without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QJsonValue json() const;
    // Decoded query items in order ("+" stays a plus sign).
    QList<QPair<QString, QString>> queryItems() const;
    QString queryValue(const QString& key) const;
};

struct ScriptedResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0; // wait this long before answering
    bool hang = false; // never answer
    bool noLength = false; // no Content-Length: the body ends when the connection closes
    qint64 declaredLength = -1; // announce this length instead, send the body and close (a cut answer)
    int pieceBytes = 0; // send the body in pieces of this size, pieceGapMs apart (0: at once)
    int pieceGapMs = 20;

    static ScriptedResponse json(int status, const QJsonValue& value);
    static ScriptedResponse text(int status, const QByteArray& body);
};

using HttpHandler = std::function<ScriptedResponse(const ScriptedRequest&)>;

class ScriptedServer : public QObject {
    Q_OBJECT

public:
    ScriptedServer();
    ~ScriptedServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool listen();
    QUrl url() const;

    // Routes are tried newest first. A path ending in "*" matches every path with that prefix;
    // method "*" matches every method. Unmatched requests get 404.
    void on(const QByteArray& method, const QByteArray& path, HttpHandler handler);
    void clearRoutes();

    QList<ScriptedRequest> requests() const { return requests_; }
    QList<ScriptedRequest> requestsTo(const QByteArray& pathPrefix) const;
    void clearRequests() { requests_.clear(); }

    // WebSocket side.
    using WsHandler = std::function<void(QWebSocket* socket, const QJsonObject& message)>;
    void onWsMessage(WsHandler handler) { wsHandler_ = std::move(handler); }
    QList<QWebSocket*> sockets() const;
    QList<QUrl> wsUrls() const { return wsUrls_; }
    static void sendWs(QWebSocket* socket, const QJsonObject& message);
    // Cuts every WebSocket connection without a close handshake.
    void dropSockets();

    // Keeps every HTTP connection open but stops answering (a stalled server).
    void setStalled(bool stalled) { stalled_ = stalled; }

signals:
    void requestReceived();
    void wsConnected(QWebSocket* socket);
    void wsTextReceived(QWebSocket* socket, QJsonObject message);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const ScriptedRequest& request);
    static void write(QTcpSocket* socket, const ScriptedResponse& response);

    QTcpServer tcp_;
    QWebSocketServer ws_;
    QList<QPair<QPair<QByteArray, QByteArray>, HttpHandler>> routes_;
    QList<ScriptedRequest> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QWebSocket>> sockets_;
    QList<QUrl> wsUrls_;
    WsHandler wsHandler_;
    bool stalled_ = false;
};

} // namespace tl::test
