/*
 * Implements a small HTTP/1.1 server over QTcpServer. Per-connection parse state lives in
 * pending_, keyed by socket. onReadyRead() peeks until the blank line, checks the head, body limit
 * and head check, then reads exactly Content-Length bytes. A finished request is answered on the
 * event loop by the quick handler or sent by dispatch() to the thread pool; the worker's response
 * is posted back, finish() writes it, and parsing resumes. The busy flag keeps one request per
 * connection in flight, timers bound head and idle time, and closing responses go through
 * lingerAndClose().
 */
#include "backend/gateway/http_server.h"

#include <sys/socket.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tl::backend {

namespace {
// The limit covers the request line and headers. peek() asks for four more bytes so a terminator
// sitting at the limit is still found.
constexpr qint64 maxHeaderBytes = 64 * 1024;
// A body that is over its limit but no larger than this is read and dropped; a larger one is
// refused at once.
constexpr qint64 maxDiscardBytes = 64 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    // Codes not listed here still send their number, only with the generic phrase "Status".
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

QString HttpRequest::queryValue(const QString& key) const
{
    // Returns the first match in request order, so a missing key and an empty value both give an
    // empty string.
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return {};
}

QString HttpRequest::path() const
{
    return QUrl::fromPercentEncoding(rawPath);
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    // withHeader appends to the list, so a later header with the same name is sent in addition.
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
    QJsonObject o {{"message", message}};
    // The code field appears only when a non-empty code is given.
    if (!code.isEmpty())
        o.insert("code", QString::fromLatin1(code));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct HttpServer::Pending {
    HttpRequest request;
    qint64 bodyLength = -1; // -1 while the header is not parsed yet
    bool keepAlive = true;
    // Set when the declared length exceeds the limit; discarded counts the bytes skipped so far.
    bool discard = false;
    qint64 discarded = 0;
    bool busy = false; // a worker is answering; later bytes wait in the socket
    bool idle = false; // between requests of a kept-alive connection
    QTimer* timer = nullptr; // owned by the socket
};

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , tcp_(new QTcpServer(this))
    , ws_(new QWebSocketServer(QStringLiteral("teamlume-backend"), QWebSocketServer::NonSecureMode, this))
{
    // Six workers by default; setWorkerCount() changes this.
    pool_.setMaxThreadCount(6);
    connect(tcp_, &QTcpServer::newConnection, this, [this] {
        // One signal can cover several queued connections, so the loop drains them all.
        while (QTcpSocket* s = tcp_->nextPendingConnection()) {
            // A request head must arrive within a few seconds; an idle kept-alive connection is
            // closed after a while.
            auto* p = new Pending;
            // The timer is parented to the socket and dies with it; the Pending itself is owned by
            // pending_.
            p->timer = new QTimer(s);
            p->timer->setSingleShot(true);
            connect(p->timer, &QTimer::timeout, s, [s] { s->abort(); });
            p->timer->start(headTimeoutMs);
            pending_.insert(s, p);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                forget(s);
                s->deleteLater();
            });
        }
    });
    connect(ws_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* w = ws_->nextPendingConnection())
            emit webSocketConnected(w);
    });
}

HttpServer::~HttpServer()
{
    stopWorkers();
    qDeleteAll(pending_);
}

// Once stopped_ is set, onReadyRead() ignores new bytes. waitForDone() blocks until the running
// and queued tasks end.
void HttpServer::stopWorkers()
{
    stopped_ = true;
    pool_.waitForDone();
}

void HttpServer::forget(QTcpSocket* s)
{
    delete pending_.take(s);
}

void HttpServer::armTimer(QTcpSocket* s, int ms)
{
    // Restarts the single-shot timer, which replaces any earlier deadline. It does nothing once
    // the connection's state is gone.
    if (Pending* p = pending_.value(s); p && p->timer)
        p->timer->start(ms);
}

