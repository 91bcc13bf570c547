// The group list's timing rules and live patches, driven by a manual clock and an in-memory
// backend: debounce, single flight, the pause after a reconnection, the foreground rule, the
// markRead throttle, and what a new message, a read or a settings change does to the list.

#include <QPromise>
#include <QtTest>

#include "manual_clock.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/services/tray_service.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "support/coro_wait.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

// Fixed reference time; group() places each group's last message a given number of minutes after
// it.
const QDateTime kBase(QDate(2026, 3, 2), QTime(8, 0));

// A later minute means a more recent last message, which puts the group higher in the list unless
// another group is pinned.
GroupWithPreview group(const QString& id, int minute, GroupType type = GroupType::Normal, qint64 unread = 0)
{
    GroupWithPreview g;
    g.group.id = id;
    g.group.type = type;
    g.lastMessageAt = kBase.addSecs(minute * 60);
    g.unreadCount = unread;
    return g;
}

// In-memory backend that counts every call, can hold fetches open and can refuse writes.
struct FakeBackend {
    QList<GroupWithPreview> groups;
    int fetches = 0;
    // While this is set, each fetch waits on a fresh promise kept in held until release() finishes
    // it.
    bool holdFetch = false;
    std::vector<std::shared_ptr<QPromise<void>>> held;
    // Every membership check returns memberAnswer; writes records each row update, including
    // refused ones.
    bool memberAnswer = true;
    int memberChecks = 0;
    bool failWrites = false;
    QList<QJsonObject> writes;
    int markReads = 0;

    GroupListBackend backend()
    {
        GroupListBackend b;
        b.fetch
            = [this](QString, std::function<bool(const QString&)> isViewing) -> QCoro::Task<QList<GroupWithPreview>> {
            ++fetches;
            if (holdFetch) {
                auto p = std::make_shared<QPromise<void>>();
                p->start();
                held.push_back(p);
                QFuture<void> f = p->future();
                co_await f;
            }
            // Groups the notifier reports as on screen come back with zero unread, because the
            // room being viewed counts as read.
            QList<GroupWithPreview> out = groups;
            for (auto& g : out) {
                if (isViewing(g.group.id))
                    g.unreadCount = 0;
            }
            co_return out;
        };
        b.isMember = [this](QString, QString) -> QCoro::Task<bool> {
            ++memberChecks;
            co_return memberAnswer;
        };
        b.updateMemberRow = [this](QString, QString, QJsonObject values) -> QCoro::Task<> {
            writes << values;
            // The values are recorded before the throw, so a test can see what a refused write
            // tried to store.
            if (failWrites)
                throw std::runtime_error("refused");
            co_return;
        };
        b.markGroupRead = [this](QString) -> QCoro::Task<> {
            ++markReads;
            co_return;
        };
        return b;
    }
    void release()
    {
        // Moves the held promises out first. Finishing one can resume a pass that starts another
        // held fetch, and that new fetch must wait for the next release() instead of being
        // finished in this loop.
        auto all = std::move(held);
        held.clear();
        for (auto& p : all)
            p->finish();
    }
};

struct Fixture {
    test::ManualClock clock;
    FakeBackend fake;
    ProviderContainer container;
    // Held for the fixture's lifetime so allGroupsProvider keeps a listener while the test runs.
    state::ProviderSubscription<state::AsyncValue<GroupList>> keep;

