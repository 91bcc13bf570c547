/*
 * Serves the Phoenix channel protocol over WebSockets. accept checks the API key and registers one
 * Client per socket. onMessage parses each frame in array or object form and routes heartbeats,
 * joins, leaves, token refreshes, broadcasts and presence. join authorises a topic and records its
 * postgres_changes subscriptions. A second connection LISTENs on tl_changes, and each notification
 * makes drainNotifications read new rows from private.changes, end channels whose users lost
 * access, and dispatch each change to matching subscriptions whose caller can see the row. Access
 * checks run on the gateway's main connection in a transaction acting as the caller.
 */
#include "backend/gateway/realtime.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <libpq-fe.h>

namespace tl::backend {

namespace {
// Every joinable topic must carry this prefix; stripping it gives the channel name that the call
// and read-sync rules match.
const QString channelPrefix = QStringLiteral("realtime:");
const QString readSyncPrefix = QStringLiteral("read-sync:");
// 1 MiB, applied to each socket's frames and whole messages alike.
constexpr quint64 maxMessageBytes = 1024 * 1024;
// Counts distinct topics on one socket; rejoining a topic already held is not refused by it.
constexpr int maxChannelsPerSocket = 200;
// How many ids below the highest seen are read again on each drain, to catch ids that committed
// out of order.
constexpr qint64 reorderWindow = 64;
// Call channels carry signalling between the members of the call's group.
const QRegularExpression callTopic(QStringLiteral("^(?:call|incoming)-([0-9a-fA-F-]{36})$"));

// A channel whose token ran out sends and hears nothing until the client hands over a fresh one.
bool expired(const Caller& c)
{
    // A missing exp reads as 0, so claims without one count as expired.
    return c.claims.value("exp").toDouble() <= double(QDateTime::currentSecsSinceEpoch());
}

// Who is online is for signed-in people only, like the profiles it names.
bool seesPresence(const Caller& c)
{
    // Roles other than these two get an empty presence state and no presence diffs.
    return c.role == QLatin1String("authenticated") || c.role == QLatin1String("service_role");
}
} // namespace

Realtime::Realtime(Gateway& g, QString conninfo)
    : g_(g)
    , conninfo_(std::move(conninfo))
{
}

// Each socket is disconnected from this object first, so none of its signals can reach a Client
// that is being deleted.
Realtime::~Realtime()
{
    for (Client* c : std::as_const(clients_)) {
        c->socket->disconnect(this);
        delete c;
    }
}

bool Realtime::start(QString* error)
{
    if (!openListener(error))
        return false;
    // Every minute, on the listener connection: purge changes older than ten minutes, run the
    // reminders, then drain so undelivered changes go out even without a notification.
    maintenance_ = new QTimer(this);
    maintenance_->setInterval(60 * 1000);
    connect(maintenance_, &QTimer::timeout, this, [this] {
        if (!listen_.isOpen())
            return;
        listen_.exec("DELETE FROM private.changes WHERE created_at < now() - interval '10 minutes'");
        // Event reminders fall due by the clock, also while no client is in the foreground.
        listen_.exec("SELECT public.run_event_reminders()");
        drainNotifications();
    });
    maintenance_->start();
    expirySweep_ = new QTimer(this);
    // Once a second, presences held under expired tokens are withdrawn.
    expirySweep_->setInterval(1000);
    connect(expirySweep_, &QTimer::timeout, this, [this] { sweepExpired(); });
    expirySweep_->start();
    return true;
}

// Service_role may use any topic, and other non-authenticated roles may use all but call topics.
// An authenticated caller needs actAs to succeed for its session, and for a call topic it also
// needs membership of the call's group.
bool Realtime::mayUse(const Caller& caller, const QString& topic, QHash<QString, bool>& cache)
{
    const QString name = topic.mid(channelPrefix.size());
    const auto call = callTopic.match(name);
    if (caller.role == QLatin1String("service_role"))
        return true;
    if (caller.role != QLatin1String("authenticated"))
        return !call.hasMatch();
    // The name is part of the key only for call topics, so all other topics of one session share
    // one entry, such as "u1/s1/".
    const QString key
        = caller.userId + QLatin1Char('/') + caller.sessionId + QLatin1Char('/') + (call.hasMatch() ? name : QString());
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    bool ok = false;
    {
        // The transaction is never committed; its destructor rolls it back when this block ends,
        // before the result is cached.
        PgTransaction tx(g_.db());
        QString err;
        if (tx.begun() && g_.actAs(caller, &err)) {
            ok = true;
            if (call.hasMatch()) {
                const PgResult r = g_.db().exec(
                    "SELECT private.is_member(private.group_of_call($1::uuid))", {call.captured(1).toLatin1()});
                // libpq returns booleans as the text "t" or "f", so anything else, including NULL
                // or an error, denies.
                ok = r.scalar() == QByteArray("t");
            }
        }
    }
    cache.insert(key, ok);
    return ok;
}

// Removes the channel, then tells the client why with a system error followed by phx_close, both
// tagged with the old join ref.
void Realtime::endChannel(Client* c, const QString& topic, const QString& reason)
{
    auto it = c->channels.constFind(topic);
    if (it == c->channels.cend())
        return;
    // Copied before leave erases the channel, since both closing messages still need it.
    const QString joinRef = it->joinRef;
    leave(c, topic);
    send(c, topic, QStringLiteral("system"),
        QJsonObject {{"status", "error"}, {"message", reason}, {"extension", "system"},
            {"channel", topic.mid(channelPrefix.size())}},
        QJsonValue(), joinRef);
    send(c, topic, QStringLiteral("phx_close"), {}, QJsonValue(), joinRef);
}

// Only channels whose caller is this user are checked, with one cache for the whole pass. Lost
// topics are collected first because endChannel erases from the map being iterated.
void Realtime::recheckUser(const QString& userId)
{
    QHash<QString, bool> cache;
    for (Client* c : std::as_const(clients_)) {
        QStringList lost;
        for (const Channel& ch : std::as_const(c->channels))
            if (ch.caller.userId == userId && !mayUse(ch.caller, ch.topic, cache))
                lost << ch.topic;
        for (const QString& t : std::as_const(lost))
            endChannel(c, t, QStringLiteral("Unauthorized: access to this channel has ended"));
    }
}

// An expired token's channel hears and sends nothing until a fresh token arrives; its presence
// is left at once.
void Realtime::sweepExpired()
{
    // Only the presence is withdrawn; the channel stays joined, so after a fresh access_token the
    // client must track again.
    for (Client* c : std::as_const(clients_)) {
        for (Channel& ch : c->channels) {
            if (!ch.tracked || !expired(ch.caller))
                continue;
            ch.tracked = false;
            presenceDiff(
                ch.topic, {}, QJsonObject {{ch.presenceKey, QJsonObject {{"metas", QJsonArray {ch.presenceMeta}}}}});
        }
    }
}

bool Realtime::openListener(QString* error)
{
    // A dedicated connection, so LISTEN and notification polling never interleave with the queries
    // of requests on the main one.
    if (!listen_.open(conninfo_ + QStringLiteral(" application_name=gateway-listen"), error))
        return false;
    const PgResult l = listen_.exec("LISTEN tl_changes");
    const PgResult last = listen_.exec("SELECT COALESCE(max(id), 0) FROM private.changes");
    if (!l.ok || !last.ok) {
        if (error)
            *error = l.ok ? last.message : l.message;
        return false;
    }
    // After a reconnect, changes committed meanwhile are still delivered (ids only grow).
    if (lastChange_ == 0) {
        lastChange_ = last.scalar().value_or("0").toLongLong();
        startChange_ = lastChange_;
    }
    // A reconnect brings a new socket, so the notifier is replaced.
    delete notifier_;
    notifier_ = new QSocketNotifier(listen_.socket(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drainNotifications(); });
    return true;
}

void Realtime::listenerLost()
{
    // deleteLater rather than delete, because this can run from inside the notifier's own
    // activated slot via drainNotifications.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // Retries every second until the listener reopens; a successful reopen drains at once, so
    // changes committed during the outage are delivered.
    QTimer::singleShot(1000, this, [this] {
        QString error;
        if (openListener(&error))
            drainNotifications();
        else
            listenerLost();
    });
}

void Realtime::accept(QWebSocket* socket)
{
    socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    auto* c = new Client;
    c->socket = socket;
    const QUrlQuery q(socket->requestUrl());
    // vsn=2.0.0 selects array frames [join_ref, ref, topic, event, payload]; any other value
    // selects object frames.
    c->arrayFormat = q.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    const QByteArray key = q.queryItemValue(QStringLiteral("apikey")).toLatin1();
    // The apikey must equal the anon or the service key. The Client is deleted before
    // registration, so drop finds nothing to take and only schedules the socket's deletion.
    if (key != g_.config().anonKey && key != g_.config().serviceKey) {
        delete c;
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
        drop(socket);
        return;
    }
    QString err;
    // The API key doubles as the default token for channels joined without one; if it yields no
    // caller, the default Caller stays.
    if (auto caller = g_.callerFromToken(key, &err))
        c->caller = *caller;
    clients_.insert(socket, c);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, c](const QString& t) { onMessage(c, t); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
}

void Realtime::drop(QWebSocket* socket)
{
    if (Client* gone = clients_.take(socket)) {
        // Topics are copied first because leave erases from the channel map.
        const QStringList topics = gone->channels.keys();
        for (const QString& t : topics)
            leave(gone, t);
        delete gone;
    }
    socket->deleteLater();
}

void Realtime::send(Client* c, const QString& topic, const QString& event, const QJsonObject& payload,
    const QJsonValue& ref, const QJsonValue& joinRef)
{
    QByteArray out;
    if (c->arrayFormat)
        out = QJsonDocument(QJsonArray {joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    else {
        QJsonObject m {{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}};
        // The object form leaves join_ref out when none is known, while the array form always
        // carries it, as null.
        if (!joinRef.isNull() && !joinRef.isUndefined())
            m.insert("join_ref", joinRef);
        out = QJsonDocument(m).toJson(QJsonDocument::Compact);
    }
    c->socket->sendTextMessage(QString::fromUtf8(out));
}

void Realtime::replyOk(
    Client* c, const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef, const QJsonObject& response)
{
    send(c, topic, QStringLiteral("phx_reply"), QJsonObject {{"status", "ok"}, {"response", response}}, ref, joinRef);
}

void Realtime::replyError(
    Client* c, const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef, const QString& reason)
{
    send(c, topic, QStringLiteral("phx_reply"),
        QJsonObject {{"status", "error"}, {"response", QJsonObject {{"reason", reason}}}}, ref, joinRef);
}

void Realtime::onMessage(Client* c, const QString& text)
{
    // Frames that are neither an array nor an object are dropped without a reply.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QString topic, event;
    QJsonObject payload;
    QJsonValue ref, joinRef;
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        joinRef = a.at(0);
        ref = a.at(1);
        topic = a.at(2).toString();
        event = a.at(3).toString();
        payload = a.at(4).toObject();
    } else if (doc.isObject()) {
        const QJsonObject o = doc.object();
        topic = o.value("topic").toString();
        event = o.value("event").toString();
        payload = o.value("payload").toObject();
        ref = o.value("ref");
        joinRef = o.value("join_ref");
    } else {
        return;
    }
    // Only heartbeats on the phoenix topic are answered; other events there are ignored.
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("heartbeat"))
            replyOk(c, topic, ref, joinRef);
        return;
    }
    if (event == QLatin1String("phx_join")) {
        join(c, topic, payload, ref, joinRef);
        return;
    }
    auto it = c->channels.find(topic);
    if (it == c->channels.end()) {
        replyError(c, topic, ref, joinRef, QStringLiteral("unmatched topic"));
        return;
    }
    Channel& ch = *it;
    if (event == QLatin1String("phx_leave")) {
        leave(c, topic);
        replyOk(c, topic, ref, joinRef);
        send(c, topic, QStringLiteral("phx_close"), {}, ref, joinRef);
        return;
    }
    // A refreshed token replaces the channel's caller. On an authenticated channel it must name
    // the same user. A failure keeps the old caller and is reported as a system event without a
    // ref.
    if (event == QLatin1String("access_token")) {
        QString err;
        auto caller = g_.callerFromToken(payload.value("access_token").toString().toLatin1(), &err);
        if (!caller || (ch.caller.role == QLatin1String("authenticated") && caller->userId != ch.caller.userId)) {
            send(c, topic, QStringLiteral("system"),
                QJsonObject {{"status", "error"}, {"message", err.isEmpty() ? QStringLiteral("Invalid token") : err},
                    {"extension", "system"}, {"channel", topic.mid(channelPrefix.size())}});
            return;
        }
        ch.caller = *caller;
        return;
    }
    if ((event == QLatin1String("broadcast") || event == QLatin1String("presence")) && expired(ch.caller)) {
        replyError(c, topic, ref, joinRef, QStringLiteral("Token has expired"));
        return;
    }
    // One cache for this message, shared by the sender's check and every receiver's check.
    QHash<QString, bool> rights;
    if ((event == QLatin1String("broadcast") || event == QLatin1String("presence"))
        && !mayUse(ch.caller, topic, rights)) {
        replyError(c, topic, ref, joinRef, QStringLiteral("Unauthorized: access to this channel has ended"));
        endChannel(c, topic, QStringLiteral("Unauthorized: access to this channel has ended"));
        return;
    }
    if (event == QLatin1String("broadcast")) {
        const QJsonObject msg {
            {"type", "broadcast"}, {"event", payload.value("event")}, {"payload", payload.value("payload")}};
        // Every delivery is checked against the receiver's rights as they are now.
        for (Client* other : std::as_const(clients_)) {
            // The sender hears its own broadcast only when it joined with broadcast.self set.
            if (other == c && !ch.broadcastSelf)
                continue;
            auto oc = other->channels.constFind(topic);
            if (oc != other->channels.cend() && !expired(oc->caller) && mayUse(oc->caller, topic, rights))
                send(other, topic, QStringLiteral("broadcast"), msg, QJsonValue(), oc->joinRef);
        }
        // Acknowledged when ack was requested at join or the client sent a ref.
        if (ch.broadcastAck || !ref.isNull())
            replyOk(c, topic, ref, joinRef);
        return;
    }
    if (event == QLatin1String("presence")) {
        const QString kind = payload.value("event").toString();
        // presenceKey is set only for authenticated joins, so no other role can track.
        if (ch.presenceKey.isEmpty()) {
            replyError(c, topic, ref, joinRef, QStringLiteral("presence needs a signed-in user"));
            return;
        }
        if (kind == QLatin1String("track")) {
            QJsonObject meta = payload.value("payload").toObject();
            // Each track gets a fresh phx_ref from a counter shared by all channels.
            meta.insert("phx_ref", QString::number(nextPresenceRef_++));
            // The key and the user named in the state are always the token's subject.
            if (meta.contains("user_id"))
                meta.insert("user_id", ch.presenceKey);
            QJsonObject leaves;
            // Re-tracking sends the previous meta as a leave in the same diff as the new join, so
            // peers replace the entry rather than add a second.
            if (ch.tracked)
                leaves.insert(ch.presenceKey, QJsonObject {{"metas", QJsonArray {ch.presenceMeta}}});
            ch.tracked = true;
            ch.presenceMeta = meta;
            replyOk(c, topic, ref, joinRef);
            presenceDiff(topic, QJsonObject {{ch.presenceKey, QJsonObject {{"metas", QJsonArray {meta}}}}}, leaves);
        } else if (kind == QLatin1String("untrack")) {
            replyOk(c, topic, ref, joinRef);
            // untrack always replies ok, but sends a diff only when something was tracked.
            if (ch.tracked) {
                ch.tracked = false;
                presenceDiff(
                    topic, {}, QJsonObject {{ch.presenceKey, QJsonObject {{"metas", QJsonArray {ch.presenceMeta}}}}});
            }
        } else {
            replyError(c, topic, ref, joinRef, QStringLiteral("unknown presence event"));
        }
        return;
    }
    // Any other event on a joined topic is acknowledged and otherwise ignored.
    replyOk(c, topic, ref, joinRef);
}