bool HttpServer::listen(quint16 port)
{
    return tcp_->listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const
{
    return tcp_->serverPort();
}

void HttpServer::onReadyRead(QTcpSocket* s)
{
    // Each pass handles one request, so pipelined requests answered quickly are parsed in turn
    // without waiting for another readyRead.
    for (;;) {
        Pending*& p = pending_[s];
        if (!p)
            p = new Pending;
        // Returning leaves later bytes unread in the socket; dispatch() resumes parsing once the
        // worker's answer is written.
        if (p->busy || stopped_)
            return;
        if (p->bodyLength < 0) {
            if (s->bytesAvailable() == 0)
                return;
            // The first byte of the next request on a kept-alive connection swaps the idle
            // deadline for the head deadline.
            if (p->idle) {
                p->idle = false;
                armTimer(s, headTimeoutMs);
            }
            // peek() consumes nothing, so a partial head stays buffered until complete. For
            // example, 70,000 bytes without a blank line yields 65,540 bytes, which is over
            // 65,536, so the answer is 431.
            const QByteArray head = s->peek(maxHeaderBytes + 4);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head.size() > maxHeaderBytes)
                    finish(s, HttpResponse::json(431, errorJson("Request header too large")), false);
                return;
            }
            // Splitting on '\n' and then trimming removes each line's trailing '\r'.
            const QList<QByteArray> lines = head.left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            // "GET /health HTTP/1.1" has three parts; a doubled space creates an empty part and
            // fails the check.
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                finish(s, HttpResponse::json(400, errorJson("Malformed request line")), false);
                return;
            }
            HttpRequest& r = p->request;
            r = HttpRequest {};
            r.method = requestLine[0];
            r.peer = s->peerAddress().toString();
            const QByteArray target = requestLine[1];
            const qsizetype q = target.indexOf('?');
            r.rawPath = q < 0 ? target : target.left(q);
            r.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
            // '+' becomes a space before percent-decoding, so "%2B" stays a literal '+'. For
            // example, "a=1+2&b" gives ("a","1 2") and ("b","").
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
            // Lines without a colon, or starting with one, are skipped. A repeated header name
            // keeps its last value, because insert() replaces.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            if (!wsPath_.isEmpty() && r.rawPath == wsPath_ && r.header("upgrade").toLower() == "websocket") {
                // The handshake bytes are still unread: the websocket server parses them itself.
                delete p->timer;
                forget(s);
                s->disconnect(this);
                ws_->handleConnection(s);
                // readyRead already fired for bytes buffered before the handoff, so it is raised
                // again on the next loop turn for the websocket server.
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
            // A missing Content-Length means an empty body. "12abc" fails toLongLong and gets 400.
            const qint64 length = cl.isEmpty() ? 0 : cl.toLongLong(&okLen);
            if (!okLen || length < 0) {
                finish(s, HttpResponse::json(400, errorJson("Bad Content-Length")), false);
                return;
            }
            // The limit is 1 MiB when no limit function is set.
            const qint64 limit = bodyLimit_ ? bodyLimit_(r.method, r.rawPath) : 1024 * 1024;
            // With a 2 MiB limit, a 100 MiB body is refused here and the connection closes, while
            // a 10 MiB body takes the discard path below.
            if (length > limit && length > maxDiscardBytes) {
                finish(s, HttpResponse::json(413, errorJson("Payload too large", "413")), false);
                return;
            }
            // From here until the response is written, no timer runs, neither while the body
            // arrives nor while the handler works.
            if (p->timer)
                p->timer->stop();
            // The head bytes are still unread at this point, and a refusal closes the connection.
            if (headCheck_) {
                if (auto refused = headCheck_(r)) {
                    finish(s, *refused, false);
                    return;
                }
            }
            // Consumes the head plus the four-byte blank line.
            s->read(end + 4);
            p->bodyLength = length;
            // An oversized body is read and dropped so the client sees the answer, not a reset.
            p->discard = length > limit;
            if (!p->discard)
                r.body.reserve(length);
        }
        HttpRequest& r = p->request;
        if (p->discard) {
            // skip() may take fewer bytes than requested, so the count builds up across readyRead
            // calls until the whole body is gone.
            p->discarded += s->skip(p->bodyLength - p->discarded);
            if (p->discarded < p->bodyLength)
                return;
            finish(s, HttpResponse::json(413, errorJson("Payload too large", "413")), false);
            return;
        }
        // Reading only the missing amount leaves a pipelined next request in the socket.
        const qint64 missing = p->bodyLength - r.body.size();
        if (missing > 0)
            r.body += s->read(missing);
        if (r.body.size() < p->bodyLength)
            return;
        const bool keepAlive = p->keepAlive;
        // The state is reset before the request is handed on, so the next head can be parsed once
        // the connection is free.
        HttpRequest request = std::move(r);
        p->bodyLength = -1;
        p->request = HttpRequest {};
        std::optional<HttpResponse> quick = quick_ ? quick_(request) : std::nullopt;
        if (!quick) {
            dispatch(s, std::move(request), keepAlive);
            return;
        }
        // A HEAD answer omits the body but still reports its length.
        finish(s, *quick, keepAlive, request.method == "HEAD");
        if (!keepAlive || s->state() != QAbstractSocket::ConnectedState)
            return;
        // The connection goes idle and the loop parses any bytes of a pipelined request that are
        // already buffered.
        p->idle = true;
        armTimer(s, idleTimeoutMs);
    }
}

