/*
 * A fake Phoenix-style realtime server for tests, hooked onto a ScriptedServer's websocket
 * messages. onMessage logs every incoming frame in received and keeps a joins list of socket,
 * topic, config, ids and left flag. It answers heartbeats, joins and leaves, and relays client
 * broadcasts and presence tracks. The replyHeartbeats and replyJoins flags and the joinReply hook
 * shape those answers. Tests use the push methods to send changes, broadcasts, presence and raw
 * events to every join that activeJoins still counts as live.
 */
#include "support/fake_realtime.h"

namespace tl::test {

FakeRealtime::FakeRealtime(ScriptedServer& server)
    : server_(server)
{
    // The lambda captures this, so this object must outlive any message the server can still
    // deliver.
    server_.onWsMessage([this](QWebSocket* socket, const QJsonObject& message) { onMessage(socket, message); });
}

QList<QJsonObject> FakeRealtime::receivedWithEvent(const QString& event) const
{
    QList<QJsonObject> out;
    for (const auto& message : received) {
        // A message with no event field yields an empty string, so it matches only an empty query.
        if (message.value(QLatin1String("event")).toString() == event)
            out.append(message);
    }
    return out;
}

QList<FakeRealtime::Join> FakeRealtime::activeJoins(const QString& topic) const
{
    QList<Join> out;
    for (const auto& join : joins) {
        // Live means: not left, a socket pointer present, and that socket still connected. Copies
        // are returned, so callers can keep iterating while joins changes.
        if (join.topic == topic && !join.left && join.socket && join.socket->state() == QAbstractSocket::ConnectedState)
            out.append(join);
    }
    return out;
}

void FakeRealtime::reply(
    QWebSocket* socket, const QJsonObject& message, const QString& status, const QJsonObject& response)
{
    // Topic, ref and join_ref are echoed from the request so the client can match the reply to its
    // pending push.
    ScriptedServer::sendWs(socket,
        QJsonObject {{QStringLiteral("topic"), message.value(QLatin1String("topic"))},
            {QStringLiteral("event"), QStringLiteral("phx_reply")},
            {QStringLiteral("payload"),
                QJsonObject {{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
            {QStringLiteral("ref"), message.value(QLatin1String("ref"))},
            {QStringLiteral("join_ref"), message.value(QLatin1String("join_ref"))}});
}

void FakeRealtime::sendTo(const Join& join, const QString& event, const QJsonObject& payload)
{
    // A join without a socket is skipped silently. Server-initiated pushes carry a null ref, and
    // join_ref ties them to the join.
    if (!join.socket)
        return;
    ScriptedServer::sendWs(join.socket,
        QJsonObject {{QStringLiteral("topic"), join.topic}, {QStringLiteral("event"), event},
            {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), QJsonValue::Null},
            {QStringLiteral("join_ref"), join.joinRef}});
}

void FakeRealtime::onMessage(QWebSocket* socket, const QJsonObject& message)
{
    // Every frame is logged before dispatch, heartbeats and unknown events included.
    received.append(message);
    const auto topic = message.value(QLatin1String("topic")).toString();
    const auto event = message.value(QLatin1String("event")).toString();
    const auto payload = message.value(QLatin1String("payload")).toObject();

    // Heartbeats are counted even when replies are off, so a test can mimic an unresponsive server
    // and still see the pings.
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        ++heartbeats;
        if (replyHeartbeats)
            reply(socket, message, QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        Join join;
        join.socket = socket;
        join.topic = topic;
        join.joinRef = message.value(QLatin1String("join_ref")).toString();
        join.config = payload.value(QLatin1String("config")).toObject();
        join.accessToken = payload.value(QLatin1String("access_token")).toString();
        QJsonArray changes;
        // Each postgres_changes entry gets a fresh id from a counter shared by all joins. If the
        // counter is at 10, two joins with two entries each get 10, 11 and then 12, 13. The ids
        // sit in join.ids at the same index as their config entry, and pushChange relies on that.
        for (const auto& value : join.config.value(QLatin1String("postgres_changes")).toArray()) {
            QJsonObject change = value.toObject();
            const qint64 id = nextId_++;
            join.ids.append(id);
            change.insert(QStringLiteral("id"), id);
            changes.append(change);
        }
        // A second join of the same topic on the same socket replaces the first.
        for (auto& other : joins) {
            if (other.socket == socket && other.topic == topic)
                other.left = true;
        }
        // Appending after the marking loop keeps the new join from being marked left itself.
        joins.append(join);
        // With replies off, the join is still recorded and not left, so pushes reach it even
        // though the client never got an answer.
        if (!replyJoins)
            return;
        if (joinReply) {
            // An empty answer from the hook falls through to the default reply. A non-ok status
            // marks the new join left, so pushes skip it, and joined is emitted only for ok.
            if (const auto answer = joinReply(join)) {
                reply(socket, message, answer->value(QLatin1String("status")).toString(),
                    answer->value(QLatin1String("response")).toObject());
                if (answer->value(QLatin1String("status")).toString() != QLatin1String("ok"))
                    joins.last().left = true;
                else
                    emit joined(topic);
                return;
            }
        }
        // The default reply returns the requested postgres_changes with their assigned ids.
        reply(socket, message, QStringLiteral("ok"), QJsonObject {{QStringLiteral("postgres_changes"), changes}});
        emit joined(topic);
        return;
    }
    // Every matching join is marked, even ones already replaced, and the reply is ok even if
    // nothing matched.
    if (event == QLatin1String("phx_leave")) {
        for (auto& join : joins) {
            if (join.socket == socket && join.topic == topic)
                join.left = true;
        }
        reply(socket, message, QStringLiteral("ok"), {});
        return;
    }
    // Only joins that are not left take the new token. No reply is sent.
    if (event == QLatin1String("access_token")) {
        for (auto& join : joins) {
            if (join.socket == socket && join.topic == topic && !join.left)
                join.accessToken = payload.value(QLatin1String("access_token")).toString();
        }
        return;
    }
    if (event == QLatin1String("broadcast")) {
        // The last matching join wins. The pointer stays valid because nothing in this branch
        // changes joins, since activeJoins works on a copy.
        const Join* sender = nullptr;
        for (const auto& join : joins) {
            if (join.socket == socket && join.topic == topic && !join.left)
                sender = &join;
        }
        if (!sender)
            return;
        const auto broadcast = sender->config.value(QLatin1String("broadcast")).toObject();
        // The ack goes out before the fan-out, so the sender sees its reply first.
        if (broadcast.value(QLatin1String("ack")).toBool())
            reply(socket, message, QStringLiteral("ok"), {});
        const bool self = broadcast.value(QLatin1String("self")).toBool();
        for (const auto& join : activeJoins(topic)) {
            // The sender's own socket is skipped unless its config sets broadcast.self. The client
            // payload is forwarded unchanged.
            if (join.socket != socket || self)
                sendTo(join, QStringLiteral("broadcast"), payload);
        }
        return;
    }
    if (event == QLatin1String("presence")) {
        const Join* sender = nullptr;
        for (const auto& join : joins) {
            if (join.socket == socket && join.topic == topic && !join.left)
                sender = &join;
        }
        if (!sender)
            return;
        reply(socket, message, QStringLiteral("ok"), {});
        // A missing presence key gives an empty-string key in the diff.
        const auto key
            = sender->config.value(QLatin1String("presence")).toObject().value(QLatin1String("key")).toString();
        // Refs are consecutive: with the counter at 5, this push gets ref-5 and the next one
        // ref-6.
        const QString ref = QStringLiteral("ref-%1").arg(nextPresenceRef_++);
        QJsonObject meta = payload.value(QLatin1String("payload")).toObject();
        meta.insert(QStringLiteral("phx_ref"), ref);
        const QJsonObject entry {{key, QJsonObject {{QStringLiteral("metas"), QJsonArray {meta}}}}};
        // Every presence event gets an ok, but only track produces a diff, and it goes to all live
        // joins of the topic, the sender included.
        if (payload.value(QLatin1String("event")).toString() == QLatin1String("track"))
            pushPresenceDiff(topic, entry, {});
        return;
    }
}

void FakeRealtime::pushChange(const QString& topic, const QString& table, const QString& type,
    const QJsonObject& record, const QJsonObject& oldRecord)
{
    for (const auto& join : activeJoins(topic)) {
        QJsonArray ids;
        const auto changes = join.config.value(QLatin1String("postgres_changes")).toArray();
        // Config entries and ids are walked in parallel, bounded by the shorter list. With entries
        // {table a, event *} and {table b, event INSERT} holding ids 7 and 8, table b INSERT
        // yields [8], while table a UPDATE yields [7].
        for (qsizetype i = 0; i < changes.size() && i < join.ids.size(); ++i) {
            const auto change = changes.at(i).toObject();
            const auto ev = change.value(QLatin1String("event")).toString();
            if (change.value(QLatin1String("table")).toString() == table && (ev == QLatin1String("*") || ev == type))
                ids.append(join.ids.at(i));
        }
        // A join with no matching subscription gets nothing at all.
        if (ids.isEmpty())
            continue;
        // Schema, timestamp, columns and errors are fixed. Only table, type and the two records
        // vary.
        const QJsonObject data {{QStringLiteral("schema"), QStringLiteral("public")}, {QStringLiteral("table"), table},
            {QStringLiteral("commit_timestamp"), QStringLiteral("2026-12-14T08:00:00.123456Z")},
            {QStringLiteral("type"), type}, {QStringLiteral("record"), record},
            {QStringLiteral("old_record"), oldRecord}, {QStringLiteral("columns"), QJsonArray {}},
            {QStringLiteral("errors"), QJsonValue::Null}};
        sendTo(join, QStringLiteral("postgres_changes"),
            QJsonObject {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}});
    }
}

void FakeRealtime::pushBroadcast(const QString& topic, const QString& event, const QJsonObject& payload)
{
    for (const auto& join : activeJoins(topic)) {
        // Unlike a relayed client broadcast, this wraps the payload in a type/event/payload
        // envelope.
        sendTo(join, QStringLiteral("broadcast"),
            QJsonObject {{QStringLiteral("type"), QStringLiteral("broadcast")}, {QStringLiteral("event"), event},
                {QStringLiteral("payload"), payload}});
    }
}

void FakeRealtime::pushPresenceState(const QString& topic, const QJsonObject& state)
{
    for (const auto& join : activeJoins(topic))
        sendTo(join, QStringLiteral("presence_state"), state);
}

void FakeRealtime::pushPresenceDiff(const QString& topic, const QJsonObject& joins, const QJsonObject& leaves)
{
    // The joins parameter shadows the member list of the same name, and activeJoins still reads
    // the member.
    for (const auto& join : activeJoins(topic)) {
        sendTo(join, QStringLiteral("presence_diff"),
            QJsonObject {{QStringLiteral("joins"), joins}, {QStringLiteral("leaves"), leaves}});
    }
}

void FakeRealtime::pushEvent(const QString& topic, const QString& event, const QJsonObject& payload)
{
    // Event and payload go out as given, with no envelope.
    for (const auto& join : activeJoins(topic))
        sendTo(join, event, payload);
}

} // namespace tl::test
