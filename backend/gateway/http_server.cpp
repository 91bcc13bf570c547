#include "backend/gateway/http_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tl::backend {

namespace {
constexpr qint64 maxHeaderBytes = 64 * 1024;
constexpr qint64 maxDiscardBytes = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
}  // namespace

QString HttpRequest::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return {};
}

QString HttpRequest::path() const { return QUrl::fromPercentEncoding(rawPath); }

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.withHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

QByteArray errorJson(const QString& message, const QByteArray& code)
{
    QJsonObject o{{"message", message}};
    if (!code.isEmpty())
        o.insert("code", QString::fromLatin1(code));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct HttpServer::Pending {
    HttpRequest request;
    qint64 bodyLength = -1;  // -1 while the header is not parsed yet
    bool keepAlive = true;
    bool discard = false;
    qint64 discarded = 0;
};

HttpServer::HttpServer(QObject* parent)
    : QObject(parent), tcp_(new QTcpServer(this)),
      ws_(new QWebSocketServer(QStringLiteral("teamlume-backend"), QWebSocketServer::NonSecureMode, this))
{
    connect(tcp_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = tcp_->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                delete pending_.take(s);
                s->deleteLater();
            });
        }
    });
    connect(ws_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* w = ws_->nextPendingConnection())
            emit webSocketConnected(w);
    });
}

HttpServer::~HttpServer() { qDeleteAll(pending_); }

bool HttpServer::listen(quint16 port) { return tcp_->listen(QHostAddress::LocalHost, port); }

quint16 HttpServer::port() const { return tcp_->serverPort(); }

void HttpServer::onReadyRead(QTcpSocket* s)
{
    for (;;) {
        Pending*& p = pending_[s];
        if (!p)
            p = new Pending;
        if (p->bodyLength < 0) {
            const QByteArray head = s->peek(maxHeaderBytes + 4);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head.size() > maxHeaderBytes)
                    finish(s, HttpResponse::json(431, errorJson("Request header too large")), false);
                return;
            }
            const QList<QByteArray> lines = head.left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                finish(s, HttpResponse::json(400, errorJson("Malformed request line")), false);
                return;
            }
            HttpRequest& r = p->request;
            r = HttpRequest{};
            r.method = requestLine[0];
            const QByteArray target = requestLine[1];
            const qsizetype q = target.indexOf('?');
            r.rawPath = q < 0 ? target : target.left(q);
            r.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
            for (const QByteArray& part : r.rawQuery.split('&')) {
                if (part.isEmpty())
                    continue;
                const qsizetype eq = part.indexOf('=');
                QByteArray k = eq < 0 ? part : part.left(eq);
                QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1);
                k.replace('+', ' ');
                v.replace('+', ' ');
                r.query.append(qMakePair(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v)));
            }
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            if (!wsPath_.isEmpty() && r.rawPath == wsPath_ && r.header("upgrade").toLower() == "websocket") {
                // The handshake bytes are still unread: the websocket server parses them itself.
                delete pending_.take(s);
                s->disconnect(this);
                ws_->handleConnection(s);
                if (s->bytesAvailable() > 0)
                    QTimer::singleShot(0, s, [s] { emit s->readyRead(); });
                return;
            }
            p->keepAlive = r.header("connection").toLower() != "close";
            if (r.header("transfer-encoding").toLower().contains("chunked")) {
                finish(s, HttpResponse::json(411, errorJson("Chunked bodies are not accepted; send Content-Length")),
                       false);
                return;
            }
            bool okLen = true;
            const QByteArray cl = r.header("content-length");
            const qint64 length = cl.isEmpty() ? 0 : cl.toLongLong(&okLen);
            if (!okLen || length < 0) {
                finish(s, HttpResponse::json(400, errorJson("Bad Content-Length")), false);
                return;
            }
            const qint64 limit = bodyLimit_ ? bodyLimit_(r.method, r.rawPath) : 1024 * 1024;
            if (length > limit && length > maxDiscardBytes) {
                finish(s, HttpResponse::json(413, errorJson("Payload too large", "413")), false);
                return;
            }
            s->read(end + 4);
            p->bodyLength = length;
            // An oversized body is read and dropped so the client sees the answer, not a reset.
            p->discard = length > limit;
            if (!p->discard)
                r.body.reserve(length);
        }
        HttpRequest& r = p->request;
        if (p->discard) {
            p->discarded += s->skip(p->bodyLength - p->discarded);
            if (p->discarded < p->bodyLength)
                return;
            finish(s, HttpResponse::json(413, errorJson("Payload too large", "413")), false);
            return;
        }
        const qint64 missing = p->bodyLength - r.body.size();
        if (missing > 0)
            r.body += s->read(missing);
        if (r.body.size() < p->bodyLength)
            return;
        const bool keepAlive = p->keepAlive;
        HttpResponse resp = handler_ ? handler_(r) : HttpResponse::json(404, errorJson("Not found"));
        const bool head = r.method == "HEAD";
        p->bodyLength = -1;
        p->request = HttpRequest{};
        finish(s, resp, keepAlive, head);
        if (!keepAlive || s->state() != QAbstractSocket::ConnectedState || s->bytesAvailable() == 0)
            return;
    }
}

void HttpServer::finish(QTcpSocket* s, const HttpResponse& r, bool keepAlive, bool headOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    for (const auto& [k, v] : r.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!headOnly)
        out += r.body;
    s->write(out);
    if (!keepAlive) {
        delete pending_.take(s);
        s->disconnectFromHost();
    }
}

}  // namespace tl::backend
