/*
 * Owns the one WebSocket shared by every channel made through channel(). It builds the endpoint
 * URL from the core's url and anon key, and serialises outgoing messages, buffering them while the
 * socket is not open. Incoming frames are parsed once and dispatched by topic to the listed
 * channels and to those in leaving_, which stay reachable until their leave completes. Heartbeat
 * replies on the "phoenix" topic end here. Connection changes reach channels through onSocketOpen
 * and onSocketError, and observers through socketOpened and socketClosed. manualClose_ separates
 * deliberate disconnects from losses, and only losses schedule reconnects with backoff.
 */
#include "platform/supabase/realtime_client.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUrlQuery>

namespace tl::supabase {

namespace {

int defaultReconnectAfter(int tries)
{
    static const int steps[] = {1000, 2000, 5000, 10000};
    // Tries 1 to 4 wait 1000, 2000, 5000 and 10000 ms; any other count waits 10000 ms.
    return tries >= 1 && tries <= 4 ? steps[tries - 1] : 10000;
}

int defaultRejoinAfter(int tries)
{
    static const int steps[] = {1000, 2000, 5000};
    // Tries 1 to 3 wait 1000, 2000 and 5000 ms; later tries wait 10000 ms.
    return tries >= 1 && tries <= 3 ? steps[tries - 1] : 10000;
}

void dropSocket(std::unique_ptr<QWebSocket>& socket, bool abort)
{
    if (!socket)
        return;
    // Ownership is released and signals are cut before closing, so the dropped socket cannot call
    // back into the client. It is deleted later because this may run inside one of its own
    // signals.
    QWebSocket* raw = socket.release();
    raw->disconnect();
    if (abort)
        raw->abort();
    else
        raw->close();
    raw->deleteLater();
}

} // namespace

RealtimeClient::RealtimeClient(std::shared_ptr<const ClientCore> core, RealtimeOptions options)
    : core_(std::move(core))
    , options_(std::move(options))
{
    // Missing backoff functions get defaults, so callers invoke them unconditionally.
    if (!options_.reconnectAfterMs)
        options_.reconnectAfterMs = defaultReconnectAfter;
    if (!options_.rejoinAfterMs)
        options_.rejoinAfterMs = defaultRejoinAfter;
    heartbeatTimer_.setInterval(options_.heartbeatIntervalMs);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::connectSocket);
}

RealtimeClient::~RealtimeClient()
{
    manualClose_ = true;
    dropSocket(socket_, true);
    // Channels that outlive the client stop sending, because every method checks client_.
    for (const auto& channel : channels_)
        channel->client_ = nullptr;
    for (const auto& channel : leaving_)
        channel->client_ = nullptr;
}

QUrl RealtimeClient::endpointUrl() const
{
    QUrl url = core_->url;
    // https becomes wss and any other scheme becomes ws. Trailing slashes are stripped first, so
    // the path "/base/" gives "/base/realtime/v1/websocket".
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), core_->anonKey);
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    return url;
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const QString& name, ChannelOptions options)
{
    // Built with new because the constructor is private to this friend. It is listed at once,
    // before joining. Channels with the same name each receive that topic's messages.
    std::shared_ptr<RealtimeChannel> channel(
        new RealtimeChannel(this, QStringLiteral("realtime:") + name, std::move(options)));
    channels_.append(channel);
    return channel;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel)
{
    if (!channel)
        return;
    const bool listed = channels_.removeAll(channel) > 0;
    const auto state = channel->state();
    // Only a listed channel that is joined or joining on an open socket goes to leaving_, where it
    // still receives its leave reply; its close() removes it through forget().
    if (listed && (state == RealtimeChannel::State::Joined || state == RealtimeChannel::State::Joining) && open_)
        leaving_.append(channel);
    channel->unsubscribe();
    // With the last listed channel gone, the socket closes, and any channel still in leaving_
    // closes with it.
    if (channels_.isEmpty())
        disconnectSocket();
}

void RealtimeClient::removeAllChannels()
{
    const auto channels = channels_;
    for (const auto& channel : channels)
        removeChannel(channel);
}

void RealtimeClient::forget(RealtimeChannel* channel)
{
    // Matched by raw pointer, because the channel's close() passes this.
    channels_.removeIf([channel](const auto& c) { return c.get() == channel; });
    leaving_.removeIf([channel](const auto& c) { return c.get() == channel; });
}

void RealtimeClient::setAuth(const QString& accessToken)
{
    // An unchanged token is ignored. Channels get the effective token, which is the anon key when
    // the token is cleared.
    if (accessToken == accessToken_)
        return;
    accessToken_ = accessToken;
    const auto channels = channels_;
    for (const auto& channel : channels)
        channel->pushAccessToken(this->accessToken());
}

QString RealtimeClient::accessToken() const
{
    return accessToken_.isEmpty() ? core_->anonKey : accessToken_;
}

bool RealtimeClient::isConnected() const
{
    return open_;
}

