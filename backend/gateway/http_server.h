#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QWebSocket>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace tl::backend {

struct HttpRequest {
    QByteArray method;
    QByteArray rawPath;                           // path without the query, still percent-encoded
    QList<QPair<QString, QString>> query;        // decoded, in order, duplicates kept
    QByteArray rawQuery;
    QHash<QByteArray, QByteArray> headers;       // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString& key) const;
    QString path() const;                         // percent-decoded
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
// connection; websocket upgrades for accepted paths are handed to a QWebSocketServer.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using BodyLimit = std::function<qint64(const QByteArray& method, const QByteArray& path)>;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port);
    quint16 port() const;
    void setHandler(Handler h) { handler_ = std::move(h); }
    void setBodyLimit(BodyLimit l) { bodyLimit_ = std::move(l); }
    void setWebSocketPath(const QByteArray& path) { wsPath_ = path; }

signals:
    void webSocketConnected(QWebSocket* socket);

private:
    struct Pending;
    void onReadyRead(QTcpSocket* s);
    void finish(QTcpSocket* s, const HttpResponse& r, bool keepAlive, bool headOnly = false);

    QTcpServer* tcp_;
    QWebSocketServer* ws_;
    Handler handler_;
    BodyLimit bodyLimit_;
    QByteArray wsPath_;
    QHash<QTcpSocket*, Pending*> pending_;
};

QByteArray errorJson(const QString& message, const QByteArray& code = {});

}  // namespace tl::backend
