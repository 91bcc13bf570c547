/*
 * Runs one topic over a shared realtime client. Listeners added through onPostgresChanges,
 * onBroadcast and onPresenceSync shape the join payload; subscribe() connects the socket and sends
 * phx_join, and the client routes each message for the topic to handleMessage. Join replies move
 * the state from Joining to Joined or Errored. Errors and join timeouts schedule rejoins with the
 * client's backoff, and the client's socket open and error calls restart or fail joins. Pushes
 * sent with a timeout wait in pendingPushes_ until a phx_reply with their ref or their timer
 * finishes them, which also completes a leave. Presence is rebuilt from presence_state and patched
 * by presence_diff; diffs are held until the state of the current join arrives.
 */
#include "platform/supabase/realtime_channel.h"

#include "platform/supabase/realtime_client.h"

#include <QDebug>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace tl::supabase {

namespace {

// True for the protocol events about the channel's own join. handleMessage drops these when they
// carry another join's join_ref.
bool isLifecycle(const QString& event)
{
    return event == QLatin1String("phx_close") || event == QLatin1String("phx_error")
        || event == QLatin1String("phx_leave") || event == QLatin1String("phx_join")
        || event == QLatin1String("phx_reply");
}

qint64 idOf(const QJsonValue& value)
{
    // Refs and ids may come as JSON strings or numbers, so both "17" and 17 give 17. Any other
    // value gives -1.
    return value.isString() ? value.toString().toLongLong() : value.toInteger(-1);
}

QList<QJsonObject> presencesOf(const QJsonValue& entry)
{
    // Flattens one key's {"metas":[...]} into its meta objects. phx_ref is renamed presence_ref
    // and phx_ref_prev is dropped, giving the shape that PresenceState holds. An entry without
    // metas gives an empty list.
    QList<QJsonObject> out;
    for (const auto& metaValue : entry.toObject().value(QLatin1String("metas")).toArray()) {
        QJsonObject meta = metaValue.toObject();
        const auto ref = meta.take(QLatin1String("phx_ref"));
        meta.remove(QLatin1String("phx_ref_prev"));
        meta.insert(QStringLiteral("presence_ref"), ref);
        out.append(meta);
    }
    return out;
}

QString presenceRef(const QJsonObject& presence)
{
    const auto ref = presence.value(QLatin1String("presence_ref"));
    // Refs are compared as strings, so a numeric ref is turned into text and still matches the
    // same ref sent as a string.
    return ref.isString() ? ref.toString() : QString::number(ref.toInteger());
}

} // namespace

QString subscribeStatusName(SubscribeStatus status)
{
    switch (status) {
    case SubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case SubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case SubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case SubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    }
    // Reached only by a value outside the listed enumerators; it gives an empty name.
    return {};
}

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString topic, ChannelOptions options)
    : client_(client)
    , topic_(std::move(topic))
    , options_(std::move(options))
    , timeoutMs_(client->options().timeoutMs)
{
    joinTimer_.setSingleShot(true);
    // Fires only if the channel is still Joining; a join reply stops this timer first. The
    // shared_ptr keeps the channel alive while the status callback runs, because that callback may
    // drop the last outside reference.
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::Joining)
            return;
        auto keep = shared_from_this();
        setErrored(SubscribeStatus::TimedOut, QStringLiteral("join timed out"));
        scheduleRejoin();
    });
    rejoinTimer_.setSingleShot(true);
    // Rejoins only while the socket is open and the channel is still Errored. Otherwise
    // onSocketOpen sends the join once the connection returns.
    connect(&rejoinTimer_, &QTimer::timeout, this, [this] {
        if (client_ && client_->isConnected() && state_ == State::Errored)
            sendJoin();
    });
}

RealtimeChannel::~RealtimeChannel()
{
    failPendingPushes();
}

void RealtimeChannel::failPendingPushes()
{
    // The map is swapped out first, so code resumed by a waiter's finished signal sees no pending
    // pushes. Each timer is released and deleted later, and each waiter gets Error.
    auto pending = std::exchange(pendingPushes_, {});
    for (auto& [ref, push] : pending) {
        push.timer.release()->deleteLater();
        if (push.waiter)
            emit push.waiter->finished(SendResult::Error);
    }
}

