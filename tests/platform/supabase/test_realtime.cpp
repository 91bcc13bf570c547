// The realtime client over a real WebSocket against a Phoenix-protocol endpoint on loopback.

#include "platform/supabase/supabase_client.h"
#include "support/coro_wait.h"
#include "support/fake_realtime.h"
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tl::supabase;
using tl::test::FakeRealtime;
using tl::test::ScriptedServer;

namespace {

// Records every status callback in order; the error is appended even when empty, so errors[i]
// always belongs to statuses[i]. The lambda captures this, so the log has to outlive the channel
// it was given to.
struct StatusLog {
    QList<SubscribeStatus> statuses;
    QStringList errors;
    StatusCallback callback()
    {
        return [this](SubscribeStatus status, const QString& error) {
            statuses.append(status);
            errors.append(error);
        };
    }
};

} // namespace

// init and cleanup give every slot a fresh loopback server and a fresh fake endpoint, so joins,
// heartbeats and counters never leak between slots.
class RealtimeTest : public QObject {
    Q_OBJECT

private:
    // Owns the listening socket and records each WebSocket URL that connected.
    std::unique_ptr<ScriptedServer> server;
    // Built on *server; it answers joins, heartbeats and acks and records what it receives,
    // steered by flags such as replyJoins and joinReply.
    std::unique_ptr<FakeRealtime> fake;

    // Backoff functions left unset get a flat 50 ms for every attempt, so reconnects and rejoins
    // finish well within QTRY's timeout; functions the caller passes are kept. The anon key "anon"
    // shows up as the apikey query item and as the join token.
    std::unique_ptr<SupabaseClient> makeClient(RealtimeOptions realtime = {})
    {
        if (!realtime.reconnectAfterMs)
            realtime.reconnectAfterMs = [](int) { return 50; };
        if (!realtime.rejoinAfterMs)
            realtime.rejoinAfterMs = [](int) { return 50; };
        ClientOptions options {.url = server->url(), .anonKey = "anon"};
        options.realtime = realtime;
        return std::make_unique<SupabaseClient>(options);
    }

private slots:
    void init()
    {
        server = std::make_unique<ScriptedServer>();
        // If the server cannot listen, init fails and the slot does not run.
        QVERIFY(server->listen());
        fake = std::make_unique<FakeRealtime>(*server);
    }

    void cleanup()
    {
        // fake is reset first because it was built on *server and must not outlive it.
        fake.reset();
        server.reset();
    }