void RealtimeClient::connectSocket()
{
    // Cleared even when a socket exists, so a disconnect that follows is again treated as a loss.
    manualClose_ = false;
    if (socket_)
        return;
    reconnectTimer_.stop();
    socket_ = std::make_unique<QWebSocket>();
    QWebSocket* raw = socket_.get();
    // Each handler checks raw against socket_, so signals from a replaced socket are ignored.
    connect(raw, &QWebSocket::connected, this, [this, raw] {
        if (raw == socket_.get())
            onConnected();
    });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        if (raw == socket_.get())
            onDisconnected();
    });
    // A socket error is handled like a disconnect.
    connect(raw, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
        [this, raw](QAbstractSocket::SocketError) {
            if (raw == socket_.get())
                onDisconnected();
        });
    connect(raw, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    raw->open(endpointUrl());
}

void RealtimeClient::disconnectSocket()
{
    manualClose_ = true;
    reconnectTimer_.stop();
    heartbeatTimer_.stop();
    pendingHeartbeatRef_.clear();
    // Messages queued for this connection are not sent on a later one.
    sendBuffer_.clear();
    const bool wasOpen = open_;
    open_ = false;
    dropSocket(socket_, false);
    const auto leaving = leaving_;
    leaving_.clear();
    for (const auto& channel : leaving)
        channel->close(true);
    const auto channels = channels_;
    for (const auto& channel : channels)
        channel->onSocketError();
    if (wasOpen)
        emit socketClosed();
}

void RealtimeClient::onConnected()
{
    open_ = true;
    reconnectTries_ = 0;
    pendingHeartbeatRef_.clear();
    // Buffered frames go out in order before channels hear onSocketOpen, so a first join precedes
    // any rejoin.
    const auto buffered = std::exchange(sendBuffer_, {});
    for (const auto& bytes : buffered)
        socket_->sendTextMessage(QString::fromUtf8(bytes));
    heartbeatTimer_.start();
    emit socketOpened();
    const auto channels = channels_;
    for (const auto& channel : channels)
        channel->onSocketOpen();
}

void RealtimeClient::onDisconnected()
{
    const bool wasOpen = open_;
    open_ = false;
    heartbeatTimer_.stop();
    pendingHeartbeatRef_.clear();
    // Joins written for the lost connection are sent again by the channels' rejoins.
    sendBuffer_.clear();
    // Aborted, since the connection is already lost.
    dropSocket(socket_, true);
    const auto leaving = leaving_;
    leaving_.clear();
    for (const auto& channel : leaving)
        channel->close(true);
    const auto channels = channels_;
    for (const auto& channel : channels)
        channel->onSocketError();
    if (wasOpen)
        emit socketClosed();
    // Reconnects only after a loss while channels remain. The fifth loss in a row waits 10000 ms
    // with the default backoff.
    if (!manualClose_ && !channels_.isEmpty()) {
        ++reconnectTries_;
        reconnectTimer_.start(options_.reconnectAfterMs(reconnectTries_));
    }
}

QString RealtimeClient::makeRef()
{
    // One counter serves heartbeats, joins and pushes, so every ref is unique within this client.
    return QString::number(++ref_);
}

void RealtimeClient::send(const QJsonObject& message)
{
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (open_ && socket_)
        socket_->sendTextMessage(QString::fromUtf8(bytes));
    else
        sendBuffer_.append(bytes);
}

void RealtimeClient::sendHeartbeat()
{
    if (!open_ || !socket_)
        return;
    // Only one heartbeat is outstanding at a time. If it is still unanswered at the next tick, the
    // link is treated as lost.
    if (!pendingHeartbeatRef_.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
        qDebug().noquote() << "[realtime] heartbeat timeout, reconnecting";
        pendingHeartbeatRef_.clear();
        onDisconnected();
        return;
    }
    pendingHeartbeatRef_ = makeRef();
    send(QJsonObject {{QStringLiteral("topic"), QStringLiteral("phoenix")},
        {QStringLiteral("event"), QStringLiteral("heartbeat")}, {QStringLiteral("payload"), QJsonObject {}},
        {QStringLiteral("ref"), pendingHeartbeatRef_}});
}

void RealtimeClient::onTextMessage(const QString& text)
{
    const auto doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const auto message = doc.object();
    const auto topic = message.value(QLatin1String("topic")).toString();
    const auto event = message.value(QLatin1String("event")).toString();
    const auto payload = message.value(QLatin1String("payload")).toObject();
    const auto refValue = message.value(QLatin1String("ref"));
    // A ref is kept as a string; numbers are converted and any other value gives an empty ref.
    const auto ref = refValue.isString() ? refValue.toString()
        : refValue.isDouble()            ? QString::number(refValue.toInteger())
                                         : QString();
    const auto joinRefValue = message.value(QLatin1String("join_ref"));
    const auto joinRef = joinRefValue.isString() ? joinRefValue.toString()
        : joinRefValue.isDouble()                ? QString::number(joinRefValue.toInteger())
                                                 : QString();

    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref == pendingHeartbeatRef_)
            pendingHeartbeatRef_.clear();
        return;
    }
    // A copy: handlers may add or remove channels.
    auto targets = channels_;
    // Every channel whose topic matches gets the message, including channels that are leaving.
    targets.append(leaving_);
    for (const auto& channel : targets) {
        if (channel->topic() == topic)
            channel->handleMessage(event, payload, ref, joinRef);
    }
}

} // namespace tl::supabase