QString RealtimeChannel::subTopic() const
{
    // Strips the prefix by length: "realtime:room1" gives "room1".
    return topic_.mid(QStringLiteral("realtime:").size());
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangesFilter filter, PostgresCallback callback)
{
    // serverId stays -1 until a join reply assigns the server's id. Bindings must be added before
    // subscribe, because the join lists them and the reply is matched to them by position.
    postgres_.push_back(PostgresBinding {std::move(filter), std::move(callback), -1});
    return *this;
}

RealtimeChannel& RealtimeChannel::onBroadcast(QString event, BroadcastCallback callback)
{
    broadcast_.emplace_back(std::move(event), std::move(callback));
    return *this;
}

RealtimeChannel& RealtimeChannel::onPresenceSync(PresenceSyncCallback callback)
{
    presenceSync_.push_back(std::move(callback));
    return *this;
}

QJsonObject RealtimeChannel::joinPayload() const
{
    // The order of postgres_changes matters: handleJoinReply matches the server's list to
    // postgres_ index by index.
    QJsonArray changes;
    for (const auto& binding : postgres_) {
        QJsonObject change {{QStringLiteral("event"), binding.filter.event},
            {QStringLiteral("schema"), binding.filter.schema}, {QStringLiteral("table"), binding.filter.table}};
        if (!binding.filter.filter.isEmpty())
            change.insert(QStringLiteral("filter"), binding.filter.filter);
        changes.append(change);
    }
    const QJsonObject config {{QStringLiteral("broadcast"),
                                  QJsonObject {{QStringLiteral("ack"), options_.broadcast.ack},
                                      {QStringLiteral("self"), options_.broadcast.self}}},
        {QStringLiteral("presence"),
            QJsonObject {{QStringLiteral("key"), options_.presence.key},
                {QStringLiteral("enabled"), !presenceSync_.empty() || !options_.presence.key.isEmpty()}}},
        {QStringLiteral("postgres_changes"), changes}, {QStringLiteral("private"), options_.isPrivate}};
    QJsonObject payload {{QStringLiteral("config"), config}};
    if (client_)
        payload.insert(QStringLiteral("access_token"), client_->accessToken());
    return payload;
}

void RealtimeChannel::subscribe(StatusCallback callback, int timeoutMs)
{
    // One subscribe per life of the channel. close() clears joinedOnce_, so a closed channel can
    // be subscribed again.
    if (joinedOnce_) {
        qWarning().noquote() << "[realtime] a channel can be subscribed once:" << topic_;
        return;
    }
    if (!client_)
        return;
    joinedOnce_ = true;
    statusCallback_ = std::move(callback);
    // Any non-negative value replaces the timeout used by later joins and acknowledged pushes; a
    // negative one keeps the client default.
    if (timeoutMs >= 0)
        timeoutMs_ = timeoutMs;
    // connectSocket returns early when a socket already exists. While that socket is not yet open,
    // send() buffers the join, and it goes out on connect.
    client_->connectSocket();
    sendJoin();
}

void RealtimeChannel::sendJoin()
{
    if (!client_)
        return;
    state_ = State::Joining;
    // Each join gets a fresh ref, used both as ref and join_ref. Lifecycle events that carry an
    // older join_ref are then ignored.
    joinRef_ = client_->makeRef();
    const QJsonObject payload = joinPayload();
    // Recorded so that handleJoinReply can tell whether the token changed while the join was under
    // way.
    joinToken_ = payload.value(QLatin1String("access_token")).toString();
    client_->send(QJsonObject {{QStringLiteral("topic"), topic_}, {QStringLiteral("event"), QStringLiteral("phx_join")},
        {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), joinRef_},
        {QStringLiteral("join_ref"), joinRef_}});
    // The timer runs even while the join sits in the send buffer, so a socket that never opens
    // still ends in TIMED_OUT.
    joinTimer_.start(timeoutMs_);
}

void RealtimeChannel::scheduleRejoin()
{
    // No rejoin once the channel is leaving or closed.
    if (!client_ || state_ == State::Leaving || state_ == State::Closed)
        return;
    ++rejoinTries_;
    // The default backoff waits 1000, 2000 and 5000 ms for tries 1 to 3, then 10000 ms. So a third
    // failure in a row waits 5000 ms. Tries reset on a successful join or when the socket opens.
    rejoinTimer_.start(client_->options().rejoinAfterMs(rejoinTries_));
}

