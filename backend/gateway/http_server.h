#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QThreadPool>
#include <QWebSocket>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace tl::backend {

struct HttpRequest {
    QByteArray method;
    QByteArray rawPath; // path without the query, still percent-encoded
    QList<QPair<QString, QString>> query; // decoded, in order, duplicates kept
    QByteArray rawQuery;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString peer; // the client's address

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString& key) const;
    QString path() const; // percent-decoded
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse empty(int status);
    HttpResponse& withHeader(const QByteArray& name, const QByteArray& value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

// A small HTTP/1.1 server on one loopback port. Requests are handled one at a time per
// connection, on a small pool of worker threads, so a slow request holds up only its own
// connection; websocket upgrades for accepted paths are handed to a QWebSocketServer.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Answers on the event loop without a worker (health checks), or declines with nothing.
    using QuickHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    // Refuses a request from its head alone, before the body is read (the connection then closes).
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    using BodyLimit = std::function<qint64(const QByteArray& method, const QByteArray& path)>;

    static constexpr int headTimeoutMs = 5000;
    static constexpr int idleTimeoutMs = 120 * 1000;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port);
    quint16 port() const;
    // Handlers run on worker threads and must be safe to run concurrently.
    void setHandler(Handler h) { handler_ = std::move(h); }
    void setQuickHandler(QuickHandler h) { quick_ = std::move(h); }
    void setHeadCheck(HeadCheck h) { headCheck_ = std::move(h); }
    void setBodyLimit(BodyLimit l) { bodyLimit_ = std::move(l); }
    void setWebSocketPath(const QByteArray& path) { wsPath_ = path; }
    void setWorkerCount(int n) { pool_.setMaxThreadCount(n); }
    // Waits for the requests in flight; no handler runs afterwards.
    void stopWorkers();

signals:
    void webSocketConnected(QWebSocket* socket);

private:
    struct Pending;
    void onReadyRead(QTcpSocket* s);
    void finish(QTcpSocket* s, const HttpResponse& r, bool keepAlive, bool headOnly = false);
    void dispatch(QTcpSocket* s, HttpRequest r, bool keepAlive);
    void armTimer(QTcpSocket* s, int ms);
    // Drops the parsing state of a connection that closes or becomes a websocket.
    void forget(QTcpSocket* s);
    void lingerAndClose(QTcpSocket* s);

    QTcpServer* tcp_;
    QWebSocketServer* ws_;
    Handler handler_;
    QuickHandler quick_;
    HeadCheck headCheck_;
    BodyLimit bodyLimit_;
    QThreadPool pool_;
    bool stopped_ = false;
    QByteArray wsPath_;
    QHash<QTcpSocket*, Pending*> pending_;
};

QByteArray errorJson(const QString& message, const QByteArray& code = {});

} // namespace tl::backend
