// The realtime channel guard with hand-driven timers and random source, over a real realtime
// client talking to a Phoenix-protocol endpoint on loopback.

#include "platform/supabase/supabase_client.h"
#include "src/core/services/realtime_guard.h"
#include "support/fake_realtime.h"
#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <chrono>

using namespace tl;
using namespace std::chrono_literals;
using tl::test::FakeRealtime;
using tl::test::ScriptedServer;

namespace {

// Timers that run only when the test says so.
struct ManualTimers {
    // One timer as the guard asked for it; alive turns false once the guard drops its handle, and
    // the entry still stays in all.
    struct Entry {
        std::chrono::milliseconds delay;
        bool periodic;
        std::function<void()> fire;
        bool alive = true;
    };
    // The object given back to the guard; destroying it is how the guard cancels a timer, so the
    // destructor marks the shared entry dead instead of removing it.
    struct Handle : GuardTimer {
        std::shared_ptr<Entry> entry;
        explicit Handle(std::shared_ptr<Entry> e)
            : entry(std::move(e))
        {
        }
        ~Handle() override { entry->alive = false; }
    };
    // Every timer started since the last reset, live or dead; a test reads its size to count
    // starts.
    std::vector<std::shared_ptr<Entry>> all;

    // startTimer only records the request and never schedules anything, and random always returns
    // the jitter; the assert pins the bound the guard asks for at 4000, which the default 1234
    // lies below.
    GuardEnvironment environment(supabase::RealtimeClient* realtime, int jitter = 1234)
    {
        GuardEnvironment env;
        env.startTimer = [this](std::chrono::milliseconds delay, bool periodic, std::function<void()> fire) {
            auto entry = std::make_shared<Entry>(Entry {delay, periodic, std::move(fire)});
            all.push_back(entry);
            return std::unique_ptr<GuardTimer>(std::make_unique<Handle>(entry));
        };
        env.random = [jitter](int bound) {
            Q_ASSERT(bound == 4000);
            return jitter;
        };
        env.realtime = realtime;
        return env;
    }

    // Periodic entries are the health check and one-shot entries are pending rebuilds, so this
    // splits the live timers by role.
    std::vector<std::shared_ptr<Entry>> alive(bool periodic) const
    {
        std::vector<std::shared_ptr<Entry>> out;
        for (const auto& e : all) {
            if (e->alive && e->periodic == periodic)
                out.push_back(e);
        }
        return out;
    }
    // The one pending rebuild delay, or 0 when none is pending.
    qint64 deadDelay() const
    {
        const auto pending = alive(false);
        // back() is the newest live one-shot timer.
        return pending.empty() ? 0 : pending.back()->delay.count();
    }
    int deadCount() const { return static_cast<int>(alive(false).size()); }
    // Runs the callback directly on the test thread as though the timer had elapsed; more than one
    // pending rebuild fails here, so a doubled timer is caught.
    void fireDead()
    {
        auto pending = alive(false);
        QVERIFY(pending.size() == 1);
        pending.back()->fire();
    }
    void fireHealth()
    {
        auto health = alive(true);
        QVERIFY(health.size() == 1);
        // The health check must be the one periodic timer, with a 45000 ms period.
        QCOMPARE(health.back()->delay, 45000ms);
        health.back()->fire();
    }
};

} // namespace

// init gives every case a fresh server, fake endpoint, client and timer log, so topic lists and
// counts start empty.
class RealtimeGuardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<FakeRealtime> fake;
    std::unique_ptr<supabase::SupabaseClient> client;
    ManualTimers timers;
    QStringList builtTopics;

    // Records each topic the guard asks for, in order, and gives each channel an INSERT listener
    // on messages before handing it back.
    RealtimeGuard::BuildChannel builder()
    {
        return [this](const QString& topic) {
            builtTopics.append(topic);
            auto channel = client->channel(topic);
            channel->onPostgresChanges({.event = "INSERT", .table = "messages"}, [](const auto&) {});
            return channel;
        };
    }

