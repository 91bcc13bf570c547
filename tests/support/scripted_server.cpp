/*
 * Serves loopback HTTP and WebSocket traffic for tests from a single TCP listener, which looks at
 * the head of each new connection. WebSocket upgrades go to a QWebSocketServer. Plain HTTP bytes
 * are buffered, parsed into ScriptedRequest values, recorded, and answered by the newest matching
 * route or by a 404. WebSocket text messages are parsed as JSON objects, emitted as a signal and
 * passed to the one handler. Responses can be delayed, withheld, sent with a missing or false
 * Content-Length, or trickled in pieces, so client timeout and truncation paths can be exercised.
 */
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace tl::test {

// Header names compare without case. The first match wins, and an absent header gives an empty
// array.
QByteArray ScriptedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue ScriptedRequest::json() const
{
    QJsonParseError error;
    // Wrapping the body in brackets lets a bare scalar such as 42 parse too. A parse error yields
    // undefined, and so does an empty body, because "[]" has no element 0.
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &error);
    return error.error == QJsonParseError::NoError ? doc.array().at(0) : QJsonValue();
}

QList<QPair<QString, QString>> ScriptedRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    // Splits on "&" and then at the first "=". A part without "=" keeps an empty value, so "a=1&b"
    // gives ("a","1") and ("b",""). Decoding comes after splitting, so an encoded %26 stays inside
    // its value.
    for (const auto& part : query.split('&')) {
        const auto eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

QString ScriptedRequest::queryValue(const QString& key) const
{
    // Returns the first item whose decoded key matches. A missing key and an empty value both give
    // an empty string.
    for (const auto& [k, v] : queryItems()) {
        if (k == key)
            return v;
    }
    return {};
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonValue& value)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    // Objects and arrays serialize directly. An undefined value leaves the body empty.
    if (value.isObject())
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isUndefined()) {
        // QJsonDocument serializes only objects and arrays, so a scalar is wrapped and the
        // brackets are cut off: 5 becomes "[5]" and then "5".
        const auto wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        response.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return response;
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray& body)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    response.body = body;
    return response;
}

ScriptedServer::ScriptedServer()
    : ws_(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
{
    connect(&tcp_, &QTcpServer::newConnection, this, &ScriptedServer::onNewConnection);
    connect(&ws_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = ws_.nextPendingConnection()) {
            // sockets_ holds QPointers, so an entry turns null once deleteLater runs after a
            // disconnect. sockets() and the abort loops skip such entries.
            socket->setParent(this);
            sockets_.append(socket);
            wsUrls_.append(socket->requestUrl());
            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
                // Text that is not a JSON object becomes an empty object, which is still emitted
                // and handed to the handler.
                const auto message = QJsonDocument::fromJson(text.toUtf8()).object();
                emit wsTextReceived(socket, message);
                if (wsHandler_)
                    wsHandler_(socket, message);
            });
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            emit wsConnected(socket);
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    for (const auto& socket : sockets_) {
        if (socket)
            socket->abort();
    }
}

bool ScriptedServer::listen()
{
    // Port 0 lets the system pick a free port, and url() reads it back. url() gives port 0 until
    // listen() succeeds.
    return tcp_.listen(QHostAddress::LocalHost, 0);
}

QUrl ScriptedServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(tcp_.serverPort()));
}

void ScriptedServer::on(const QByteArray& method, const QByteArray& path, HttpHandler handler)
{
    // Prepending makes a later route shadow an earlier one for the same method and path.
    routes_.prepend({{method, path}, std::move(handler)});
}

void ScriptedServer::clearRoutes()
{
    routes_.clear();
}

QList<ScriptedRequest> ScriptedServer::requestsTo(const QByteArray& pathPrefix) const
{
    QList<ScriptedRequest> out;
    for (const auto& request : requests_) {
        if (request.path.startsWith(pathPrefix))
            out.append(request);
    }
    return out;
}

QList<QWebSocket*> ScriptedServer::sockets() const
{
    QList<QWebSocket*> out;
    for (const auto& socket : sockets_) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            out.append(socket);
    }
    return out;
}