void Realtime::join(
    Client* c, const QString& topic, const QJsonObject& payload, const QJsonValue& ref, const QJsonValue& joinRef)
{
    // Checks run in order: prefix, token, channel cap, session and call membership, read-sync
    // owner, private flag, subscriptions. The channel is stored only after all pass, so a failed
    // rejoin leaves the earlier channel in place.
    if (!topic.startsWith(channelPrefix)) {
        replyError(c, topic, ref, joinRef, QStringLiteral("Unknown topic"));
        return;
    }
    const QString name = topic.mid(channelPrefix.size());
    // The socket's caller is the default, replaced by a token given in the join payload.
    Caller caller = c->caller;
    const QString token = payload.value("access_token").toString();
    if (!token.isEmpty()) {
        QString err;
        auto fromToken = g_.callerFromToken(token.toLatin1(), &err);
        if (!fromToken) {
            replyError(c, topic, ref, joinRef, err);
            return;
        }
        caller = *fromToken;
    }
    if (!c->channels.contains(topic) && c->channels.size() >= maxChannelsPerSocket) {
        replyError(c, topic, ref, joinRef, QStringLiteral("Too many channels"));
        return;
    }
    if (caller.role == QLatin1String("authenticated")) {
        // For an authenticated caller actAs must succeed even on ordinary topics; the transaction
        // is rolled back when this block ends.
        PgTransaction tx(g_.db());
        QString err;
        if (!g_.actAs(caller, &err)) {
            replyError(c, topic, ref, joinRef, err);
            return;
        }
        const auto call = callTopic.match(name);
        if (call.hasMatch()) {
            const PgResult r = g_.db().exec(
                "SELECT private.is_member(private.group_of_call($1::uuid))", {call.captured(1).toLatin1()});
            if (r.scalar() != QByteArray("t")) {
                replyError(c, topic, ref, joinRef,
                    QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1")
                        .arg(name));
                return;
            }
        }
    } else if (callTopic.match(name).hasMatch()) {
        replyError(c, topic, ref, joinRef,
            QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1").arg(name));
        return;
    }
    // A read-sync topic belongs only to the authenticated user whose id follows the prefix:
    // "read-sync:u1" admits only user u1.
    if (name.startsWith(readSyncPrefix)
        && (caller.role != QLatin1String("authenticated") || name.mid(readSyncPrefix.size()) != caller.userId)) {
        replyError(c, topic, ref, joinRef,
            QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: %1").arg(name));
        return;
    }
    const QJsonObject config = payload.value("config").toObject();
    Channel ch;
    ch.topic = topic;
    // Falls back to ref when the client sent no string join_ref.
    ch.joinRef = joinRef.isString() ? joinRef.toString() : ref.toString();
    ch.caller = caller;
    ch.broadcastSelf = config.value("broadcast").toObject().value("self").toBool();
    ch.broadcastAck = config.value("broadcast").toObject().value("ack").toBool();
    if (caller.role == QLatin1String("authenticated"))
        ch.presenceKey = caller.userId;
    if (config.value("private").toBool() && caller.role != QLatin1String("authenticated")) {
        replyError(c, topic, ref, joinRef, QStringLiteral("Unauthorized: private channels need a signed-in user"));
        return;
    }
    QJsonArray accepted;
    for (const QJsonValue& v : config.value("postgres_changes").toArray()) {
        const QJsonObject o = v.toObject();
        Subscription s;
        // Event defaults to "*" and schema to "public". Only public tables known to the catalogue
        // and the four event names pass, and one bad entry rejects the whole join.
        s.event = o.value("event").toString(QStringLiteral("*"));
        s.table = o.value("table").toString();
        s.filter = o.value("filter").toString();
        const QString schema = o.value("schema").toString(QStringLiteral("public"));
        if (schema != QLatin1String("public") || !g_.catalogue().table(s.table)
            || !QStringList {"*", "INSERT", "UPDATE", "DELETE"}.contains(s.event)) {
            replyError(c, topic, ref, joinRef,
                QStringLiteral("Unable to subscribe to changes with given parameters: %1").arg(s.table));
            return;
        }
        if (!s.filter.isEmpty()) {
            // Filters read "column=op.value": "group_id=eq.7" gives column group_id, op eq, values
            // ["7"]. Without '=' or '.', op stays empty and the check below rejects it.
            const int eq = s.filter.indexOf(QLatin1Char('='));
            const int dot = s.filter.indexOf(QLatin1Char('.'), eq + 1);
            s.filterColumn = s.filter.left(eq);
            s.filterOp = eq < 0 || dot < 0 ? QString() : s.filter.mid(eq + 1, dot - eq - 1);
            QString value = dot < 0 ? QString() : s.filter.mid(dot + 1);
            if (s.filterOp == QLatin1String("in")) {
                // Strips the surrounding parentheses: "in.(1,2)" gives "(1,2)", then "1,2", then
                // ["1","2"].
                value = value.mid(1, value.size() - 2);
                s.filterValues = value.split(QLatin1Char(','));
            } else {
                s.filterValues = {value};
            }
            if (!g_.catalogue().table(s.table)->column(s.filterColumn)
                || !QStringList {"eq", "neq", "lt", "lte", "gt", "gte", "in"}.contains(s.filterOp)) {
                replyError(c, topic, ref, joinRef, QStringLiteral("Invalid filter: %1").arg(s.filter));
                return;
            }
        }
        // Ids come from one counter across all sockets; they are echoed back and listed in each
        // change so the client can match subscriptions.
        s.id = nextSubId_++;
        ch.subs << s;
        QJsonObject echo {{"id", s.id}, {"event", s.event}, {"schema", "public"}, {"table", s.table}};
        if (!s.filter.isEmpty())
            echo.insert("filter", s.filter);
        accepted << echo;
    }
    // A rejoin replaces the earlier channel, withdrawing its tracked presence first.
    if (c->channels.contains(topic))
        leave(c, topic);
    c->channels.insert(topic, ch);
    replyOk(c, topic, ref, joinRef, QJsonObject {{"postgres_changes", accepted}});
    if (!accepted.isEmpty())
        send(c, topic, QStringLiteral("system"),
            QJsonObject {{"channel", name}, {"extension", "postgres_changes"}, {"message", "Subscribed to PostgreSQL"},
                {"status", "ok"}},
            QJsonValue(), ch.joinRef);
    // Only signed-in roles receive the current presence; others get an empty state.
    send(c, topic, QStringLiteral("presence_state"), seesPresence(caller) ? presenceState(topic) : QJsonObject(),
        QJsonValue(), ch.joinRef);
}

void Realtime::leave(Client* c, const QString& topic)
{
    auto it = c->channels.find(topic);
    if (it == c->channels.end())
        return;
    // Copied before erasing, since presenceDiff needs its key and meta.
    const Channel ch = *it;
    c->channels.erase(it);
    if (ch.tracked)
        presenceDiff(topic, {}, QJsonObject {{ch.presenceKey, QJsonObject {{"metas", QJsonArray {ch.presenceMeta}}}}});
}

QJsonObject Realtime::presenceState(const QString& topic) const
{
    QHash<QString, QJsonArray> metas;
    // Channels sharing one key, such as a user on several sockets, gather into one metas array.
    for (const Client* c : clients_) {
        auto it = c->channels.constFind(topic);
        if (it != c->channels.cend() && it->tracked)
            metas[it->presenceKey].append(it->presenceMeta);
    }
    QJsonObject state;
    for (auto it = metas.cbegin(); it != metas.cend(); ++it)
        state.insert(it.key(), QJsonObject {{"metas", it.value()}});
    return state;
}

void Realtime::presenceDiff(const QString& topic, const QJsonObject& joins, const QJsonObject& leaves)
{
    const QJsonObject diff {{"joins", joins}, {"leaves", leaves}};
    QHash<QString, bool> rights;
    for (Client* c : std::as_const(clients_)) {
        auto it = c->channels.constFind(topic);
        // A receiver must see presence, hold an unexpired token and still pass mayUse, checked
        // against one cache per diff.
        if (it != c->channels.cend() && seesPresence(it->caller) && !expired(it->caller)
            && mayUse(it->caller, topic, rights))
            send(c, topic, QStringLiteral("presence_diff"), diff, QJsonValue(), it->joinRef);
    }
}

void Realtime::drainNotifications()
{
    if (!notifier_)
        return;
    // PQconsumeInput reads what has arrived on the socket; a failure or a bad status means the
    // listener is gone, and reconnection starts.
    if (!listen_.raw() || !PQconsumeInput(listen_.raw()) || PQstatus(listen_.raw()) != CONNECTION_OK) {
        listenerLost();
        return;
    }
    // Notifications carry nothing used here; they are freed only to empty the queue, and the table
    // is read instead.
    while (PGnotify* n = PQnotifies(listen_.raw()))
        PQfreemem(n);
    // Ids are taken at insert time but become visible at commit, so a concurrent writer can
    // commit a smaller id after a larger one: the recent window is read again and seen ids skipped.
    const qint64 from = qMax<qint64>(0, lastChange_ - reorderWindow);
    // With lastChange_ at 500, ids from 437 up are read, at most 1000 in id order.
    const PgResult r = listen_.exec("SELECT id, tbl, op, rec::text, old::text, "
                                    "to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
                                    "FROM private.changes WHERE id > $1 ORDER BY id LIMIT 1000",
        {QByteArray::number(from)});
    if (!r.ok) {
        if (!listen_.isOpen())
            listenerLost();
        return;
    }
    qsizetype fresh = 0;
    for (const auto& row : r.rows) {
        const qint64 id = row[0]->toLongLong();
        // An id at or below lastChange_ is skipped if it predates startup or was already seen; an
        // unseen smaller id committed late and is delivered now.
        if (id <= lastChange_ && (id <= startChange_ || seen_.contains(id)))
            continue;
        ++fresh;
        seen_.insert(id);
        lastChange_ = qMax(lastChange_, id);
        const QString tbl = QString::fromUtf8(*row[1]);
        const QString op = QString::fromUtf8(*row[2]);
        // A NULL column gives an empty object; these parsed rows serve only to spot changes that
        // revoke access.
        const QJsonObject rec = row[3] ? QJsonDocument::fromJson(*row[3]).object() : QJsonObject();
        const QJsonObject old = row[4] ? QJsonDocument::fromJson(*row[4]).object() : QJsonObject();
        // Removal from a group, a lock and a signed-out session end the channels they covered.
        if ((tbl == QLatin1String("group_members") || tbl == QLatin1String("auth.sessions"))
            && op == QLatin1String("DELETE"))
            recheckUser(old.value("user_id").toString());
        else if (tbl == QLatin1String("profiles") && op == QLatin1String("UPDATE")
            && rec.value("status").toString() != QLatin1String("active"))
            recheckUser(rec.value("id").toString());
        dispatch(id, QString::fromUtf8(*row[1]), QString::fromUtf8(*row[2]),
            row[3] ? QJsonDocument::fromJson(*row[3]).object() : QJsonObject(),
            row[4] ? QJsonDocument::fromJson(*row[4]).object() : QJsonObject(), QString::fromUtf8(*row[5]));
    }
    // Keeps seen_ to the window: with lastChange_ at 500, ids up to 436 are dropped, and the next
    // read no longer returns them.
    for (auto it = seen_.begin(); it != seen_.end();)
        it = *it <= lastChange_ - reorderWindow ? seen_.erase(it) : std::next(it);
    // A full batch with something new means more may wait. The next drain is queued on the event
    // loop so other events run between batches, and fresh > 0 stops endless requeueing over rows
    // already seen.
    if (r.rows.size() == 1000 && fresh > 0)
        QTimer::singleShot(0, this, [this] { drainNotifications(); });
}

// Service_role sees every row, other non-authenticated roles and expired tokens see none, and an
// authenticated session asks private.can_see while acting as the caller.
bool Realtime::visible(const Caller& caller, const QString& table, const QJsonObject& row, QHash<QString, bool>& cache)
{
    if (caller.role == QLatin1String("service_role"))
        return true;
    if (caller.role != QLatin1String("authenticated"))
        return false;
    if (expired(caller))
        return false;
    // Two sessions of one user may differ: one of them may have signed out.
    const QString key = caller.userId + QLatin1Char('/') + caller.sessionId;
    // Keyed by session only, not by row, so a cache is valid for a single row; dispatch makes new
    // ones for each change.
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    bool ok = false;
    {
        PgTransaction tx(g_.db());
        QString err;
        if (g_.actAs(caller, &err)) {
            const PgResult r = g_.db().exec("SELECT private.can_see($1, $2::jsonb)",
                {table.toUtf8(), QJsonDocument(row).toJson(QJsonDocument::Compact)});
            // An error or NULL counts as not visible.
            ok = r.ok && r.scalar() == QByteArray("t");
        }
    }
    cache.insert(key, ok);
    return ok;
}

void Realtime::dispatch(qint64, const QString& table, const QString& type, const QJsonObject& rec,
    const QJsonObject& old, const QString& at)
{
    const TableInfo* info = g_.catalogue().table(table);
    if (!info)
        return;
    // DELETE is matched against the old row, every other event against the new one.
    const QJsonObject& subject = type == QLatin1String("DELETE") ? old : rec;
    // Kept apart from cache because the old row and the new row can differ in who may see them.
    QHash<QString, bool> oldCache;
    // An update is news to whoever the old row or the new one concerns: a user taken off a row
    // hears of it once.
    const bool update = type == QLatin1String("UPDATE");
    // The column list is built once per change and shared by every message.
    QJsonArray columns;
    for (const ColumnInfo& col : info->columns)
        columns.append(QJsonObject {{"name", col.name}, {"type", col.type}});
    QHash<QString, bool> cache;
    for (Client* c : std::as_const(clients_)) {
        for (const Channel& ch : std::as_const(c->channels)) {
            QJsonArray ids;
            for (const Subscription& s : ch.subs) {
                if (s.table != table || (s.event != QLatin1String("*") && s.event != type))
                    continue;
                if (!s.filterColumn.isEmpty()) {
                    const QJsonValue v = subject.value(s.filterColumn);
                    // The row value becomes text: numbers with 17 significant digits, booleans as
                    // true or false. Null or absent values match no filter.
                    const QString actual = v.isString() ? v.toString()
                        : v.isBool()   ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                        : v.isDouble() ? QString::number(v.toDouble(), 'g', 17)
                                       : QString();
                    if (v.isNull() || v.isUndefined())
                        continue;
                    // Numeric comparison when the row value is a JSON number, textual otherwise;
                    // with 10 and "lt.9" numbers give no match, where text would say "10" < "9".
                    // in needs an exact text match.
                    const QString& want = s.filterValues.value(0);
                    bool match = false;
                    const bool numeric = v.isDouble();
                    const auto cmp = [&](const QString& a, const QString& b) {
                        return numeric ? (a.toDouble() < b.toDouble() ? -1
                                       : a.toDouble() > b.toDouble()  ? 1
                                                                      : 0)
                                       : QString::compare(a, b);
                    };
                    if (s.filterOp == QLatin1String("eq"))
                        match = cmp(actual, want) == 0;
                    else if (s.filterOp == QLatin1String("neq"))
                        match = cmp(actual, want) != 0;
                    else if (s.filterOp == QLatin1String("lt"))
                        match = cmp(actual, want) < 0;
                    else if (s.filterOp == QLatin1String("lte"))
                        match = cmp(actual, want) <= 0;
                    else if (s.filterOp == QLatin1String("gt"))
                        match = cmp(actual, want) > 0;
                    else if (s.filterOp == QLatin1String("gte"))
                        match = cmp(actual, want) >= 0;
                    else if (s.filterOp == QLatin1String("in"))
                        match = s.filterValues.contains(actual);
                    if (!match)
                        continue;
                }
                ids.append(s.id);
            }
            // One message per channel and change lists every matching subscription id. It is sent
            // only if the caller sees the new row or, for an update, the old one.
            if (ids.isEmpty()
                || !(visible(ch.caller, table, subject, cache)
                    || (update && !old.isEmpty() && visible(ch.caller, table, old, oldCache))))
                continue;
            // DELETE sends an empty new and a null record, INSERT a null old_record; eventType and
            // type both carry the operation.
            const QJsonObject data {{"schema", "public"}, {"table", table}, {"commit_timestamp", at},
                {"eventType", type}, {"type", type}, {"new", type == QLatin1String("DELETE") ? QJsonObject() : rec},
                {"old", old}, {"record", type == QLatin1String("DELETE") ? QJsonValue() : QJsonValue(rec)},
                {"old_record", type == QLatin1String("INSERT") ? QJsonValue() : QJsonValue(old)}, {"columns", columns},
                {"errors", QJsonValue()}};
            send(c, ch.topic, QStringLiteral("postgres_changes"), QJsonObject {{"ids", ids}, {"data", data}},
                QJsonValue(), ch.joinRef);
        }
    }
}

} // namespace tl::backend