void RealtimeChannel::report(SubscribeStatus status, const QString& error)
{
    if (!statusCallback_)
        return;
    // Uses a weak lock, which does not throw when no shared_ptr owns the channel. The callback is
    // copied because it may call close(), which clears statusCallback_ while the copy runs.
    auto keep = weak_from_this().lock();
    auto callback = statusCallback_;
    callback(status, error);
}

void RealtimeChannel::setErrored(SubscribeStatus status, const QString& reason)
{
    // Does not schedule a rejoin itself; each caller decides that.
    state_ = State::Errored;
    joinTimer_.stop();
    report(status, reason);
}

void RealtimeChannel::close(bool notify)
{
    // A channel that is closed and not subscribed is left as it is.
    if (state_ == State::Closed && !joinedOnce_)
        return;
    // forget() may drop the client's shared_ptr, the last one that owns this channel.
    auto keep = weak_from_this().lock();
    const bool wasClosed = state_ == State::Closed;
    state_ = State::Closed;
    // Cleared so that subscribe() works again.
    joinedOnce_ = false;
    joinTimer_.stop();
    rejoinTimer_.stop();
    failPendingPushes();
    if (client_)
        client_->forget(this);
    // CLOSED is reported only on the change into Closed, never twice.
    if (notify && !wasClosed)
        report(SubscribeStatus::Closed);
    // A closed channel hears nothing more; a later subscribe() starts afresh without a callback.
    statusCallback_ = nullptr;
}

void RealtimeChannel::unsubscribe()
{
    // The timers stop first so that a pending rejoin cannot send a join after the leave.
    rejoinTimer_.stop();
    joinTimer_.stop();
    const State previous = state_;
    if (previous == State::Closed && !joinedOnce_)
        return;
    state_ = State::Leaving;
    // A join under way is left too: the server answers the join and then the leave, in order;
    // otherwise it would keep the channel, and stream its changes, for the socket's whole life.
    if ((previous == State::Joined || previous == State::Joining) && client_) {
        if (client_->isConnected()) {
            // The channel closes when finishPush sees leaveRef_ answered or timed out. Until then
            // Leaving keeps data events from reaching listeners.
            leaveRef_ = push(QStringLiteral("phx_leave"), QJsonObject {}, timeoutMs_);
            return;
        }
        // Not connected: the join still waits in the client's send buffer, and the leave
        // follows it there.
        if (previous == State::Joining)
            push(QStringLiteral("phx_leave"), QJsonObject {}, 0);
    }
    // Reached when the channel was Errored, was Joined with no connection, or had the leave
    // queued. In each case it closes at once.
    close(true);
}

QString RealtimeChannel::push(
    const QString& event, const QJsonObject& payload, int timeoutMs, std::shared_ptr<detail::PushWaiter> waiter)
{
    // Without a client nothing is sent and the ref is empty.
    if (!client_)
        return {};
    const QString ref = client_->makeRef();
    client_->send(QJsonObject {{QStringLiteral("topic"), topic_}, {QStringLiteral("event"), event},
        {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), ref}, {QStringLiteral("join_ref"), joinRef_}});
    // A timeout of 0 makes a fire-and-forget push: no entry is kept, and its reply is ignored by
    // finishPush.
    if (timeoutMs > 0) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // The ref is captured by value, so the slot finds its entry even after other pushes change
        // the map.
        connect(timer.get(), &QTimer::timeout, this, [this, ref] { finishPush(ref, SendResult::TimedOut); });
        timer->start(timeoutMs);
        pendingPushes_[ref] = PendingPush {std::move(timer), std::move(waiter)};
    }
    return ref;
}

void RealtimeChannel::finishPush(const QString& ref, SendResult result)
{
    auto it = pendingPushes_.find(ref);
    // Unknown refs are ignored. These are replies to untracked pushes, or pushes that already
    // finished by reply, timeout or close.
    if (it == pendingPushes_.end())
        return;
    auto keep = weak_from_this().lock();
    // The timer may be the one running this slot.
    it->second.timer.release()->deleteLater();
    const auto waiter = it->second.waiter;
    // The entry is erased before the waiter is signalled, so a resumed coroutine or a reentrant
    // call finds it gone.
    pendingPushes_.erase(it);
    if (waiter)
        emit waiter->finished(result);
    // A leave closes the channel whether its reply was ok, an error or a timeout.
    if (ref == leaveRef_) {
        leaveRef_.clear();
        close(true);
    }
}