void ScriptedServer::sendWs(QWebSocket* socket, const QJsonObject& message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ScriptedServer::dropSockets()
{
    for (const auto& socket : sockets_) {
        if (socket)
            socket->abort();
    }
}

void ScriptedServer::onNewConnection()
{
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadyRead(QTcpSocket* socket)
{
    // The first complete head on a connection decides whether it is HTTP or a WebSocket. After
    // that, the connection's buffers_ entry marks it as HTTP.
    if (!buffers_.contains(socket)) {
        // First bytes of the connection: a WebSocket upgrade goes to the WebSocket server untouched.
        const QByteArray head = socket->peek(4096);
        if (!head.contains("\r\n\r\n"))
            return;
        if (head.toLower().contains("upgrade: websocket")) {
            // Dropping this server's connections stops the HTTP readyRead and disconnected lambdas
            // from acting on a socket now driven by ws_.
            socket->disconnect(this);
            socket->setParent(nullptr);
            ws_.handleConnection(socket);
            return;
        }
        buffers_.insert(socket, {});
    }
    QByteArray& buffer = buffers_[socket];
    buffer.append(socket->readAll());
    // Loops so that several pipelined requests arriving in one read are each handled.
    while (true) {
        const auto headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        ScriptedRequest request;
        // "GET /a?b=1 HTTP/1.1" yields method GET and target "/a?b=1". A start line with fewer
        // than two words leaves the buffer untouched.
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        if (start.size() < 2)
            return;
        request.method = start.at(0);
        request.target = start.at(1);
        const auto q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const auto colon = line.indexOf(':');
            // Lines without a colon, or with one in the first position, are not headers.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // Waits for the whole body. With headEnd 100 and length 10, 114 buffered bytes are needed.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // Only this request's bytes are removed, so any following request stays buffered for the
        // next pass.
        buffer.remove(0, headEnd + 4 + length);
        handle(socket, request);
    }
}

void ScriptedServer::handle(QTcpSocket* socket, const ScriptedRequest& request)
{
    // Requests are recorded and signalled even while stalled, so tests can count what a stalled
    // server got.
    requests_.append(request);
    emit requestReceived();
    if (stalled_)
        return;
    ScriptedResponse response
        = ScriptedResponse::json(404, QJsonObject {{QStringLiteral("message"), QStringLiteral("no route")}});
    for (const auto& [key, handler] : routes_) {
        const auto& [method, path] = key;
        const bool methodMatches = method == "*" || method == request.method;
        const bool pathMatches = path.endsWith('*') ? request.path.startsWith(path.chopped(1)) : path == request.path;
        if (methodMatches && pathMatches) {
            response = handler(request);
            break;
        }
    }
    if (response.hang)
        return;
    if (response.delayMs > 0) {
        // The guard skips the write if the socket was closed and deleted during the delay.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [guard, response] {
            if (guard)
                write(guard, response);
        });
        return;
    }
    write(socket, response);
}

void ScriptedServer::write(QTcpSocket* socket, const ScriptedResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // Without a true length, a client can find the body's end only at the close. So these
    // responses close, and all others stay keep-alive.
    const bool closes = response.noLength || response.declaredLength >= 0;
    if (!response.noLength) {
        const qint64 length = response.declaredLength >= 0 ? response.declaredLength : response.body.size();
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    out += closes ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (response.pieceBytes <= 0) {
        out += response.body;
        socket->write(out);
        if (closes)
            socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    // One piece per tick, so the client sees the body arrive over time.
    auto* ticker = new QTimer(socket);
    ticker->setInterval(response.pieceGapMs);
    // The mutable sent counter tracks progress per response. A 50-byte body with pieceBytes 20 is
    // written as 20, 20 and 10 bytes over three ticks.
    QObject::connect(ticker, &QTimer::timeout, socket, [socket, ticker, response, sent = qsizetype(0)]() mutable {
        socket->write(response.body.mid(sent, response.pieceBytes));
        sent += response.pieceBytes;
        if (sent < response.body.size())
            return;
        ticker->stop();
        ticker->deleteLater();
        // Closes after the last piece under the same rule used for unpiecewise responses.
        if (response.noLength || response.declaredLength >= 0)
            socket->disconnectFromHost();
    });
    ticker->start();
}

} // namespace tl::test