private slots:
    void init()
    {
        server = std::make_unique<ScriptedServer>();
        QVERIFY(server->listen());
        fake = std::make_unique<FakeRealtime>(*server);
        supabase::ClientOptions options {.url = server->url(), .anonKey = "anon"};
        // The socket comes back 30 ms after a drop, well inside the QTRY waits of the drop tests.
        options.realtime.reconnectAfterMs = [](int) { return 30; };
        // The client's own rejoin stays out of the way unless a test wants it.
        options.realtime.rejoinAfterMs = [](int) { return 600000; };
        client = std::make_unique<supabase::SupabaseClient>(options);
        // Assigning an empty ManualTimers drops the previous case's entries; the startTimer
        // lambdas capture this member's address, which stays the same.
        timers = {};
        builtTopics.clear();
    }

    void cleanup()
    {
        // The client goes first, before the fake and server it is connected to.
        client.reset();
        fake.reset();
        server.reset();
    }

    void backOffSequence()
    {
        // Every join is refused, so every build fails and the guard keeps scheduling rebuilds.
        fake->joinReply = [](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            return QJsonObject {{"status", "error"}, {"response", QJsonObject {{"reason", "nope"}}}};
        };
        RealtimeGuard guard("groups-preview", builder(), {}, true, timers.environment(&client->realtime()));
        guard.start();
        QList<qint64> delays;
        for (int i = 0; i < 6; ++i) {
            QTRY_COMPARE(timers.deadCount(), 1);
            delays.append(timers.deadDelay());
            timers.fireDead();
        }
        // The expected values read as a base doubling from 8000 to 16000 and 32000, then held at
        // 60000, each plus the fixed jitter: 8000 + 1234 = 9234.
        QCOMPARE(delays, (QList<qint64> {9234, 17234, 33234, 61234, 61234, 61234}));
        QCOMPARE(guard.attempt(), 6);
        // With the fourth constructor argument true, each build appends its attempt number to the
        // topic.
        QCOMPARE(builtTopics.mid(0, 3), (QStringList {"groups-preview:0", "groups-preview:1", "groups-preview:2"}));
        // Every rebuild left the old channel: the client holds only the newest.
        QCOMPARE(client->getChannels().size(), 1);
        QCOMPARE(client->getChannels().first(), guard.channel());
    }

    void subscribedCancelsTheRebuild()
    {
        int failuresLeft = 2;
        // The first two joins are refused; after that the scripted reply is empty and the test
        // expects the join to succeed.
        fake->joinReply = [&failuresLeft](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            if (failuresLeft-- > 0)
                return QJsonObject {{"status", "error"}, {"response", QJsonObject {}}};
            return std::nullopt;
        };
        int reconnected = 0;
        RealtimeGuard guard(
            "messages:g:1", builder(), [&] { ++reconnected; }, true, timers.environment(&client->realtime()));
        guard.start();
        QTRY_COMPARE(timers.deadCount(), 1);
        timers.fireDead(); // second build fails too
        QTRY_COMPARE(timers.deadCount(), 1);
        // Second failure in a row: 16000 + 1234.
        QCOMPARE(timers.deadDelay(), 17234);
        QTRY_COMPARE(fake->joins.size(), 2); // the second build was refused
        timers.fireDead(); // the third build joins
        // The wire topic is the built topic prefixed with "realtime:"; ":2" is the third build.
        QTRY_COMPARE(fake->activeJoins("realtime:messages:g:1:2").size(), 1);
        QTRY_COMPARE(timers.deadCount(), 0);
        // A successful subscription resets the attempt count and cancels any pending rebuild.
        QCOMPARE(guard.attempt(), 0);
        QCOMPARE(reconnected, 0); // the guard's first subscription

        // The socket drops; the client rejoins by itself: that counts as a reconnection.
        server->dropSockets();
        // Once the socket returns the client rejoins the same channel on its own, and the guard
        // reports that as a reconnection without building anything.
        QTRY_COMPARE(reconnected, 1);
        QCOMPARE(timers.deadCount(), 0);
        QCOMPARE(builtTopics.size(), 3); // no rebuild was needed
    }

    void subscribedWhileARebuildIsPendingCancelsIt()
    {
        int failuresLeft = 2;
        fake->joinReply = [&failuresLeft](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            if (failuresLeft-- > 0)
                return QJsonObject {{"status", "error"}, {"response", QJsonObject {}}};
            return std::nullopt;
        };
        int reconnected = 0;
        RealtimeGuard guard(
            "groups-preview", builder(), [&] { ++reconnected; }, true, timers.environment(&client->realtime()));
        guard.start();
        QTRY_COMPARE(timers.deadCount(), 1);
        timers.fireDead();
        QCOMPARE(guard.attempt(), 1);
        QTRY_COMPARE(fake->joins.size(), 2);
        QTRY_COMPARE(timers.deadCount(), 1);
        QCOMPARE(timers.deadDelay(), 17234);

        // The client rejoins the same channel by itself before the rebuild is due.
        server->dropSockets();
        QTRY_COMPARE(fake->activeJoins("realtime:groups-preview:1").size(), 1);
        QTRY_COMPARE(timers.deadCount(), 0);
        QCOMPARE(guard.attempt(), 0);
        QCOMPARE(builtTopics, (QStringList {"groups-preview:0", "groups-preview:1"}));
        // That rejoin is this guard's first successful subscription, so the callback stays silent.
        QCOMPARE(reconnected, 0); // still the guard's first subscription

        // The next failure starts again from the first delay.
        fake->pushEvent("realtime:groups-preview:1", "phx_error");
        QTRY_COMPARE(timers.deadCount(), 1);
        // After a success the backoff restarts from attempt one: 8000 + 1234.
        QCOMPARE(timers.deadDelay(), 9234);
    }

    void twoFailuresStartOneTimer()
    {
        RealtimeGuard guard("in-app-notify", builder(), {}, true, timers.environment(&client->realtime()));
        guard.start();
        QTRY_COMPARE(fake->activeJoins("realtime:in-app-notify:0").size(), 1);
        QTRY_VERIFY(guard.channel()->state() == supabase::RealtimeChannel::State::Joined);
        fake->pushEvent("realtime:in-app-notify:0", "phx_error");
        QTRY_COMPARE(timers.deadCount(), 1);
        // A second error while a rebuild is already pending must start nothing; the fixed 50 ms
        // wait lets it arrive before counting.
        fake->pushEvent("realtime:in-app-notify:0", "phx_error");
        QTest::qWait(50);
        // all counts every timer ever started, so 2 proves no second rebuild timer was made.
        QCOMPARE(static_cast<int>(timers.all.size()), 2); // the health timer and one rebuild
    }

    void fixedTopicAndDispose()
    {
        fake->joinReply = [](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            return QJsonObject {{"status", "error"}, {"response", QJsonObject {}}};
        };
        auto guard = std::make_unique<RealtimeGuard>(
            "read-sync:u-1", builder(), nullptr, false, timers.environment(&client->realtime()));
        guard->start();
        QTRY_COMPARE(timers.deadCount(), 1);
        timers.fireDead();
        QTRY_COMPARE(builtTopics.size(), 2);
        QCOMPARE(builtTopics, (QStringList {"read-sync:u-1", "read-sync:u-1"}));
        QTRY_COMPARE(timers.deadCount(), 1);

        // dispose cancels both the pending rebuild and the health timer and removes the channel
        // from the client.
        guard->dispose();
        QCOMPARE(timers.deadCount(), 0);
        QVERIFY(timers.alive(true).empty());
        QVERIFY(client->getChannels().isEmpty());
        guard->start(); // does nothing once disposed
        QCOMPARE(builtTopics.size(), 2);
    }

    void failedBuildWaitsForTheHealthCheck()
    {
        fake->joinReply = [](const FakeRealtime::Join&) -> std::optional<QJsonObject> {
            return QJsonObject {{"status", "error"}, {"response", QJsonObject {}}};
        };
        bool failBuild = false;
        RealtimeGuard guard(
            "system-notifs-u-1",
            [&](const QString& topic) -> std::shared_ptr<supabase::RealtimeChannel> {
                if (failBuild)
                    throw std::runtime_error("cannot build");
                builtTopics.append(topic);
                return client->channel(topic);
            },
            {}, true, timers.environment(&client->realtime()));
        guard.start();
        QTRY_COMPARE(timers.deadCount(), 1);
        failBuild = true;
        // The exception stays inside the guard, which is left holding no channel.
        timers.fireDead(); // the rebuild fails: no channel, no crash
        QVERIFY(!guard.channel());
        failBuild = false;
        // Clearing the scripted reply lets the next join through.
        fake->joinReply = nullptr;
        timers.fireHealth();
        QVERIFY(guard.channel());
        // The failed build used up attempt 1, so the health tick's rebuild carries ":2".
        QCOMPARE(builtTopics, (QStringList {"system-notifs-u-1:0", "system-notifs-u-1:2"}));
        QTRY_VERIFY(guard.channel()->state() == supabase::RealtimeChannel::State::Joined);
    }

    void healthCheckRebuildsADroppedChannel()
    {
        int reconnected = 0;
        RealtimeGuard guard(
            "chat-tags:u-1", builder(), [&] { ++reconnected; }, true, timers.environment(&client->realtime()));
        guard.start();
        QTRY_VERIFY(guard.channel()->state() == supabase::RealtimeChannel::State::Joined);

        // A healthy channel is left alone.
        timers.fireHealth();
        QCOMPARE(builtTopics.size(), 1);

        // The server closes it: the client forgets it, and the next tick replaces it.
        fake->pushEvent("realtime:chat-tags:u-1:0", "phx_close");
        QTRY_VERIFY(client->getChannels().isEmpty());
        timers.fireHealth();
        QCOMPARE(builtTopics, (QStringList {"chat-tags:u-1:0", "chat-tags:u-1:1"}));
        // The replacement's successful join counts as a reconnection, and no rebuild timer is
        // involved.
        QTRY_COMPARE(reconnected, 1);
        QCOMPARE(timers.deadCount(), 0);
    }
};

QTEST_GUILESS_MAIN(RealtimeGuardTest)
#include "test_realtime_guard.moc"