    void joinsWithDatabaseChangesAndDispatchesThem()
    {
        auto client = makeClient();
        QList<PostgresChangePayload> inserts, deletes, reactions;
        StatusLog log;
        // The client prefixes the name with "realtime:", as the recorded join topic shows.
        auto channel = client->channel("messages:g-1:1700000000000:0");
        // onPostgresChanges returns the channel so calls chain; the three bindings are sent in the
        // join config in the order registered.
        channel
            ->onPostgresChanges({.event = "INSERT", .table = "messages", .filter = "group_id=eq.g-1"},
                [&](const PostgresChangePayload& p) { inserts.append(p); })
            .onPostgresChanges({.event = "DELETE", .table = "messages", .filter = "group_id=eq.g-1"},
                [&](const PostgresChangePayload& p) { deletes.append(p); })
            .onPostgresChanges({.event = "*", .table = "message_reactions", .filter = "group_id=eq.g-1"},
                [&](const PostgresChangePayload& p) { reactions.append(p); });
        channel->subscribe(log.callback());
        QTRY_COMPARE(log.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        QCOMPARE(channel->state(), RealtimeChannel::State::Joined);

        // Exactly one WebSocket was opened for the channel, on the realtime path with the key and
        // protocol version in the query.
        QCOMPARE(server->wsUrls().size(), 1);
        QCOMPARE(server->wsUrls().first().path(), QString("/realtime/v1/websocket"));
        QVERIFY(server->wsUrls().first().query().contains("apikey=anon"));
        QVERIFY(server->wsUrls().first().query().contains("vsn=1.0.0"));

        const auto join = fake->joins.first();
        QCOMPARE(join.topic, QString("realtime:messages:g-1:1700000000000:0"));
        // With no session the join's token is the anon key.
        QCOMPARE(join.accessToken, QString("anon"));
        const auto changes = join.config.value("postgres_changes").toArray();
        QCOMPARE(changes.size(), 3);
        // A binding that sets no schema is sent with "public".
        QCOMPARE(changes.at(0).toObject(),
            (QJsonObject {
                {"event", "INSERT"}, {"schema", "public"}, {"table", "messages"}, {"filter", "group_id=eq.g-1"}}));
        // Channels are joined as not private unless asked.
        QCOMPARE(join.config.value("private").toBool(), false);

        // The four pushes travel over one socket in order, so once the third has arrived the first
        // two have too. The "*" binding matches the UPDATE on reactions, while the UPDATE on
        // messages matches no binding and reaches no list.
        fake->pushChange(join.topic, "messages", "INSERT",
            QJsonObject {{"id", "m1"}, {"created_at", "2026-12-14T08:00:00.123456+00:00"}});
        fake->pushChange(join.topic, "messages", "DELETE", {}, QJsonObject {{"id", "m0"}});
        fake->pushChange(join.topic, "message_reactions", "UPDATE", QJsonObject {{"message_id", "m1"}});
        fake->pushChange(join.topic, "messages", "UPDATE", QJsonObject {{"id", "m1"}}); // nobody listens
        QTRY_COMPARE(reactions.size(), 1);
        QCOMPARE(inserts.size(), 1);
        // The timestamp text, with its microseconds, passes through unchanged.
        QCOMPARE(inserts.first().newRecord.value("created_at").toString(), QString("2026-12-14T08:00:00.123456+00:00"));
        QCOMPARE(inserts.first().eventType, QString("INSERT"));
        QCOMPARE(inserts.first().table, QString("messages"));
        QCOMPARE(deletes.size(), 1);
        // A DELETE carries only the old record, and that is where its id is read.
        QCOMPARE(deletes.first().oldRecord.value("id").toString(), QString("m0"));
        QCOMPARE(reactions.first().eventType, QString("UPDATE"));

        // Removing the last channel reports Closed at once, empties the client's list and
        // disconnects the socket, yet the server still receives exactly one phx_leave.
        client->removeChannel(channel);
        QCOMPARE(log.statuses.last(), SubscribeStatus::Closed);
        QVERIFY(client->getChannels().isEmpty());
        QVERIFY(!client->realtime().isConnected());
        QTRY_COMPARE(fake->receivedWithEvent("phx_leave").size(), 1);
    }

    void failedJoinsAndTimeouts()
    {
        // Rejoins are pushed out to 60 s so a failed channel does not retry during the slot and
        // each log keeps a single status.
        auto client = makeClient({.rejoinAfterMs = [](int) { return 60000; }});
        // An explicit error reply goes only to topics ending in "denied"; std::nullopt leaves the
        // fake's normal reply.
        fake->joinReply = [](const FakeRealtime::Join& join) -> std::optional<QJsonObject> {
            if (join.topic.endsWith("denied"))
                return QJsonObject {{"status", "error"}, {"response", QJsonObject {{"reason", "Unauthorized"}}}};
            return std::nullopt;
        };
        StatusLog denied;
        client->channel("denied")->subscribe(denied.callback());
        QTRY_COMPARE(denied.statuses, QList<SubscribeStatus> {SubscribeStatus::ChannelError});
        // The error text comes from the reply's response.reason.
        QCOMPARE(denied.errors.first(), QString("Unauthorized"));

        fake->replyJoins = false;
        StatusLog silent;
        // With joins unanswered, the second argument of subscribe is the timeout in ms; after 150
        // ms the status is TimedOut.
        client->channel("silent")->subscribe(silent.callback(), 150);
        QTRY_COMPARE(silent.statuses, QList<SubscribeStatus> {SubscribeStatus::TimedOut});

        // The server answers with bindings that differ from the ones asked for.
        fake->replyJoins = true;
        // An ok reply listing no postgres_changes, while one binding was asked for, still ends in
        // ChannelError; only the first status is checked.
        fake->joinReply = [](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            return QJsonObject {{"status", "ok"}, {"response", QJsonObject {{"postgres_changes", QJsonArray {}}}}};
        };
        StatusLog mismatch;
        auto channel = client->channel("mismatch");
        channel->onPostgresChanges({.event = "INSERT", .table = "messages"}, [](const PostgresChangePayload&) {});
        channel->subscribe(mismatch.callback());
        QTRY_VERIFY(!mismatch.statuses.isEmpty());
        QCOMPARE(mismatch.statuses.first(), SubscribeStatus::ChannelError);
    }

    void socketDroppedAndRestored()
    {
        auto client = makeClient();
        StatusLog log;
        QStringList seen;
        auto channel = client->channel("groups-preview:0");
        channel->onPostgresChanges({.event = "INSERT", .table = "messages"},
            [&](const PostgresChangePayload& p) { seen.append(p.newRecord.value("id").toString()); });
        channel->subscribe(log.callback());
        QTRY_COMPARE(log.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});

        // After the drop the channel reports ChannelError, the client reconnects after its 50 ms
        // backoff and the channel rejoins.
        server->dropSockets();
        QTRY_COMPARE(log.statuses,
            (QList<SubscribeStatus> {
                SubscribeStatus::Subscribed, SubscribeStatus::ChannelError, SubscribeStatus::Subscribed}));
        // Two URLs mean one reconnect; exactly one active join shows the rejoin did not leave a
        // duplicate subscription.
        QCOMPARE(server->wsUrls().size(), 2);
        QCOMPARE(fake->activeJoins("realtime:groups-preview:0").size(), 1);
        QVERIFY(client->getChannels().contains(channel));

        // A change pushed after the rejoin still reaches the binding registered before the drop.
        fake->pushChange("realtime:groups-preview:0", "messages", "INSERT", QJsonObject {{"id", "after"}});
        QTRY_COMPARE(seen, QStringList {"after"});
    }