QCoro::Task<SendResult> RealtimeChannel::pushAndWait(QString event, QJsonObject payload)
{
    // Returns Error at once unless the channel is joined and connected.
    if (state_ != State::Joined || !client_ || !client_->isConnected())
        co_return SendResult::Error;
    // Keeps the channel alive across the co_await.
    auto keep = shared_from_this();
    auto waiter = std::make_shared<detail::PushWaiter>();
    push(event, payload, timeoutMs_, waiter);
    // Resumes on the first finished signal. It comes from a phx_reply, the push timeout, or
    // failPendingPushes on close or destruction.
    const SendResult result = co_await qCoro(waiter.get(), &detail::PushWaiter::finished);
    co_return result;
}

QCoro::Task<SendResult> RealtimeChannel::sendBroadcast(QString event, QJsonObject payload)
{
    QJsonObject message {{QString::fromUtf8("type"), QString::fromUtf8("broadcast")},
        {QString::fromUtf8("event"), event}, {QString::fromUtf8("payload"), payload}};
    // With ack, the result comes from the server's reply. Without ack, Ok means only that send()
    // was called on an open socket.
    if (options_.broadcast.ack)
        co_return co_await pushAndWait(QString::fromUtf8("broadcast"), message);
    if (state_ != State::Joined || !client_ || !client_->isConnected())
        co_return SendResult::Error;
    push(QString::fromUtf8("broadcast"), message, 0);
    co_return SendResult::Ok;
}

QCoro::Task<SendResult> RealtimeChannel::track(QJsonObject payload)
{
    QJsonObject message;
    message.insert(QString::fromUtf8("type"), QString::fromUtf8("presence"));
    message.insert(QString::fromUtf8("event"), QString::fromUtf8("track"));
    message.insert(QString::fromUtf8("payload"), payload);
    // Presence pushes always wait for the server's answer, whatever broadcast.ack says.
    co_return co_await pushAndWait(QString::fromUtf8("presence"), message);
}

QCoro::Task<SendResult> RealtimeChannel::untrack()
{
    QJsonObject message;
    message.insert(QString::fromUtf8("type"), QString::fromUtf8("presence"));
    message.insert(QString::fromUtf8("event"), QString::fromUtf8("untrack"));
    co_return co_await pushAndWait(QString::fromUtf8("presence"), message);
}

void RealtimeChannel::pushAccessToken(const QString& token)
{
    // Only joined channels get the token here. A channel still joining catches up in
    // handleJoinReply by comparing joinToken_.
    if (state_ != State::Joined || !client_)
        return;
    push(QStringLiteral("access_token"), QJsonObject {{QStringLiteral("access_token"), token}}, 0);
}

void RealtimeChannel::onSocketOpen()
{
    rejoinTimer_.stop();
    // A new connection resets the rejoin backoff. Only channels that errored after subscribing
    // rejoin; a first join was already flushed from the buffer before this call.
    rejoinTries_ = 0;
    if (state_ == State::Errored && joinedOnce_)
        sendJoin();
}

void RealtimeChannel::onSocketError()
{
    rejoinTimer_.stop();
    // Joined and joining channels become Errored and hear CHANNEL_ERROR. No rejoin timer starts,
    // because onSocketOpen rejoins them.
    if (state_ == State::Joined || state_ == State::Joining)
        setErrored(SubscribeStatus::ChannelError, QStringLiteral("socket closed"));
}