    // With a lifecycle, resumed follows the window's visibility as in the app.
    explicit Fixture(QList<GroupWithPreview> groups, AppLifecycle* lifecycle = nullptr)
    {
        fake.groups = std::move(groups);
        container.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("me"); });
        if (lifecycle) {
            container.overrideWith(appLifecycleProvider, [lifecycle](Ref&) { return lifecycle; });
            // Timers and time come from the manual clock, while the resumed state and its watcher
            // come from the window lifecycle.
            container.overrideWith(chatDataEnvironmentProvider, [this](Ref& ref) {
                ChatDataEnvironment env = clock.environment();
                const ChatDataEnvironment window = ChatDataEnvironment::forWindow(ref);
                env.isResumed = window.isResumed;
                env.watchResumed = window.watchResumed;
                return env;
            });
        } else {
            container.overrideWith(chatDataEnvironmentProvider, [this](Ref&) { return clock.environment(); });
        }
        container.overrideWith(groupListBackendProvider, [this](Ref&) { return fake.backend(); });
        keep = container.listen(allGroupsProvider, [](const auto&, const auto&) {});
        // Waits for the first load, so every test starts with exactly one fetch.
        test::wait([](ProviderContainer& c) -> QCoro::Task<> { co_await c.future(allGroupsProvider); }(container));
    }
    AllGroupsNotifier* notifier() { return container.notifier(allGroupsProvider); }
    GroupList list() { return container.read(allGroupsProvider).value(); }
    QStringList order()
    {
        QStringList out;
        for (const auto& g : list().entries())
            out << g.group.id;
        return out;
    }
    // Sets the room on screen, which the fetch's isViewing and the unread rules read.
    void view(const QString& groupId) { container.notifier(currentChatIdProvider)->setState(groupId); }
    void memberInsert(const QString& groupId, const QString& userId)
    {
        supabase::PostgresChangePayload p;
        p.eventType = "INSERT";
        p.newRecord = {{"group_id", groupId}, {"user_id", userId}};
        notifier()->onMemberChange(p);
    }
    static QJsonObject message(const QString& groupId, const QString& sender, const QDateTime& at)
    {
        // The id combines the group and the time of day, so messages for one group at different
        // seconds get different ids.
        return {{"id", "m-" + groupId + at.toString("hhmmss")}, {"group_id", groupId}, {"sender_id", sender},
            {"content", "xin chào"}, {"content_type", "text"}, {"created_at", at.toUTC().toString(Qt::ISODate)}};
    }
};

} // namespace

class TestAllGroupsNotifier : public QObject {
    Q_OBJECT

private slots:
    // Ten reload requests at 1 s intervals produce one reload, 10 s after the first; a single
    // request reloads 2 s after it.
    void reconcileDebounce()
    {
        Fixture f({group("a", 1)});
        QCOMPARE(f.fake.fetches, 1);
        // The loop advances 9 × 1000 + 999 = 9999 ms. The last request is at 9000, so a plain 2 s
        // debounce would end at 11000; the reload at 10000 shows the wait is capped at 10 s from
        // the first request.
        for (int i = 0; i < 10; ++i) {
            f.memberInsert("a", "me");
            f.clock.advance(i < 9 ? 1000 : 999);
        }
        QCOMPARE(f.fake.fetches, 1);
        f.clock.advance(1);
        QTRY_COMPARE(f.fake.fetches, 2);
        // A long quiet stretch starts no extra reload.
        f.clock.advance(30000);
        QCOMPARE(f.fake.fetches, 2);

        // A lone request waits the plain 2 s: 1999 ms is not enough and 2000 ms is.
        f.memberInsert("a", "me");
        f.clock.advance(1999);
        QCOMPARE(f.fake.fetches, 2);
        f.clock.advance(1);
        QTRY_COMPARE(f.fake.fetches, 3);
    }

    // Requests during a reload collapse into one more pass; every caller waits for the end.
    void singleFlight()
    {
        Fixture f({group("a", 1)});
        f.fake.holdFetch = true;
        auto* n = f.notifier();
        int done = 0;
        auto count = [&done](QCoro::Task<> t) -> QCoro::Task<> {
            co_await std::move(t);
            ++done;
        };
        // The first call starts fetch 2, which is held; the next two only queue one further pass.
        count(n->refresh());
        count(n->refresh());
        count(n->refresh());
        QCOMPARE(f.fake.fetches, 2);
        // Releasing fetch 2 runs the queued pass as fetch 3, which is held as well, so no caller
        // is done yet.
        f.fake.release();
        QTRY_COMPARE(f.fake.fetches, 3);
        QCOMPARE(done, 0);
        // Only the end of the last pass completes all three callers, and no fourth fetch follows.
        f.fake.release();
        QTRY_COMPARE(done, 3);
        QCOMPARE(f.fake.fetches, 3);
    }