    void socketDroppedWhileJoining()
    {
        auto client = makeClient();
        fake->replyJoins = false;
        StatusLog log;
        auto channel = client->channel("messages:g-2:5:0");
        channel->subscribe(log.callback());
        // The join reached the server but got no reply before the socket goes down.
        QTRY_COMPARE(fake->joins.size(), 1);
        server->dropSockets();
        fake->replyJoins = true;
        // The pending join ends in ChannelError and, once replies are back on, a single rejoin
        // succeeds.
        QTRY_COMPARE(
            log.statuses, (QList<SubscribeStatus> {SubscribeStatus::ChannelError, SubscribeStatus::Subscribed}));
        QCOMPARE(fake->activeJoins(channel->topic()).size(), 1);
    }

    void heartbeatTimeoutReconnects()
    {
        // A 100 ms heartbeat makes the timeout quick to reach.
        auto client = makeClient({.heartbeatIntervalMs = 100});
        StatusLog log;
        client->channel("in-app-notify:0")->subscribe(log.callback());
        QTRY_COMPARE(log.statuses.size(), 1);
        // Two answered heartbeats on a single URL show that a replied heartbeat keeps the
        // connection.
        QTRY_VERIFY(fake->heartbeats >= 2); // answered heartbeats keep the socket
        QCOMPARE(server->wsUrls().size(), 1);

        fake->replyHeartbeats = false;
        // With heartbeats unanswered the client drops the socket and connects again; up to 15 s is
        // allowed for this.
        QTRY_VERIFY_WITH_TIMEOUT(server->wsUrls().size() >= 2, 15000);
        fake->replyHeartbeats = true;
        // Replies are turned back on so the rejoin can succeed; only the first three statuses are
        // checked, as later cycles may add more.
        QTRY_COMPARE(log.statuses.mid(0, 3),
            (QList<SubscribeStatus> {
                SubscribeStatus::Subscribed, SubscribeStatus::ChannelError, SubscribeStatus::Subscribed}));
    }