void RealtimeChannel::handleMessage(
    const QString& event, const QJsonObject& payload, const QString& ref, const QString& joinRef)
{
    // Callbacks below may remove this channel from the client, which could release its last owner.
    auto keep = shared_from_this();
    // Only lifecycle events are filtered by join_ref, and an empty join_ref passes.
    if (!joinRef.isEmpty() && joinRef != joinRef_ && isLifecycle(event))
        return; // an answer to an earlier join of this topic

    if (event == QLatin1String("phx_reply")) {
        // A join reply is one whose ref equals joinRef_ while Joining. Any other reply answers a
        // push.
        if (ref == joinRef_ && state_ == State::Joining) {
            handleJoinReply(payload);
            return;
        }
        const bool ok = payload.value(QLatin1String("status")).toString() == QLatin1String("ok");
        // A status of "ok" gives Ok; any other status, or none, gives Error.
        finishPush(ref, ok ? SendResult::Ok : SendResult::Error);
        return;
    }
    if (event == QLatin1String("phx_error")) {
        // Errors while leaving or closed are ignored, so that no rejoin starts.
        if (state_ == State::Leaving || state_ == State::Closed)
            return;
        setErrored(SubscribeStatus::ChannelError, QStringLiteral("channel error"));
        scheduleRejoin();
        return;
    }
    if (event == QLatin1String("phx_close")) {
        close(true);
        return;
    }
    // A channel being left belongs to nobody any more: its owner may be gone.
    if (state_ == State::Leaving || state_ == State::Closed)
        return;
    // A binding fires when the message's ids include its serverId and its event is "*" or equals
    // the change type, ignoring case. For example, a binding for "update" with server id 5 fires
    // for ids [5, 9] and type "UPDATE".
    if (event == QLatin1String("postgres_changes")) {
        const auto ids = payload.value(QLatin1String("ids")).toArray();
        const auto data = payload.value(QLatin1String("data")).toObject();
        PostgresChangePayload change;
        change.schema = data.value(QLatin1String("schema")).toString();
        change.table = data.value(QLatin1String("table")).toString();
        change.eventType = data.value(QLatin1String("type")).toString();
        // Falls back to the eventType key when type is absent.
        if (change.eventType.isEmpty())
            change.eventType = data.value(QLatin1String("eventType")).toString();
        change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
        change.newRecord = data.value(QLatin1String("record")).toObject();
        change.oldRecord = data.value(QLatin1String("old_record")).toObject();
        change.errors = data.value(QLatin1String("errors"));
        // Copies: a callback may add listeners or remove this channel.
        const auto bindings = postgres_;
        for (const auto& binding : bindings) {
            const bool idMatches = std::any_of(
                ids.begin(), ids.end(), [&](const QJsonValue& id) { return idOf(id) == binding.serverId; });
            const bool eventMatches = binding.filter.event == QLatin1String("*")
                || binding.filter.event.compare(change.eventType, Qt::CaseInsensitive) == 0;
            if (idMatches && eventMatches && binding.callback)
                binding.callback(change);
        }
        return;
    }
    if (event == QLatin1String("broadcast")) {
        const auto name = payload.value(QLatin1String("event")).toString();
        // Matched on the inner event name, ignoring case, or by "*". Each listener gets the whole
        // message.
        const auto listeners = broadcast_;
        for (const auto& [bound, callback] : listeners) {
            if ((bound == QLatin1String("*") || bound.compare(name, Qt::CaseInsensitive) == 0) && callback)
                callback(payload);
        }
        return;
    }
    if (event == QLatin1String("presence_state")) {
        handlePresenceState(payload);
        return;
    }
    if (event == QLatin1String("presence_diff")) {
        handlePresenceDiff(payload);
        return;
    }
}