    void reloadAfterReconnectionPause()
    {
        Fixture f({group("a", 1)});
        // The random part of the pause is set to 2999 ms, so the reload falls exactly 2999 ms
        // after onRejoined().
        f.clock.nextRandom = 2999;
        f.notifier()->onRejoined();
        f.clock.advance(2998);
        QCOMPARE(f.fake.fetches, 1);
        f.clock.advance(1);
        QTRY_COMPARE(f.fake.fetches, 2);
    }

    void foregroundRule_data()
    {
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<int>("fetches");
        QTest::newRow("61 s away") << 61000 << 2;
        // The two away times bracket the threshold: 61 s away reloads once on return, 59 s does
        // not.
        QTest::newRow("59 s away") << 59000 << 1;
    }
    void foregroundRule()
    {
        QFETCH(int, awayMs);
        QFETCH(int, fetches);
        Fixture f({group("a", 1)});
        f.clock.setResumed(false);
        f.clock.advance(awayMs);
        f.clock.setResumed(true);
        QTRY_COMPARE(f.fake.fetches, fetches);
    }

    // The default environment: resumed is the window's foreground. Each step sets the lifecycle,
    // then time moves on.
    void foregroundFollowsWindowVisibility_data()
    {
        using L = AppLifecycleState;
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("fetches");
        QTest::newRow("hidden → foreground after 61 s") << QList<int> {int(L::Hidden), int(L::Resumed)} << 61000 << 2;
        QTest::newRow("hidden → foreground after 59 s") << QList<int> {int(L::Hidden), int(L::Resumed)} << 59000 << 1;
        // Inactive to Resumed is no return from the background, so no reload follows even after 61
        // s.
        QTest::newRow("foreground → foreground") << QList<int> {int(L::Inactive), int(L::Resumed)} << 61000 << 1;
        // Only the first Hidden to Resumed reloads; the later Inactive to Resumed adds nothing.
        QTest::newRow("one return, then foreground → foreground")
            << QList<int> {int(L::Hidden), int(L::Resumed), int(L::Inactive), int(L::Resumed)} << 61000 << 2;
        QTest::newRow("paused → hidden → foreground")
            << QList<int> {int(L::Paused), int(L::Hidden), int(L::Resumed)} << 61000 << 2;
    }
    void foregroundFollowsWindowVisibility()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, stepMs);
        QFETCH(int, fetches);
        // The window is marked visible so that the lifecycle state alone decides whether the app
        // counts as resumed.
        TrayService::windowVisible().set(true);
        AppLifecycle lifecycle;
        lifecycle.setState(AppLifecycleState::Resumed);
        Fixture f({group("a", 1)}, &lifecycle);
        QCOMPARE(f.container.read(chatDataEnvironmentProvider).isResumed(), true);
        for (int step : steps) {
            lifecycle.setState(AppLifecycleState(step));
            f.clock.advance(stepMs);
        }
        QTRY_COMPARE(f.fake.fetches, fetches);
        // A short extra wait confirms that no late reload arrives after the expected count.
        QTest::qWait(50);
        QCOMPARE(f.fake.fetches, fetches);
    }

    // Three reads within a second: one call, one trailing timer; the trailing call follows only
    // while the room is still on screen.
    void markReadThrottle_data()
    {
        QTest::addColumn<bool>("stillViewing");
        QTest::addColumn<int>("calls");
        QTest::newRow("still in the room") << true << 2;
        QTest::newRow("left the room") << false << 1;
    }
    void markReadThrottle()
    {
        QFETCH(bool, stillViewing);
        QFETCH(int, calls);
        Fixture f({group("a", 1, GroupType::Normal, 3)});
        f.view("a");
        auto* n = f.notifier();
        // The first call reaches the backend at once and clears the unread count locally.
        n->markRead("a");
        QCOMPARE(f.fake.markReads, 1);
        QCOMPARE(f.list().find("a")->unreadCount, 0);
        f.clock.advance(300);
        n->markRead("a");
        const int timers = f.clock.pendingTimers();
        f.clock.advance(300);
        n->markRead("a");
        QCOMPARE(f.clock.pendingTimers(), timers); // no second trailing timer
        QCOMPARE(f.fake.markReads, 1);
        if (!stillViewing)
            leaveCurrentChat(f.container, "a");
        // The trailing call falls due 2000 ms after the first call (300 + 300 + 1399 + 1) and goes
        // out only if the room is still being viewed then.
        f.clock.advance(1399);
        QCOMPARE(f.fake.markReads, 1);
        f.clock.advance(1);
        QCOMPARE(f.fake.markReads, calls);
    }

    void incomingMessage_data()
    {
        QTest::addColumn<QString>("viewed");
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("markReads");
        QTest::newRow("not on screen") << "" << true << qint64(1) << 0;
        QTest::newRow("on screen") << "b" << true << qint64(0) << 1;
        QTest::newRow("on screen, app in background") << "b" << false << qint64(1) << 0;
    }
    void incomingMessage()
    {
        QFETCH(QString, viewed);
        QFETCH(bool, resumed);
        QFETCH(qint64, unread);
        QFETCH(int, markReads);
        auto pinned = group("p", 0);
        pinned.pinned = true;
        // Starting order: the pinned group first, then the rest by last message, newest first: a
        // at minute 5, bot at minute 2, b at minute 1.
        Fixture f({pinned, group("a", 5), group("b", 1), group("bot", 2, GroupType::Bot, 4)});
        QCOMPARE(f.order(), QStringList({"p", "a", "bot", "b"}));
        if (!viewed.isEmpty())
            f.view(viewed);
        // With b on screen, the new message counts as read only while the app is resumed, and in
        // that case one markRead goes out.
        f.clock.resumed = resumed;
        QVERIFY(f.notifier()->applyIncomingMessage(Fixture::message("b", "other", kBase.addSecs(600))));
        // The message at minute 10 moves b to just below the pinned group.
        QCOMPARE(f.order(), QStringList({"p", "b", "a", "bot"}));
        QCOMPARE(f.list().find("b")->unreadCount, unread);
        QCOMPARE(f.container.read(chatUnreadCountProvider), unread);
        // The bot group's 4 unread go to the notification count and not to the chat count.
        QCOMPARE(f.container.read(notifUnreadCountProvider), 4);
        QCOMPARE(f.fake.markReads, markReads);
        QVERIFY(!f.notifier()->applyIncomingMessage(QJsonObject {{"id", "x"}})); // no group id
    }

    // A message in a group the list lacks: a membership check, then a reload 2 s later; a group
    // found foreign is never checked again.
    void membershipCheck_data()
    {
        QTest::addColumn<bool>("member");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("checks");
        QTest::newRow("member") << true << 2 << 2;
        QTest::newRow("not a member") << false << 1 << 1;
    }
    void membershipCheck()
    {
        QFETCH(bool, member);
        QFETCH(int, fetches);
        QFETCH(int, checks);
        Fixture f({group("a", 1)});
        f.fake.memberAnswer = member;
        supabase::PostgresChangePayload p;
        p.eventType = "INSERT";
        p.newRecord = Fixture::message("new", "other", kBase);
        f.notifier()->onMessageInsert(p);
        // A message for a group missing from the list starts one membership check.
        QTRY_COMPARE(f.fake.memberChecks, 1);
        // A member leads to a reload 2 s later; a non-member leads to none.
        f.clock.advance(2000);
        QTRY_COMPARE(f.fake.fetches, fetches);
        // The fake list still lacks the group, so a member is checked again, while a group found
        // foreign is skipped.
        f.notifier()->onMessageInsert(p);
        QTRY_COMPARE(f.fake.memberChecks, checks);
    }

    // Pinning moves the group to the top at once; a refused write puts the stored order back.
    void pinOptimisticAndUndone()
    {
        Fixture f({group("a", 5), group("b", 1)});
        f.fake.failWrites = true;
        f.fake.holdFetch = true;
        auto* n = f.notifier();
        bool done = false;
        // Awaits setPinned() and sets done only once it has fully completed.
        [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
            co_await std::move(t);
            d = true;
        }(n->setPinned("b", true), done);
        // The order changes before the write is answered.
        QCOMPARE(f.order(), QStringList({"b", "a"}));
        QCOMPARE(f.fake.writes.value(0).value("pinned").toBool(), true);
        // The refused write triggers a reload, held here, and setPinned() stays unfinished until
        // that reload ends.
        QTRY_COMPARE(f.fake.fetches, 2);
        f.fake.release();
        QTRY_VERIFY(done);
        // The reloaded data puts the stored order back.
        QCOMPARE(f.order(), QStringList({"a", "b"}));
    }

    void readSyncBroadcast_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<qint64>("unread");
        // The group id is read from a nested payload or from the message itself; an id that is not
        // text or is unknown changes nothing.
        QTest::newRow("payload") << QJsonObject {{"payload", QJsonObject {{"group_id", "a"}}}} << qint64(0);
        QTest::newRow("bare message") << QJsonObject {{"group_id", "a"}} << qint64(0);
        QTest::newRow("group id not text") << QJsonObject {{"payload", QJsonObject {{"group_id", 7}}}} << qint64(3);
        QTest::newRow("unknown group") << QJsonObject {{"payload", QJsonObject {{"group_id", "zz"}}}} << qint64(3);
    }
    void readSyncBroadcast()
    {
        QFETCH(QJsonObject, message);
        QFETCH(qint64, unread);
        Fixture f({group("a", 1, GroupType::Normal, 3)});
        f.notifier()->onReadSynced(message);
        QCOMPARE(f.list().find("a")->unreadCount, unread);
        QCOMPARE(f.fake.markReads, 0); // nothing goes back to the backend
    }

    // The user's own row stored with a read time clears the count even without the broadcast.
    void storedReadClearsCount()
    {
        Fixture f({group("a", 1, GroupType::Normal, 3), group("b", 2)});
        supabase::PostgresChangePayload p;
        p.eventType = "UPDATE";
        p.newRecord
            = {{"group_id", "a"}, {"user_id", "me"}, {"last_read_at", kBase.addSecs(60).toUTC().toString(Qt::ISODate)}};
        f.notifier()->onMemberChange(p);
        QCOMPARE(f.list().find("a")->unreadCount, 0);
        // The read does not move the group: b was already newer than a.
        QCOMPARE(f.order(), QStringList({"b", "a"}));
        p.newRecord = {{"group_id", "a"}}; // no user: nothing of mine changes
        // A record without user_id has to be ignored.
        f.notifier()->onMemberChange(p);
    }

    // Each groupByIdProvider member hears only of its own entry.
    void groupByIdNotifiesOnlyItsEntry()
    {
        Fixture f({group("a", 1), group("b", 2)});
        int aChanges = 0, bChanges = 0;
        auto sa = f.container.listen(groupByIdProvider("a"), [&](const auto&, const auto&) { ++aChanges; });
        auto sb = f.container.listen(groupByIdProvider("b"), [&](const auto&, const auto&) { ++bChanges; });
        // Only a's entry changes, so only its listener fires, and only once.
        f.notifier()->applyIncomingMessage(Fixture::message("a", "other", kBase.addSecs(900)));
        QCOMPARE(aChanges, 1);
        QCOMPARE(bChanges, 0);
        QCOMPARE(sa.read()->unreadCount, 1);
        // An id that is not in the list reads as empty.
        QCOMPARE(f.container.read(groupByIdProvider("zz")), std::nullopt);
    }

    void clearTagLocally()
    {
        auto a = group("a", 1);
        a.tagId = "t";
        auto b = group("b", 2);
        b.tagId = "other";
        Fixture f({a, b});
        // Only groups carrying tag t lose it, and no backend write is made.
        f.notifier()->clearTagLocally("t");
        QVERIFY(!f.list().find("a")->tagId);
        QCOMPARE(f.list().find("b")->tagId, std::optional<QString>("other"));
        QVERIFY(f.fake.writes.isEmpty());
    }
};

QTEST_MAIN(TestAllGroupsNotifier)
#include "test_all_groups_notifier.moc"