    void serverErrorAndCloseOfAChannel()
    {
        auto client = makeClient();
        StatusLog log;
        auto channel = client->channel("chat-tags:u:0");
        channel->subscribe(log.callback());
        QTRY_COMPARE(log.statuses.size(), 1);
        const auto topic = channel->topic();

        // A server phx_error marks the channel errored, and it rejoins on its own after the 50 ms
        // backoff.
        fake->pushEvent(topic, "phx_error");
        QTRY_COMPARE(log.statuses,
            (QList<SubscribeStatus> {
                SubscribeStatus::Subscribed, SubscribeStatus::ChannelError, SubscribeStatus::Subscribed}));
        // A server phx_close ends the channel for good: Closed is reported and the client drops it
        // from its list.
        fake->pushEvent(topic, "phx_close");
        QTRY_COMPARE(log.statuses.last(), SubscribeStatus::Closed);
        QVERIFY(!client->getChannels().contains(channel));
    }

    // "join sent" lets the slow join reach the server unanswered; "join still buffered" subscribes
    // both channels before the socket has opened.
    void leavingAChannelThatIsStillJoining_data()
    {
        QTest::addColumn<bool>("socketOpen");
        QTest::newRow("join sent") << true;
        QTest::newRow("join still buffered") << false;
    }