void HttpServer::dispatch(QTcpSocket* s, HttpRequest r, bool keepAlive)
{
    // busy stops onReadyRead() until the answer is written, so a connection never has two requests
    // in flight.
    if (Pending* p = pending_.value(s))
        p->busy = true;
    // The guard turns null if the socket is deleted, for example after the client disconnects
    // while the worker runs.
    QPointer<QTcpSocket> guard(s);
    pool_.start([this, guard, r = std::move(r), keepAlive] {
        // Without a handler, every request gets 404.
        HttpResponse resp = handler_ ? handler_(r) : HttpResponse::json(404, errorJson("Not found"));
        const bool head = r.method == "HEAD";
        // The socket is used only on the server's own thread, so the response is queued back to
        // the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, guard, resp = std::move(resp), keepAlive, head] {
                QTcpSocket* s = guard.data();
                if (!s)
                    return;
                Pending* p = pending_.value(s);
                if (p)
                    p->busy = false;
                finish(s, resp, keepAlive, head);
                // p is looked up again because finish() removes the state of a closing connection.
                if (!keepAlive || s->state() != QAbstractSocket::ConnectedState || !(p = pending_.value(s)))
                    return;
                p->idle = true;
                armTimer(s, idleTimeoutMs);
                // Bytes that arrived while the connection was busy raise no new readyRead, so
                // parsing is resumed here.
                if (s->bytesAvailable() > 0)
                    onReadyRead(s);
            },
            Qt::QueuedConnection);
    });
}

void HttpServer::finish(QTcpSocket* s, const HttpResponse& r, bool keepAlive, bool headOnly)
{
    // An empty 204 becomes "HTTP/1.1 204 No Content", then "Content-Length: 0", "Connection:
    // keep-alive" and a blank line.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    for (const auto& [k, v] : r.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!headOnly)
        out += r.body;
    s->write(out);
    // A closing response drops the parse state and hands the socket to lingerAndClose().
    if (!keepAlive) {
        forget(s);
        lingerAndClose(s);
    }
}

// A client may still be sending the body of a request refused on its head. Closing at once
// would reset the connection and lose the answer on its side, so the answer is followed by the
// end of our direction and whatever still arrives is dropped, for at most 2 s.
void HttpServer::lingerAndClose(QTcpSocket* s)
{
    // Removes onReadyRead and the forget handler, so deleteLater on disconnect is all that
    // remains.
    s->disconnect(this);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    s->flush();
    // When output is still queued or there is no descriptor, disconnectFromHost() closes
    // gracefully once the write buffer empties.
    if (s->bytesToWrite() > 0 || s->socketDescriptor() < 0) {
        s->disconnectFromHost();
        return;
    }
    ::shutdown(int(s->socketDescriptor()), SHUT_WR);
    // Further input is dropped until the peer closes or the 2 s abort fires.
    connect(s, &QTcpSocket::readyRead, s, [s] { s->skip(s->bytesAvailable()); });
    QTimer::singleShot(2000, s, [s] { s->abort(); });
    s->skip(s->bytesAvailable());
}

} // namespace tl::backend