void RealtimeChannel::handleJoinReply(const QJsonObject& payload)
{
    joinTimer_.stop();
    const auto status = payload.value(QLatin1String("status")).toString();
    const auto response = payload.value(QLatin1String("response")).toObject();
    if (status != QLatin1String("ok")) {
        QString reason = response.value(QLatin1String("reason")).toString();
        // Without a reason, the response values are joined with ", ", so {"code":403} gives "403".
        // An empty response gives "error".
        if (reason.isEmpty()) {
            QStringList parts;
            for (auto it = response.begin(); it != response.end(); ++it)
                parts.append(it.value().toVariant().toString());
            reason = parts.isEmpty() ? QStringLiteral("error") : parts.join(QStringLiteral(", "));
        }
        setErrored(SubscribeStatus::ChannelError, reason);
        scheduleRejoin();
        return;
    }
    // The server's i-th entry must repeat the i-th binding's event, schema, table and filter
    // exactly. Fewer entries than bindings counts as a mismatch, and extra entries are ignored.
    const auto server = response.value(QLatin1String("postgres_changes")).toArray();
    for (std::size_t i = 0; i < postgres_.size(); ++i) {
        auto& binding = postgres_[i];
        const auto change = i < static_cast<std::size_t>(server.size()) ? server.at(i).toObject() : QJsonObject();
        const bool same = !change.isEmpty() && change.value(QLatin1String("event")).toString() == binding.filter.event
            && change.value(QLatin1String("schema")).toString() == binding.filter.schema
            && change.value(QLatin1String("table")).toString() == binding.filter.table
            && change.value(QLatin1String("filter")).toString() == binding.filter.filter;
        if (!same) {
            // On a mismatch there is no rejoin. unsubscribe() from Errored closes at once, so
            // CLOSED follows the CHANNEL_ERROR.
            state_ = State::Errored;
            report(SubscribeStatus::ChannelError,
                QStringLiteral("mismatch between server and client bindings for postgres changes"));
            unsubscribe();
            return;
        }
        // The stored serverId is what incoming postgres_changes ids are matched against.
        binding.serverId = idOf(change.value(QLatin1String("id")));
    }
    state_ = State::Joined;
    rejoinTries_ = 0;
    rejoinTimer_.stop();
    // A token refreshed while the join was under way would otherwise never reach this channel,
    // and the server would drop it when the old token expires.
    if (client_ && client_->accessToken() != joinToken_)
        pushAccessToken(client_->accessToken());
    report(SubscribeStatus::Subscribed);
}

void RealtimeChannel::handlePresenceState(const QJsonObject& payload)
{
    // Replaces the whole map; keys with no metas are left out.
    PresenceState fresh;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const auto presences = presencesOf(it.value());
        if (!presences.isEmpty())
            fresh.insert(it.key(), presences);
    }
    presence_ = fresh;
    // Marks the state as belonging to the current join, so that diffs for that join may be applied
    // directly.
    presenceJoinRef_ = joinRef_;
    // Diffs held back are applied in arrival order on top of the new state, and then listeners run
    // once.
    const auto pending = std::exchange(pendingDiffs_, {});
    for (const auto& diff : pending)
        applyPresenceDiff(
            diff.value(QLatin1String("joins")).toObject(), diff.value(QLatin1String("leaves")).toObject());
    const auto listeners = presenceSync_;
    for (const auto& listener : listeners)
        listener();
}

void RealtimeChannel::handlePresenceDiff(const QJsonObject& payload)
{
    // Also true after a rejoin, since joinRef_ changes until the new join's state arrives.
    if (presenceJoinRef_.isEmpty() || presenceJoinRef_ != joinRef_) {
        // The state of this join has not come yet; the diff applies on top of it.
        pendingDiffs_.push_back(payload);
        return;
    }
    applyPresenceDiff(
        payload.value(QLatin1String("joins")).toObject(), payload.value(QLatin1String("leaves")).toObject());
    const auto listeners = presenceSync_;
    for (const auto& listener : listeners)
        listener();
}

void RealtimeChannel::applyPresenceDiff(const QJsonObject& joins, const QJsonObject& leaves)
{
    // Joins come before leaves. Existing presences whose ref appears in the join list are
    // replaced, and the joined versions are appended. For example, key u1 holds refs [a, b]; a
    // join of b gives [a, b]; a later leave of a gives [b].
    for (auto it = joins.begin(); it != joins.end(); ++it) {
        const auto joined = presencesOf(it.value());
        QStringList joinedRefs;
        for (const auto& presence : joined)
            joinedRefs.append(presenceRef(presence));
        QList<QJsonObject> merged;
        for (const auto& presence : presence_.value(it.key())) {
            if (!joinedRefs.contains(presenceRef(presence)))
                merged.append(presence);
        }
        merged.append(joined);
        presence_.insert(it.key(), merged);
    }
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        // Unknown keys are skipped, so operator[] never creates an empty entry.
        if (!presence_.contains(it.key()))
            continue;
        QStringList leftRefs;
        for (const auto& presence : presencesOf(it.value()))
            leftRefs.append(presenceRef(presence));
        auto& current = presence_[it.key()];
        current.removeIf([&](const QJsonObject& presence) { return leftRefs.contains(presenceRef(presence)); });
        // A key whose last presence left is removed entirely.
        if (current.isEmpty())
            presence_.remove(it.key());
    }
}

} // namespace tl::supabase