    void leavingAChannelThatIsStillJoining()
    {
        QFETCH(bool, socketOpen);
        auto client = makeClient();
        StatusLog keepLog;
        auto keep = client->channel("keep");
        keep->subscribe(keepLog.callback());
        // Once keep has joined, later joins are left unanswered so slow stays in its joining
        // state.
        if (socketOpen) {
            QTRY_COMPARE(keepLog.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
            fake->replyJoins = false;
        }
        StatusLog log;
        auto slow = client->channel("slow");
        slow->subscribe(log.callback());
        if (socketOpen)
            QTRY_COMPARE(fake->joins.size(), 2);
        // Removing slow while it joins must report only Closed, even when a join reply arrives
        // after replies are turned back on.
        client->realtime().removeChannel(slow);
        fake->replyJoins = true;
        QTRY_COMPARE(log.statuses, QList<SubscribeStatus> {SubscribeStatus::Closed});
        QTRY_COMPARE(keepLog.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        // The server was told: it holds no subscription of the left channel.
        QTRY_COMPARE(fake->receivedWithEvent("phx_leave").size(), 1);
        QCOMPARE(fake->receivedWithEvent("phx_leave").first().value("topic").toString(), QString("realtime:slow"));
        QVERIFY(fake->activeJoins("realtime:slow").isEmpty());
        QCOMPARE(client->getChannels(), QList<std::shared_ptr<RealtimeChannel>> {keep});
    }

    void aChannelBeingLeftHandsOnNothing()
    {
        auto client = makeClient();
        StatusLog keepLog;
        // keep stays registered, so removing the other channel does not leave the client without
        // channels.
        auto keep = client->channel("keep");
        keep->subscribe(keepLog.callback());
        int heard = 0;
        StatusLog log;
        auto channel = client->channel("read-sync:u");
        channel->onBroadcast("read_synced", [&heard](const QJsonObject&) { ++heard; });
        channel->subscribe(log.callback());
        QTRY_COMPARE(log.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        fake->pushBroadcast("realtime:read-sync:u", "read_synced", QJsonObject {{"group_id", "g"}});
        QTRY_COMPARE(heard, 1);

        // The server sends one more before it reads the leave.
        client->realtime().removeChannel(channel);
        fake->pushBroadcast("realtime:read-sync:u", "read_synced", QJsonObject {{"group_id", "g"}});
        QTRY_COMPARE(log.statuses.last(), SubscribeStatus::Closed);
        QCOMPARE(heard, 1);
    }

    void broadcastWithAckAndSelf()
    {
        auto first = makeClient();
        auto second = makeClient();
        QList<QJsonObject> heardByFirst, heardBySecond;
        // ack makes sendBroadcast resolve once the server confirms; self false keeps the sender
        // from hearing its own broadcast.
        auto a = first->channel("read-sync:u-1", {.broadcast = {.ack = true, .self = false}});
        a->onBroadcast("read_synced", [&](const QJsonObject& m) { heardByFirst.append(m); });
        auto b = second->channel("read-sync:u-1");
        b->onBroadcast("read_synced", [&](const QJsonObject& m) { heardBySecond.append(m); });
        StatusLog la, lb;
        a->subscribe(la.callback());
        b->subscribe(lb.callback());
        QTRY_COMPARE(la.statuses.size(), 1);
        QTRY_COMPARE(lb.statuses.size(), 1);

        QCOMPARE(tl::test::wait(a->sendBroadcast("read_synced", QJsonObject {{"group_id", "g-1"}})), SendResult::Ok);
        QTRY_COMPARE(heardBySecond.size(), 1);
        // The callback receives the whole broadcast envelope, so the sent object sits under
        // "payload" beside "event".
        QCOMPARE(heardBySecond.first().value("payload").toObject().value("group_id").toString(), QString("g-1"));
        QCOMPARE(heardBySecond.first().value("event").toString(), QString("read_synced"));
        // The 30 ms pause gives an echo to the sender time to arrive before its absence is
        // checked.
        QTest::qWait(30);
        QVERIFY(heardByFirst.isEmpty());

        // Several acknowledged sends in flight at once each get their own answer.
        auto several = [](RealtimeChannel* channel) -> QCoro::Task<QList<SendResult>> {
            auto one = channel->sendBroadcast("read_synced", QJsonObject {{"group_id", "g-2"}});
            auto two = channel->sendBroadcast("read_synced", QJsonObject {{"group_id", "g-3"}});
            auto three = channel->track(QJsonObject {{"user_id", "u-1"}});
            QList<SendResult> results;
            results.append(co_await one);
            results.append(co_await two);
            results.append(co_await three);
            co_return results;
        };
        QCOMPARE(
            tl::test::wait(several(a.get())), (QList<SendResult> {SendResult::Ok, SendResult::Ok, SendResult::Ok}));
        // Three in all: the earlier broadcast plus the two new ones; track is not a broadcast and
        // adds nothing here.
        QTRY_COMPARE(heardBySecond.size(), 3);

        // No answer from the server: the acknowledged send times out.
        auto quiet = makeClient({.timeoutMs = 150});
        auto c = quiet->channel("quiet", {.broadcast = {.ack = true}});
        StatusLog lc;
        c->subscribe(lc.callback());
        QTRY_COMPARE(lc.statuses.size(), 1);
        // Setting ack to false in the fake's record of this join, while the client still asked for
        // acks, leaves the send unanswered, so it ends TimedOut.
        fake->joins.last().config.insert("broadcast", QJsonObject {{"ack", false}});
        QCOMPARE(tl::test::wait(c->sendBroadcast("x", {})), SendResult::TimedOut);

        // A channel that was never subscribed reports Error.
        auto unjoined = first->channel("never-joined");
        QCOMPARE(tl::test::wait(unjoined->sendBroadcast("x", {})), SendResult::Error);
    }

    void presenceSync()
    {
        auto first = makeClient();
        auto second = makeClient();
        auto a = first->channel("online-users", {.presence = {.key = "u-1"}});
        auto b = second->channel("online-users", {.presence = {.key = "u-2"}});
        int syncsA = 0;
        a->onPresenceSync([&] { ++syncsA; });
        b->onPresenceSync([] {});
        StatusLog la, lb;
        a->subscribe(la.callback());
        b->subscribe(lb.callback());
        QTRY_COMPARE(la.statuses.size(), 1);
        QTRY_COMPARE(lb.statuses.size(), 1);
        // The presence key from the channel options is sent in the join config.
        QCOMPARE(fake->joins.first().config.value("presence").toObject().value("key").toString(), QString("u-1"));

        // A diff before the state of this join waits for the state.
        fake->pushPresenceDiff("realtime:online-users",
            QJsonObject {
                {"u-9", QJsonObject {{"metas", QJsonArray {QJsonObject {{"phx_ref", "r9"}, {"user_id", "u-9"}}}}}}},
            {});
        fake->pushPresenceState("realtime:online-users", QJsonObject {});
        QTRY_COMPARE(syncsA, 1);
        QCOMPARE(a->presenceState().keys(), QStringList {"u-9"});

        QCOMPARE(
            tl::test::wait(a->track(QJsonObject {{"user_id", "u-1"}, {"device_id", "d"}, {"platform", "windows"}})),
            SendResult::Ok);
        QCOMPARE(tl::test::wait(b->track(QJsonObject {{"user_id", "u-2"}, {"platform", "windows"}})), SendResult::Ok);
        // Both tracked users and the earlier u-9 show up in a's state.
        QTRY_COMPARE(a->presenceState().keys(), (QStringList {"u-1", "u-2", "u-9"}));
        const auto mine = a->presenceState().value("u-1").first();
        QCOMPARE(mine.value("device_id").toString(), QString("d"));
        // Each stored meta has presence_ref in place of the wire's phx_ref.
        QVERIFY(mine.contains("presence_ref"));
        QVERIFY(!mine.contains("phx_ref"));

        // A leave diff names the entry by that ref, so only u-9's entry is removed.
        const auto leaveRef = a->presenceState().value("u-9").first().value("presence_ref");
        fake->pushPresenceDiff("realtime:online-users", {},
            QJsonObject {{"u-9", QJsonObject {{"metas", QJsonArray {QJsonObject {{"phx_ref", leaveRef}}}}}}});
        QTRY_COMPARE(a->presenceState().keys(), (QStringList {"u-1", "u-2"}));
        // untrack is sent as a "presence" event whose payload event is "untrack".
        QCOMPARE(tl::test::wait(a->untrack()), SendResult::Ok);
        QCOMPARE(fake->receivedWithEvent("presence").last().value("payload").toObject().value("event").toString(),
            QString("untrack"));
    }

    void accessTokenReachesJoinedChannels()
    {
        auto client = makeClient();
        StatusLog log;
        auto channel = client->channel("system-notifs-u:0");
        channel->subscribe(log.callback());
        QTRY_COMPARE(log.statuses.size(), 1);
        // A new token on a joined channel is pushed to the server once as an access_token message;
        // the fake's record of the join then shows it.
        client->realtime().setAuth("jwt-2");
        QTRY_COMPARE(fake->receivedWithEvent("access_token").size(), 1);
        QCOMPARE(fake->joins.last().accessToken, QString("jwt-2"));
        // A later join carries it too.
        auto other = client->channel("other");
        other->subscribe();
        QTRY_COMPARE(fake->joins.size(), 2);
        QCOMPARE(fake->joins.last().accessToken, QString("jwt-2"));
        QTest::qWait(50);
        QCOMPARE(fake->receivedWithEvent("access_token").size(), 1);

        // A token refreshed while a join is under way follows the channel once it has joined.
        fake->joinReply = [&client](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            client->realtime().setAuth("jwt-3");
            return std::nullopt;
        };
        StatusLog late;
        auto third = client->channel("third");
        third->subscribe(late.callback());
        QTRY_COMPARE(late.statuses, QList<SubscribeStatus> {SubscribeStatus::Subscribed});
        QCOMPARE(fake->joins.last().topic, QString("realtime:third"));
        QTRY_COMPARE(fake->joins.last().accessToken, QString("jwt-3"));
    }
};

// Runs every private slot, with init and cleanup around each, without a GUI application.
QTEST_GUILESS_MAIN(RealtimeTest)
#include "test_realtime.moc"
