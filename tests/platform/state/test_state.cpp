/*
 * Tests a reactive state library in which providers are built per ProviderContainer, watch one
 * another, and are read, listened to or bound to widgets. Namespace-scope fixtures are shared by
 * every test slot: an auth notifier, a user id derived from it, a heartbeat service that owns one
 * timer per signed-in user, and a per-room async message notifier. Pages from the fake backend
 * stay pending until a test answers or fails them. Because these globals outlive each slot, init()
 * clears their counters and fails leftover pages before each test runs. The slots cover rebuild
 * order and deduplication, listen semantics, auto-dispose deferred to the event loop, families,
 * async values, cycles, overrides, widget watches, and re-entrant or throwing callbacks.
 */
#include <QLabel>
#include <QPromise>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

#include "platform/state/provider.h"
#include "platform/state/widget_watch.h"
#include "support/coro_wait.h"

using namespace tl::state;

namespace {

// ---- a small example: a signed-in user, things keyed to it, and a chat room's messages ----

struct Session {
    QString userId;
    bool operator==(const Session&) const = default;
};

struct AuthState {
    std::optional<Session> session;
    bool isLoading = false;
    // The defaulted equality lets setState compare a new state with the old one, which is how a
    // value that did not change is detected.
    bool operator==(const AuthState&) const = default;
};

// signIn stores a session with isLoading false, refreshToken writes back the current state
// unchanged, and signOut resets to the default state with no session. build() returns that same
// empty state, so every container starts signed out.
class AuthController : public Notifier<AuthState> {
public:
    void signIn(const QString& userId) { setState({Session {userId}, false}); }
    void refreshToken() { setState(state()); }
    void signOut() { setState({}); }

protected:
    AuthState build() override { return {}; }
};

// A single namespace-scope provider is shared by all tests, yet each ProviderContainer builds its
// own AuthController instance from it.
inline const NotifierProvider<AuthController> authControllerProvider {{.name = "authControllerProvider"}};

// Maps the auth state to the user id, or nullopt when signed out. refreshToken yields an equal
// optional here, so heartbeatProvider, which watches this and not the auth state, is not rebuilt
// by it.
inline const Provider<std::optional<QString>> currentUserIdProvider {
    [](Ref& ref) -> std::optional<QString> {
        const auto auth = ref.watch(authControllerProvider);
        return auth.session ? std::optional<QString>(auth.session->userId) : std::nullopt;
    },
    {.name = "currentUserIdProvider"}};

// A background service keyed to the signed-in user: its timer runs while the user is the same.
struct Heartbeat {
    int builds = 0;
    int disposals = 0;
    QList<QString> users;
    QPointer<QTimer> timer;
};
// Global record of heartbeatProvider builds, reset in init(). users gets one entry per build, an
// empty string when signed out. timer is a QPointer, so it reads null once the dispose hook has
// deleted the timer.
Heartbeat heartbeat;

// A signed-out build returns 0 and registers no hook. A signed-in build starts an unparented 60 s
// timer whose only owner is the dispose hook. For example, after sign-in u1 then u2, builds is 3,
// and the u1 timer is deleted when the u2 build replaces it, so disposals is 1.
inline const Provider<int> heartbeatProvider {[](Ref& ref) {
    const auto userId = ref.watch(currentUserIdProvider);
    ++heartbeat.builds;
    heartbeat.users << userId.value_or(QString());
    if (!userId)
        return 0;
    auto* timer = new QTimer;
    timer->start(60000);
    heartbeat.timer = timer;
    // The timer is captured by value, so the hook deletes the timer of its own build and not
    // whichever one heartbeat.timer points to later.
    ref.onDispose([timer] {
        ++heartbeat.disposals;
        delete timer;
    });
    return 1;
}};

struct Message {
    QString id;
    bool operator==(const Message&) const = default;
};

// Stands in for the backend: each room's first page waits on a promise the test fulfils.
struct FakeBackend {
    // One pending promise per group id. answer and fail take the entry out, so each stored page is
    // settled once and reset() only sees unsettled ones.
    QHash<QString, std::shared_ptr<QPromise<QList<Message>>>> pages;
    int requests = 0;
    // Starts the promise before returning its future, so the caller's co_await suspends until
    // answer or fail finishes it. requests counts calls, letting tests check how many builds
    // reached the backend.
    QFuture<QList<Message>> page(const QString& groupId)
    {
        ++requests;
        auto p = std::make_shared<QPromise<QList<Message>>>();
        p->start();
        pages[groupId] = p;
        return p->future();
    }
    void answer(const QString& groupId, QList<Message> rows)
    {
        // Taking the entry both fetches the promise and marks the page as settled.
        auto p = pages.take(groupId);
        p->addResult(rows);
        p->finish();
    }
    // Pages nobody answered fail, as a closed connection would; a dropped promise would leave
    // its awaiting coroutine with no result at all.
    void reset()
    {
        // keys() returns a copy, so the loop is unaffected by fail() removing entries from pages
        // as it goes.
        for (const auto& id : pages.keys())
            fail(id, QStringLiteral("reset"));
        requests = 0;
    }
    void fail(const QString& groupId, const QString& why)
    {
        auto p = pages.take(groupId);
        // The stored exception is rethrown into the awaiting coroutine. Tests later compare its
        // message through AsyncValue::errorMessage.
        p->setException(std::make_exception_ptr(std::runtime_error(why.toStdString())));
        p->finish();
    }
};
FakeBackend backend;
// Incremented and decremented by the MessagesNotifier constructor and destructor. Tests compare it
// with 0 to prove every instance was destroyed.
int messagesNotifiersAlive = 0;

// An async notifier for one room. build() awaits the backend's first page for groupId_, and
// onInsert pushes a message into the current list with setData without rebuilding.
class MessagesNotifier : public AsyncNotifier<QList<Message>> {
public:
    explicit MessagesNotifier(const QString& groupId)
        : groupId_(groupId)
    {
        ++messagesNotifiersAlive;
    }
    ~MessagesNotifier() override { --messagesNotifiersAlive; }

    void onInsert(const Message& m)
    {
        // Before the first page arrives the state holds no value, so the insert starts from an
        // empty list. asyncNotifierLoadsAndTakesLiveChanges shows that the first page's rows then
        // replace that list.
        auto list = state().valueOr({});
        list.prepend(m);
        setData(list);
    }
    const QString& groupId() const { return groupId_; }

protected:
    QCoro::Task<QList<Message>> build() override
    {
        // The hook is registered before the await, so a room disposed while its page is still
        // pending still records its id in disposedRooms.
        ref().onDispose([this] { disposedRooms << groupId_; });
        co_return co_await backend.page(groupId_);
    }

public:
    // Shared by every instance and every test; init() clears it.
    static inline QStringList disposedRooms;

private:
    QString groupId_;
};

// Family keyed by group id. autoDispose lets a room's instance be removed once its last watcher is
// gone and the event loop has turned.
inline const AsyncNotifierProviderFamily<MessagesNotifier, QString> messagesProvider {
    {.autoDispose = true, .name = "messagesProvider"}};

} // namespace

class TestState : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function. The backend is reset so pages left pending by
    // an earlier test end with an error instead of never settling.
    void init()
    {
        heartbeat = {};
        backend.reset();
        MessagesNotifier::disposedRooms.clear();
    }

    // ---- computed values and dependency order ----

    void computedValueIsBuiltOncePerContainer()
    {
        // The builder counts calls, so the value tells which build produced it: the first build
        // gives 1*42 and the second gives 2*42.
        int builds = 0;
        Provider<int> answer {[&](Ref&) { return ++builds * 42; }};
        ProviderContainer a;
        ProviderContainer b;
        QCOMPARE(a.read(answer), 42);
        QCOMPARE(a.read(answer), 42);
        // Container b does not share a's cached instance, so it runs a second build and gets 84,
        // while a's second read reused 42.
        QCOMPARE(b.read(answer), 84); // another window, its own instance
        QCOMPARE(builds, 2);
    }

    void dependentsRebuildOnceInDependencyOrder()
    {
        // a ─┬─ double ─┐
        //    └─ plus1 ──┴─ sum: one change of a rebuilds sum once, after both of its sources.
        QStringList log;
        // A StateProvider exposes setState through c.notifier(a), which is how the test drives the
        // change.
        StateProvider<int> a {[](Ref&) { return 1; }};
        Provider<int> twice {[&](Ref& ref) {
            log << "twice";
            return ref.watch(a) * 2;
        }};
        Provider<int> plusOne {[&](Ref& ref) {
            log << "plusOne";
            return ref.watch(a) + 1;
        }};
        Provider<int> sumDeep {[&](Ref& ref) {
            log << "sumDeep";
            return ref.watch(twice) + ref.watch(plusOne);
        }};
        // Watches a directly and through sumDeep: must still see a consistent pair.
        QList<std::pair<int, int>> seen;
        // top depends on a both directly and through sumDeep. seen records which (a, sum) pair
        // each build of top observed.
        Provider<int> top {[&](Ref& ref) {
            log << "top";
            const int s = ref.watch(sumDeep);
            const int v = ref.watch(a);
            seen << std::pair {v, s};
            return s + v;
        }};
        ProviderContainer c;
        QList<int> tops;
        // The listener keeps top and all its sources mounted, so setState rebuilds them at once
        // rather than on the next read.
        auto sub = c.listen(top, [&](const std::optional<int>&, const int& next) { tops << next; });
        // With a = 1: twice = 2, plusOne = 2, sumDeep = 4, top = 4 + 1 = 5.
        QCOMPARE(c.read(top), 1 * 2 + 2 + 1);
        log.clear();
        seen.clear();

        // With a = 5: twice = 10, plusOne = 6, sumDeep = 16, top = 21. The single seen entry {5,
        // 16} shows top was never built with the new a and a stale sum.
        c.notifier(a)->setState(5);
        QCOMPARE(log.count("sumDeep"), 1);
        QCOMPARE(log.count("top"), 1);
        QVERIFY(log.indexOf("sumDeep") > log.indexOf("twice"));
        QVERIFY(log.indexOf("sumDeep") > log.indexOf("plusOne"));
        QCOMPARE(log.last(), QStringLiteral("top"));
        QCOMPARE(seen, (QList<std::pair<int, int>> {{5, 16}}));
        QCOMPARE(tops, QList<int> {21});
    }

    void equalValueStopsThePropagation_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("parityBuilds");
        QTest::addColumn<int>("labelBuilds");
        // Each row gives from, to, and the expected number of isEven builds, label builds and
        // listener notifications after setState. From 2 to 4 rebuilds isEven, but it still yields
        // true, so label and its listener are untouched.
        QTest::newRow("same value is no change") << 2 << 2 << 0 << 0;
        QTest::newRow("parity unchanged") << 2 << 4 << 1 << 0;
        QTest::newRow("parity changed") << 2 << 3 << 1 << 1;
    }
    void equalValueStopsThePropagation()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, parityBuilds);
        QFETCH(int, labelBuilds);
        StateProvider<int> number {[from](Ref&) { return from; }};
        int parityCount = 0;
        int labelCount = 0;
        Provider<bool> isEven {[&](Ref& ref) {
            ++parityCount;
            return ref.watch(number) % 2 == 0;
        }};
        Provider<QString> label {[&](Ref& ref) {
            ++labelCount;
            return ref.watch(isEven) ? QStringLiteral("chẵn") : QStringLiteral("lẻ");
        }};
        ProviderContainer c;
        int notified = 0;
        auto sub = c.listen(label, [&](const auto&, const QString&) { ++notified; });
        // Zeroes the counters after listen has built both providers, so only builds caused by
        // setState are counted.
        parityCount = labelCount = 0;
        c.notifier(number)->setState(to);
        QCOMPARE(parityCount, parityBuilds);
        QCOMPARE(labelCount, labelBuilds);
        // The listener fires exactly as often as label is rebuilt, because an equal label would
        // stop propagation.
        QCOMPARE(notified, labelBuilds);
    }

    void userChangeRebuildsAndEndsTimers()
    {
        ProviderContainer c;
        // The empty listener only keeps heartbeatProvider mounted, so auth changes rebuild it
        // eagerly.
        auto sub = c.listen(heartbeatProvider, [](const auto&, const int&) {});
        QCOMPARE(heartbeat.builds, 1);
        // The first build runs signed out, which creates no timer.
        QVERIFY(!heartbeat.timer);

        c.notifier(authControllerProvider)->signIn("u1");
        QCOMPARE(heartbeat.builds, 2);
        QPointer<QTimer> first = heartbeat.timer;
        QVERIFY(first && first->isActive());

        // The auth state is written back unchanged, so currentUserIdProvider is not rebuilt and
        // heartbeat.builds stays 2.
        c.notifier(authControllerProvider)->refreshToken(); // same user: nothing happens
        QCOMPARE(heartbeat.builds, 2);

        c.notifier(authControllerProvider)->signIn("u2");
        // The u2 build disposes the u1 build, whose hook deletes its timer and nulls the QPointer.
        QVERIFY(!first); // the first user's timer ended with its build
        QCOMPARE(heartbeat.disposals, 1);
        c.notifier(authControllerProvider)->signOut();
        // The four builds: signed out, u1, u2, then signed out again, which disposes u2's timer
        // (disposals 2) and creates none.
        QCOMPARE(heartbeat.users, (QList<QString> {"", "u1", "u2", ""}));
        QCOMPARE(heartbeat.disposals, 2);
        QVERIFY(!heartbeat.timer);
    }

    void containerEndRunsDisposeHooks()
    {
        {
            // No listener here: read alone mounts heartbeatProvider, and the container's
            // destruction at the end of the block must still run its hook.
            ProviderContainer c;
            c.notifier(authControllerProvider)->signIn("u1");
            QCOMPARE(c.read(heartbeatProvider), 1);
            QVERIFY(heartbeat.timer);
        }
        QCOMPARE(heartbeat.disposals, 1);
        QVERIFY(!heartbeat.timer);
    }

    // ---- listen ----

    void listenGetsPreviousAndNext()
    {
        StateProvider<QString> text {[](Ref&) { return QStringLiteral("a"); }};
        ProviderContainer c;
        QList<QPair<QString, QString>> calls;
        auto sub = c.listen(
            text,
            [&](const std::optional<QString>& prev, const QString& next) {
                calls << QPair<QString, QString> {prev.value_or("<none>"), next};
            },
            true);
        c.notifier(text)->setState("b");
        // Setting an equal value produces no call.
        c.notifier(text)->setState("b");
        // update receives the current value "b", so the stored value becomes "bc".
        c.notifier(text)->update([](const QString& s) { return s + "c"; });
        sub.close();
        // After close() the callback no longer runs, so "d" is absent from calls.
        c.notifier(text)->setState("d");
        QCOMPARE(calls, (QList<QPair<QString, QString>> {{"<none>", "a"}, {"a", "b"}, {"b", "bc"}}));
    }

    void aThrowingListenerDoesNotSilenceTheOthers()
    {
        StateProvider<int> n {[](Ref&) { return 0; }};
        ProviderContainer c;
        QList<int> heard;
        // The library is expected to catch the exception and log a warning matching "listener .*
        // threw" for each throw.
        auto bad = c.listen(n, [](const auto&, const int&) { throw std::runtime_error("hỏng"); });
        auto good = c.listen(n, [&](const auto&, const int& v) { heard << v; });
        // An ignoreMessage expectation is consumed by one message, so one is registered before
        // each setState that triggers the throwing listener.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener .* threw"));
        c.notifier(n)->setState(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener .* threw"));
        c.notifier(n)->setState(2);
        QCOMPARE(heard, (QList<int> {1, 2}));
    }

    void refListenEndsWithTheBuild()
    {
        StateProvider<int> source {[](Ref&) { return 0; }};
        StateProvider<int> generation {[](Ref&) { return 0; }};
        QStringList heard;
        // Each build registers a listener on source through its own Ref, and the callback captures
        // the generation g of that build.
        Provider<int> listener {[&](Ref& ref) {
            const int g = ref.watch(generation);
            ref.listen(source, [&heard, g](const std::optional<int>& prev, const int& next) {
                heard << QStringLiteral("g%1:%2->%3").arg(g).arg(prev.value_or(-1)).arg(next);
            });
            return g;
        }};
        ProviderContainer c;
        auto sub = c.listen(listener, [](const auto&, const int&) {});
        c.notifier(source)->setState(1);
        c.notifier(generation)->setState(1);
        c.notifier(source)->setState(2);
        // After generation becomes 1, only the g1 listener fires; the g0 one ended with its build.
        // The g1 listener did not fire on registration, so prev is 1 on the change to 2.
        QCOMPARE(heard, (QStringList {"g0:0->1", "g1:1->2"}));
    }

    void errorOfABuildReachesReadersAndListeners()
    {
        StateProvider<int> input {[](Ref&) { return 1; }};
        Provider<int> checked {[&](Ref& ref) {
            const int v = ref.watch(input);
            if (v < 0)
                throw std::invalid_argument("negative");
            return v;
        }};
        ProviderContainer c;
        int errors = 0;
        // The fourth argument is an error callback, called when a build of checked throws.
        auto sub = c.listen(
            checked, [](const auto&, const int&) {}, false, [&](std::exception_ptr) { ++errors; });
        c.notifier(input)->setState(-1);
        QCOMPARE(errors, 1);
        // Once a build has failed, read rethrows the stored exception; the next successful rebuild
        // replaces it.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.read(checked));
        c.notifier(input)->setState(3);
        QCOMPARE(c.read(checked), 3);
    }

    // ---- disposal ----

    void autoDisposeWaitsForTheLastWatcher()
    {
        int disposed = 0;
        // An autoDispose provider whose hook counts how many times the instance was disposed.
        Provider<int> room {[&](Ref& ref) {
                                ref.onDispose([&] { ++disposed; });
                                return 7;
                            },
            {.autoDispose = true}};
        ProviderContainer c;
        auto first = c.listen(room, [](const auto&, const int&) {});
        auto second = c.listen(room, [](const auto&, const int&) {});
        first.close();
        // One listener remains, so turning the event loop must not dispose the instance.
        QCoreApplication::processEvents();
        QVERIFY(c.exists(room));
        QCOMPARE(disposed, 0);

        second.close();
        // Disposal is only scheduled when the last listener closes and runs on a later event-loop
        // turn. A listener added before that turn cancels it.
        QVERIFY(c.exists(room)); // not before the event loop turns
        auto again = c.listen(room, [](const auto&, const int&) {});
        QCoreApplication::processEvents();
        QVERIFY(c.exists(room)); // a watcher came back in time
        QCOMPARE(disposed, 0);

        again.close();
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(room));
        QCOMPARE(disposed, 1);
    }

    void autoDisposeCascadesToUnusedSources()
    {
        // source is autoDispose, kept is not, and derived is autoDispose; kept and derived both
        // watch source.
        Provider<int> source {[](Ref&) { return 1; }, {.autoDispose = true}};
        Provider<int> kept {[&](Ref& ref) { return ref.watch(source) + 1; }, {.autoDispose = false}};
        Provider<int> derived {[&](Ref& ref) { return ref.watch(source) + 2; }, {.autoDispose = true}};
        ProviderContainer c;
        auto sub = c.listen(derived, [](const auto&, const int&) {});
        QCOMPARE(c.read(kept), 2);
        sub.close();
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(derived));
        QVERIFY(c.exists(kept));
        QVERIFY(c.exists(source)); // the kept-alive provider still watches it
        // Invalidating kept while nobody listens drops its build instead of rebuilding it. source
        // then loses its last watcher and is disposed on the next turn. The later read rebuilds
        // both and gives 1 + 1 = 2.
        c.invalidate(kept); // nobody looks: dropped, source loses its last watcher
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(source));
        QCOMPARE(c.read(kept), 2);
    }

    void invalidateRebuildsWatchedAndDefersTheRest()
    {
        int builds = 0;
        Provider<int> counter {[&](Ref&) { return ++builds; }};
        ProviderContainer c;
        QCOMPARE(c.read(counter), 1);
        // Nothing watches counter, so invalidate only marks it stale and builds stays 1 until the
        // next read.
        c.invalidate(counter);
        QCOMPARE(builds, 1); // nobody watches: next read builds
        QCOMPARE(c.read(counter), 2);
        QList<int> seen;
        auto sub = c.listen(counter, [&](const auto&, const int& v) { seen << v; });
        // With a listener present, invalidate rebuilds at once and notifies with 3. refresh then
        // invalidates and reads, returning the fourth build.
        c.invalidate(counter);
        QCOMPARE(seen, QList<int> {3});
        QCOMPARE(c.refresh(counter), 4);
    }

    // ---- families ----

    void familiesKeepOneInstancePerArgument()
    {
        int builds = 0;
        // Each distinct argument gets its own cached instance inside the container.
        ProviderFamily<QString, int> name {[&](Ref&, const int& id) {
            ++builds;
            return QStringLiteral("người %1").arg(id);
        }};
        ProviderContainer c;
        QCOMPARE(c.read(name(1)), QStringLiteral("người 1"));
        QCOMPARE(c.read(name(2)), QStringLiteral("người 2"));
        QCOMPARE(c.read(name(1)), QStringLiteral("người 1"));
        QCOMPARE(builds, 2);
        // Invalidating the family object invalidates every member. Only name(2) is read again, so
        // builds goes from 2 to 3.
        c.invalidate(name); // the whole family
        QCOMPARE(c.read(name(2)), QStringLiteral("người 2"));
        QCOMPARE(builds, 3);
    }

    void structArgumentsKeyAFamily()
    {
        // QPair arguments are compared by value, so width({2, 9}) built twice refers to the same
        // instance.
        ProviderFamily<int, QPair<int, int>> width {[](Ref&, const QPair<int, int>& r) { return r.second - r.first; }};
        ProviderContainer c;
        QCOMPARE(c.read(width({2, 9})), 7);
        QVERIFY(c.exists(width({2, 9})));
        // exists() reports without building, and {2, 8} was never read.
        QVERIFY(!c.exists(width({2, 8})));
    }

    // ---- asynchronous values ----

    void asyncNotifierLoadsAndTakesLiveChanges()
    {
        ProviderContainer c;
        QList<AsyncValue<QList<Message>>> states;
        auto sub = c.listen(
            messagesProvider("g1"), [&](const auto&, const AsyncValue<QList<Message>>& v) { states << v; }, true);
        QCOMPARE(states.size(), 1);
        QVERIFY(states[0].isLoading());
        QVERIFY(!states[0].hasValue());

        auto* room = c.notifier(messagesProvider("g1"));
        // Three notifications are expected: the initial loading state, the insert, and the loaded
        // page. states[2] shows that the page's rows replaced the list the insert made.
        room->onInsert({"live"}); // a live insert before the first page: kept by the notifier
        backend.answer("g1", {{"m2"}, {"m1"}});
        QTRY_COMPARE(states.size(), 3);
        QCOMPARE(states[2].value(), (QList<Message> {{"m2"}, {"m1"}}));
        room->onInsert({"m3"});
        QCOMPARE(c.read(messagesProvider("g1")).value().first().id, QStringLiteral("m3"));
        // Reading g2 creates a new room, which makes the second backend request and is still
        // loading.
        QCOMPARE(c.read(messagesProvider("g2")).isLoading(), true);
        QCOMPARE(backend.requests, 2);
    }

    void asyncErrorAndRefreshKeepingData()
    {
        ProviderContainer c;
        auto sub = c.listen(messagesProvider("g1"), [](const auto&, const auto&) {});
        backend.answer("g1", {{"m1"}});
        QTRY_VERIFY(c.read(messagesProvider("g1")).hasValue());

        // Invalidation while watched starts a rebuild at once. The state becomes loading and
        // refreshing while keeping the last value.
        c.invalidate(messagesProvider("g1")); // reload
        auto reloading = c.read(messagesProvider("g1"));
        QVERIFY(reloading.isLoading());
        QVERIFY(reloading.isRefreshing());
        QCOMPARE(reloading.value(), QList<Message> {{"m1"}}); // the previous data stays visible

        backend.fail("g1", "mất kết nối");
        QTRY_VERIFY(c.read(messagesProvider("g1")).hasError());
        auto failed = c.read(messagesProvider("g1"));
        QVERIFY(!failed.isLoading());
        QCOMPARE(failed.errorMessage(), QStringLiteral("mất kết nối"));
        // After the failure the error is set and loading ends, but the previous data is still
        // reachable through valueOrNull.
        QCOMPARE(*failed.valueOrNull(), QList<Message> {{"m1"}});
        // when() takes data, loading and error branches and picks error here even though a value
        // is still held.
        const QString shown = failed.when([](const QList<Message>&) { return QStringLiteral("data"); },
            [] { return QStringLiteral("loading"); }, [](std::exception_ptr) { return QStringLiteral("error"); });
        QCOMPARE(shown, QStringLiteral("error"));
    }

    void futureProviderRebuildsWithItsSource()
    {
        StateProvider<QString> roomId {[](Ref&) { return QStringLiteral("a"); }};
        // The builder reads roomId before awaiting, so a change of roomId starts a new build with
        // a new backend request.
        FutureProvider<int> count {[&](Ref& ref) -> QCoro::Task<int> {
            const QString id = ref.watch(roomId);
            const auto rows = co_await backend.page(id);
            co_return int(rows.size());
        }};
        ProviderContainer c;
        auto sub = c.listen(count, [](const auto&, const auto&) {});
        // Rebuilding for "b" while page "a" is pending leaves the first build's result stale.
        c.notifier(roomId)->setState("b"); // the first load is now stale
        backend.answer("a", {{"1"}, {"2"}, {"3"}});
        backend.answer("b", {{"1"}});
        QTRY_VERIFY(c.read(count).hasValue());
        // Page "a" has 3 rows and page "b" has 1; the value 1 shows that only the current build's
        // result is stored.
        QCOMPARE(c.read(count).value(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(c.read(count).value(), 1); // the stale answer never lands
    }

    void streamProviderFollowsALiveSource()
    {
        // A live query: a first load, then a new value at every change event, until disposed.
        struct Channel {
            std::function<void()> onChange;
            bool open = true;
        };
        // Shared so the test, the onChange closure and the dispose hook all reach the same channel
        // after the builder returns.
        auto channel = std::make_shared<Channel>();
        int votes = 0;
        StreamProviderFamily<int, QString> pollVotes {
            [&](Ref& ref, StreamSink<int> sink, const QString& pollId) {
                Q_ASSERT(pollId == QStringLiteral("p1"));
                sink.add(votes);
                channel->open = true;
                channel->onChange = [sink, &votes] {
                    if (votes < 0)
                        sink.addError(std::make_exception_ptr(std::runtime_error("đọc lỗi")));
                    else
                        sink.add(votes);
                };
                ref.onDispose([channel] { channel->open = false; });
            },
            {.autoDispose = true}};
        ProviderContainer c;
        QList<int> seen;
        {
            // The listener records only values without an error. It has no immediate call, so the
            // initial 0 is never recorded.
            auto sub = c.listen(pollVotes("p1"), [&](const auto&, const AsyncValue<int>& v) {
                if (v.hasValue() && !v.hasError())
                    seen << v.value();
            });
            QCOMPARE(c.read(pollVotes("p1")).value(), 0);
            votes = 2;
            channel->onChange();
            votes = -1;
            channel->onChange();
            // After addError the state carries the error but keeps the last value, 2.
            const auto failed = c.read(pollVotes("p1"));
            QCOMPARE(failed.errorMessage(), QStringLiteral("đọc lỗi"));
            QCOMPARE(*failed.valueOrNull(), 2);
            votes = 3;
            channel->onChange();
        }
        // The subscription ended with the block; this turn runs the deferred auto-dispose, whose
        // hook closes the channel.
        QCoreApplication::processEvents();
        QVERIFY(!channel->open);
        channel->onChange(); // a late event of a closed channel changes nothing
        QVERIFY(!c.exists(pollVotes("p1")));
        // 2 and 3 reached the listener; 0 came before listening and the error was filtered out.
        QCOMPARE(seen, (QList<int> {2, 3}));
    }

    void reloadForAnotherUserShowsLoadingNotTheOldUsersData()
    {
        // Keyed to the signed-in user: after a change of user the screen shows loading, never the
        // previous user's answer; a plain refresh keeps showing what it had.
        FutureProvider<QList<Message>> myRows {[](Ref& ref) -> QCoro::Task<QList<Message>> {
            // The page is requested under the user id, or "-" when signed out, so each user gets a
            // separate backend entry.
            const QString user = ref.watch(currentUserIdProvider).value_or("-");
            co_return co_await backend.page(user);
        }};
        // Maps an AsyncValue to the first row's id, or to "loading" or "error", so each assertion
        // checks what a screen would display.
        auto shown = [](const AsyncValue<QList<Message>>& v) {
            return v.when([](const QList<Message>& l) { return l.value(0).id; },
                [] { return QStringLiteral("loading"); }, [](std::exception_ptr) { return QStringLiteral("error"); });
        };
        ProviderContainer c;
        auto* auth = c.notifier(authControllerProvider);
        auth->signIn("u1");
        {
            auto screen = c.listen(myRows, [](auto&&...) {});
            backend.answer("u1", {{"u1's row"}});
            QTRY_COMPARE(shown(c.read(myRows)), QStringLiteral("u1's row"));

            // A plain invalidate is a refresh: the previous rows stay visible while the same
            // user's page is reloaded.
            c.invalidate(myRows); // refresh: the same user's rows stay on screen meanwhile
            QVERIFY(c.read(myRows).isRefreshing());
            QCOMPARE(shown(c.read(myRows)), QStringLiteral("u1's row"));
            backend.answer("u1", {{"u1's row"}});
            QTRY_VERIFY(!c.read(myRows).isLoading());

            auth->signIn("u2"); // watched: rebuilt at once
            // A rebuild caused by a dependency change counts as reloading, not refreshing, and
            // when() takes the loading branch instead of showing u1's rows.
            QVERIFY(c.read(myRows).isReloading());
            QVERIFY(!c.read(myRows).isRefreshing());
            QCOMPARE(shown(c.read(myRows)), QStringLiteral("loading"));
            backend.answer("u2", {{"u2's row"}});
            QTRY_COMPARE(shown(c.read(myRows)), QStringLiteral("u2's row"));
        }
        // myRows is not autoDispose, so it stays mounted without watchers and is rebuilt lazily
        // from the latest user on the next read.
        auth->signOut(); // nobody watches: rebuilt on the next read
        auth->signIn("u3");
        QCOMPARE(shown(c.read(myRows)), QStringLiteral("loading"));
        backend.answer("u3", {{"u3's row"}});
        QTRY_COMPARE(shown(c.read(myRows)), QStringLiteral("u3's row"));
    }

    void futureWaitsForData()
    {
        ProviderContainer c;
        // The answer is posted to the event loop so it runs after c.future() has built the room
        // and requested page "g9", while wait spins the loop.
        QTimer::singleShot(0, [] { backend.answer("g9", {{"x"}}); });
        const auto rows = tl::test::wait(c.future(messagesProvider("g9")), 5000);
        QCOMPARE(rows, QList<Message> {{"x"}});

        QTimer::singleShot(0, [] { backend.fail("g8", "hỏng"); });
        // A failed page makes the future throw the stored exception out of wait.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, tl::test::wait(c.future(messagesProvider("g8")), 5000));
    }

    void notifierDiesWithItsLastWatcher()
    {
        ProviderContainer c;
        auto sub = c.listen(messagesProvider("g1"), [](const auto&, const auto&) {});
        QPointer<MessagesNotifier> room = c.notifier(messagesProvider("g1"));
        // lifetime() returns a token that tests as true while the notifier exists and false after
        // it is destroyed.
        auto alive = room->lifetime();
        QVERIFY(alive);
        sub.close();
        QCoreApplication::processEvents();
        // Deferred deletions are flushed before checking the QPointer and the lifetime token, so
        // the notifier's deletion is expected to be queued as a deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
        QVERIFY(!room);
        QCOMPARE(MessagesNotifier::disposedRooms, QStringList {"g1"});
        QCOMPARE(messagesNotifiersAlive, 0);
        // The page settles after its room is gone; the test expects no new instance to appear.
        backend.answer("g1", {{"late"}}); // the page of a closed room is dropped
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(messagesProvider("g1")));
    }

    // ---- cycles ----

    void cycleIsAnErrorNotAHang()
    {
        Provider<int>* bPtr = nullptr;
        // a refers to b through a pointer assigned after b exists, because a's builder cannot name
        // b directly.
        Provider<int> a {[&](Ref& ref) { return ref.watch(*bPtr) + 1; }, {.name = "a"}};
        Provider<int> b {[&](Ref& ref) { return ref.watch(a) + 1; }, {.name = "b"}};
        bPtr = &b;
        ProviderContainer c;
        // Reading either end of the loop, or a provider that watches itself, throws
        // CircularDependencyError instead of recursing.
        QVERIFY_THROWS_EXCEPTION(CircularDependencyError, c.read(a));
        QVERIFY_THROWS_EXCEPTION(CircularDependencyError, c.read(b));

        Provider<int>* selfPtr = nullptr;
        Provider<int> self {[&](Ref& ref) { return ref.watch(*selfPtr); }, {.name = "self"}};
        selfPtr = &self;
        QVERIFY_THROWS_EXCEPTION(CircularDependencyError, c.read(self));
    }

    void cycleFormedByALaterRebuildIsRefused()
    {
        StateProvider<bool> closeLoop {[](Ref&) { return false; }};
        Provider<int>* topPtr = nullptr;
        Provider<int> bottom {
            [&](Ref& ref) { return ref.watch(closeLoop) ? ref.watch(*topPtr) : 0; }, {.name = "bottom"}};
        Provider<int> top {[&](Ref& ref) { return ref.watch(bottom) + 1; }, {.name = "top"}};
        topPtr = &top;
        ProviderContainer c;
        int errors = 0;
        auto sub = c.listen(
            top, [](const auto&, const int&) {}, false, [&](std::exception_ptr) { ++errors; });
        QCOMPARE(c.read(top), 1);
        c.notifier(closeLoop)->setState(true);
        // The rebuild that closes the loop reports through the error callback, and bottom's stored
        // error is the cycle.
        QVERIFY(errors >= 1);
        QVERIFY_THROWS_EXCEPTION(CircularDependencyError, c.read(bottom));
        // Opening the loop again rebuilds bottom without watching top, so top reads 0 + 1.
        c.notifier(closeLoop)->setState(false); // and it recovers
        QCOMPARE(c.read(top), 1);
    }

    // ---- overrides, widgets ----

    void overrideReplacesABuilder()
    {
        ProviderContainer c;
        // The override's builder replaces the real one, so the signed-in user "real" no longer
        // affects the value read.
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("tester"); });
        c.notifier(authControllerProvider)->signIn("real");
        QCOMPARE(c.read(currentUserIdProvider), std::optional<QString>("tester"));
        // For a notifier family the override is a factory that receives the argument and returns
        // the notifier instance.
        c.overrideWith(messagesProvider, [](const QString& id) {
            auto n = std::make_unique<MessagesNotifier>(id + "-fake");
            return n;
        });
        QVERIFY(c.notifier(messagesProvider("g"))->groupId() == QStringLiteral("g-fake"));
    }

    // A test that replaces a service after a screen has used it must not keep the old one.
    void overrideAfterUseRebuildsTheInstance()
    {
        ProviderContainer c;
        std::optional<QString> seen;
        auto sub = c.listen(
            currentUserIdProvider, [&](const auto&, const std::optional<QString>& v) { seen = v; }, true);
        QCOMPARE(seen, std::nullopt);
        // Overriding a provider that is already mounted rebuilds it and notifies its listener, so
        // seen changes from nullopt to "tester".
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("tester"); });
        QCOMPARE(c.read(currentUserIdProvider), std::optional<QString>("tester"));
        QCOMPARE(seen, std::optional<QString>("tester"));

        QCOMPARE(c.notifier(messagesProvider("g"))->groupId(), QStringLiteral("g"));
        c.overrideWith(
            messagesProvider, [](const QString& id) { return std::make_unique<MessagesNotifier>(id + "-fake"); });
        // The already-built room "g" is replaced by one made by the new factory.
        QCOMPARE(c.notifier(messagesProvider("g"))->groupId(), QStringLiteral("g-fake"));
    }

    void widgetWatchFollowsTheWidgetsLifetime()
    {
        ProviderContainer c;
        QWidget window;
        // attachContainer ties the container to the window, and containerOf finds it from a child
        // widget.
        attachContainer(&window, &c);
        auto* label = new QLabel(&window);
        QCOMPARE(containerOf(label), &c);

        // watch calls the callback with the current value at once, so the label shows the loading
        // text before any page arrives.
        watch(label, messagesProvider("g1"), [label](const AsyncValue<QList<Message>>& v) {
            label->setText(v.when([](const QList<Message>& l) { return QStringLiteral("%1 tin nhắn").arg(l.size()); },
                [] { return QStringLiteral("Đang tải…"); }, [](std::exception_ptr) { return QStringLiteral("Lỗi"); }));
        });
        QCOMPARE(label->text(), QStringLiteral("Đang tải…"));
        backend.answer("g1", {{"a"}, {"b"}});
        QTRY_COMPARE(label->text(), QStringLiteral("2 tin nhắn"));

        // Deleting the widget ends its watch; the autoDispose room then goes away on the next
        // event-loop turn.
        delete label; // the room closes with its last widget
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(messagesProvider("g1")));
    }

    void widgetOutsideAWindowIsRefusedPolitely()
    {
        QWidget orphan;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside any window"));
        // A widget with no attached container gets a falsy handle and a warning matching "outside
        // any window".
        QVERIFY(!watch(&orphan, currentUserIdProvider, [](const std::optional<QString>&) {}));
    }

    void refOfAnEndedBuildRefusesWork()
    {
        StateProvider<int> input {[](Ref&) { return 1; }};
        std::optional<Ref> kept;
        Provider<int> holder {[&](Ref& ref) {
            // Keeps a copy of the build's Ref beyond the build itself.
            kept.emplace(ref);
            return ref.watch(input);
        }};
        ProviderContainer c;
        c.read(holder);
        std::optional<Ref> first = kept;
        QVERIFY(first->mounted());
        c.invalidate(holder);
        // Invalidation ends that build, so the old Ref reports unmounted and read through it
        // throws DisposedError. The next build hands out a new, mounted Ref.
        QVERIFY(!first->mounted());
        QVERIFY_THROWS_EXCEPTION(DisposedError, first->read(input));
        c.read(holder);
        QVERIFY(kept->mounted());
    }

    // ---- how the screens and services use it ----

    void roomClosesItsChannelAndTimersWithItsLastWatcher()
    {
        // Each open room holds a live channel and a reconnect timer; both end with its last
        // watcher, and another room open meanwhile keeps its own.
        struct Channel {
            QString topic;
            bool open = true;
        };
        // A static local, because the local LiveRoom class cannot use the enclosing function's
        // automatic variables. It is cleared since a static keeps its contents between runs.
        static QList<std::shared_ptr<Channel>> channels;
        channels.clear();
        // Each build opens a channel and starts a timer parented to the notifier, so the timer
        // dies with the notifier. The dispose hook marks the channel closed.
        class LiveRoom : public Notifier<int> {
        public:
            explicit LiveRoom(const QString& groupId)
                : groupId_(groupId)
            {
            }
            QPointer<QTimer> timer;
            std::shared_ptr<Channel> channel;
            void onEvent() { setState(state() + 1); }

        protected:
            int build() override
            {
                channel = std::make_shared<Channel>(Channel {QStringLiteral("messages:%1").arg(groupId_)});
                channels << channel;
                timer = new QTimer(this);
                timer->start(60000);
                ref().onDispose([c = channel] { c->open = false; });
                return 0;
            }

        private:
            QString groupId_;
        };
        NotifierProviderFamily<LiveRoom, QString> rooms {{.autoDispose = true, .name = "rooms"}};
        ProviderContainer c;
        QWidget window;
        attachContainer(&window, &c);
        auto* roomA = new QLabel(&window);
        auto* roomAPanel = new QLabel(&window);
        auto* roomB = new QLabel(&window);
        // Two labels watch room "a" and one watches room "b"; the two rooms' builds opened 2
        // channels.
        for (auto* label : {roomA, roomAPanel})
            watch(label, rooms("a"), [label](int n) { label->setNum(n); });
        watch(roomB, rooms("b"), [roomB](int n) { roomB->setNum(n); });
        QPointer<LiveRoom> a = c.notifier(rooms("a"));
        QPointer<QTimer> aTimer = a->timer;
        auto aChannel = a->channel;
        QCOMPARE(channels.size(), 2);

        a->onEvent();
        // onEvent sets the state to 0 + 1, and the remaining watcher's label shows it at once.
        QCOMPARE(roomAPanel->text(), QStringLiteral("1"));
        delete roomA;
        QCoreApplication::processEvents();
        QVERIFY(aChannel->open); // the side panel still shows the room
        QVERIFY(aTimer->isActive());

        delete roomAPanel;
        QCoreApplication::processEvents();
        // Deferred deletions are flushed so the notifier and its child timer are gone before the
        // QPointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!aChannel->open);
        QVERIFY(!a);
        QVERIFY(!aTimer);
        QVERIFY(!c.exists(rooms("a")));
        QVERIFY(c.exists(rooms("b")));
        QVERIFY(channels[1]->open);

        // Opened again, the room starts over with a new channel.
        auto* again = new QLabel(&window);
        watch(again, rooms("a"), [again](int n) { again->setNum(n); });
        // The reopened room runs a fresh build: its state restarts at 0 and a third channel is
        // opened.
        QCOMPARE(again->text(), QStringLiteral("0"));
        QCOMPARE(channels.size(), 3);
        QVERIFY(channels[2]->open);
    }

    void roomStateFollowsTheSignedInUser()
    {
        // A room that reads who is signed in starts over for another user: the old notifier
        // is unmounted, its timer ends and its page still in flight is dropped.
        static int alive = 0;
        class UserRoom : public AsyncNotifier<QList<Message>> {
        public:
            explicit UserRoom(const QString& groupId)
                : groupId_(groupId)
            {
                ++alive;
            }
            ~UserRoom() override { --alive; }
            QPointer<QTimer> timer;
            std::optional<QString> user;

        protected:
            QCoro::Task<QList<Message>> build() override
            {
                // Watching the user id makes a sign-in change rebuild the room, and the test
                // expects a new notifier instance to replace this one.
                user = ref().watch(currentUserIdProvider);
                timer = new QTimer(this);
                timer->start(60000);
                // Taken before the await because the notifier may be destroyed while the page is
                // pending.
                auto self = lifetime();
                auto rows = co_await backend.page(groupId_ + "/" + user.value_or("-"));
                // If the notifier was destroyed during the wait, the build returns an empty list
                // instead of the fetched rows.
                if (!self)
                    co_return {};
                co_return rows;
            }

        private:
            QString groupId_;
        };
        AsyncNotifierProviderFamily<UserRoom, QString> rooms {{.autoDispose = true}};
        ProviderContainer c;
        auto* auth = c.notifier(authControllerProvider);
        auth->signIn("u1");
        QList<AsyncValue<QList<Message>>> seen;
        auto sub = c.listen(rooms("g"), [&](const auto&, const AsyncValue<QList<Message>>& v) { seen << v; });
        QPointer<UserRoom> first = c.notifier(rooms("g"));
        QCOMPARE(first->user, std::optional<QString>("u1"));
        QPointer<QTimer> firstTimer = first->timer;

        auth->signIn("u2");
        QPointer<UserRoom> second = c.notifier(rooms("g"));
        // The u2 sign-in unmounted the first notifier and created a second one, whose build
        // requested "g/u2".
        QVERIFY(second != first);
        QVERIFY(!first->mounted());
        QCOMPARE(second->user, std::optional<QString>("u2"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!firstTimer);
        QCOMPARE(alive, 1);

        // Answering the old user's page after its room was replaced must not reach the state or
        // the listener.
        backend.answer("g/u1", {{"old user's row"}});
        backend.answer("g/u2", {{"m"}});
        QTRY_VERIFY(c.read(rooms("g")).hasValue());
        QCOMPARE(c.read(rooms("g")).value(), QList<Message> {{"m"}});
        for (const auto& v : seen)
            QVERIFY(!v.hasValue() || v.value() != QList<Message> {{"old user's row"}});

        sub.close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(alive, 0);
    }

    void serviceOutlivesTheShellAndEndsAtSignOut()
    {
        // The shell starts a kept-alive service by watching it; the service keeps running after
        // the shell leaves, ends its timer at sign-out, and starts again with the next shell.
        ProviderContainer c;
        c.notifier(authControllerProvider)->signIn("u1");
        // The unique_ptr holds the subscription, so reset() closes it and later assignment opens a
        // new one.
        auto shell = std::make_unique<ProviderSubscription<int>>(c.listen(heartbeatProvider, [](auto&&...) {}));
        QPointer<QTimer> timer = heartbeat.timer;
        QVERIFY(timer && timer->isActive());
        shell.reset();
        QCoreApplication::processEvents();
        // heartbeatProvider is not autoDispose, so it stays mounted and its timer keeps running
        // after its only listener closes.
        QVERIFY(c.exists(heartbeatProvider));
        QVERIFY(timer && timer->isActive());

        // Sign-out rebuilds the still-mounted service for no user, which disposes the u1 timer.
        c.notifier(authControllerProvider)->signOut();
        QVERIFY(!timer);
        QCOMPARE(heartbeat.disposals, 1);
        c.notifier(authControllerProvider)->signIn("u2");
        shell = std::make_unique<ProviderSubscription<int>>(c.listen(heartbeatProvider, [](auto&&...) {}));
        QVERIFY(heartbeat.timer && heartbeat.timer->isActive());
        QCOMPARE(heartbeat.users.last(), QStringLiteral("u2"));
    }

    // ---- re-entrancy and failures ----

    void listenerThatChangesStateSeesConsistentValues()
    {
        // One listener of `a` moves `b`; another listener of `a` reads what depends on `b`.
        StateProvider<int> a {[](Ref&) { return 0; }};
        StateProvider<int> b {[](Ref&) { return 0; }};
        Provider<int> bTwice {[&](Ref& ref) { return ref.watch(b) * 2; }};
        ProviderContainer c;
        // Keeps bTwice mounted so changes of b rebuild it eagerly.
        auto keep = c.listen(bTwice, [](auto&&...) {});
        QList<int> read;
        // mover is registered before reader, and reader must see bTwice for the new b: 3 * 2 = 6,
        // not the stale 0.
        auto mover = c.listen(a, [&](const auto&, const int& v) { c.notifier(b)->setState(v); });
        auto reader = c.listen(a, [&](const auto&, const int&) { read << c.read(bTwice); });
        c.notifier(a)->setState(3);
        QCOMPARE(read, QList<int> {6});
    }

    void listenerInvalidatingDuringNotification()
    {
        int builds = 0;
        StateProvider<int> a {[](Ref&) { return 0; }};
        Provider<int> counter {[&](Ref&) { return ++builds; }};
        ProviderContainer c;
        QList<int> counts;
        QList<int> readBack;
        auto counted = c.listen(counter, [&](const auto&, const int& v) { counts << v; });
        auto sub = c.listen(a, [&](const auto&, const int&) {
            // Invalidating then reading inside a listener builds counter once: the read returns 2,
            // and counter's own listener is notified once with 2.
            c.invalidate(counter);
            readBack << c.read(counter); // the new value, built once
        });
        c.notifier(a)->setState(1);
        QCOMPARE(readBack, QList<int> {2});
        QCOMPARE(counts, QList<int> {2});
        QCOMPARE(c.read(counter), 2);
    }

    void changesReachWatchersDuringAModalLoopInAListener()
    {
        // A listener that opens a modal dialog runs a nested event loop; what changes meanwhile
        // must still reach the dialog's own watchers.
        StateProvider<int> trigger {[](Ref&) { return 0; }};
        StateProvider<int> count {[](Ref&) { return 0; }};
        ProviderContainer c;
        QList<int> shownInDialog;
        bool timedOut = false;
        // The listener runs a nested QEventLoop, as a modal dialog would, while the outer setState
        // is still in progress.
        auto sub = c.listen(trigger, [&](const auto&, const int&) {
            QEventLoop dialog;
            auto inner = c.listen(count, [&](const auto&, const int& v) {
                shownInDialog << v;
                dialog.quit();
            });
            // Posted to the dialog loop so the change happens while the listener is still inside
            // exec().
            QTimer::singleShot(0, &dialog, [&] { c.notifier(count)->setState(5); });
            // The 2 s guard ends the loop if the inner listener is never notified; timedOut then
            // fails the test.
            QTimer::singleShot(2000, &dialog, [&] {
                timedOut = true;
                dialog.quit();
            });
            dialog.exec();
        });
        c.notifier(trigger)->setState(1);
        QVERIFY(!timedOut);
        QCOMPARE(shownInDialog, QList<int> {5});
    }

    void anyThrowingListenerLeavesTheOthersInformed()
    {
        StateProvider<int> n {[](Ref&) { return 0; }};
        Provider<int> checked {[&](Ref& ref) {
            if (ref.watch(n) < 0)
                throw std::runtime_error("âm");
            return ref.watch(n);
        }};
        ProviderContainer c;
        QList<QString> heard;
        // Throws a non-std value from the data callback and throws again from the error callback.
        auto odd = c.listen(
            checked, [](const auto&, const int&) { throw 42; }, false,
            [](std::exception_ptr) { throw std::runtime_error("onError hỏng"); });
        auto good = c.listen(
            checked, [&](const auto&, const int& v) { heard << QString::number(v); }, false,
            [&](std::exception_ptr) { heard << "error"; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener .* threw"));
        c.notifier(n)->setState(1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener .* threw"));
        c.notifier(n)->setState(-1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener .* threw"));
        c.notifier(n)->setState(2);
        // Each setState makes one of the odd listener's callbacks throw and so logs one warning.
        // good still hears 1, the error for -1, and 2.
        QCOMPARE(heard, (QList<QString> {"1", "error", "2"}));
    }

    void widgetDeletedByItsOwnWatchCallback_data()
    {
        QTest::addColumn<int>("closeAt");
        // closeAt 0 deletes the label inside watch's immediate first call. closeAt 2 deletes it on
        // a later change.
        QTest::newRow("on the first value") << 0;
        QTest::newRow("on a later change") << 2;
    }
    void widgetDeletedByItsOwnWatchCallback()
    {
        QFETCH(int, closeAt);
        StateProvider<int> n {[](Ref&) { return 0; }, {.autoDispose = true}};
        ProviderContainer c;
        QWidget window;
        attachContainer(&window, &c);
        QPointer<QLabel> label = new QLabel(&window);
        // The raw pointer is captured because the callback deletes the label, which nulls the
        // QPointer.
        QLabel* raw = label;
        QList<int> seen;
        QPointer<WatchHandle> handle = watch(label.data(), n, [&, raw](int v) {
            seen << v;
            if (v == closeAt)
                delete raw; // a screen that closes itself on this value
        });
        // When the label is deleted during watch itself, the returned handle is already gone.
        QCOMPARE(bool(handle), closeAt != 0);
        if (closeAt != 0) {
            // keep listens to n only until the if block ends, so afterwards nothing holds the
            // autoDispose provider.
            auto keep = c.listen(n, [](auto&&...) {});
            for (int v = 1; v <= 3; ++v)
                c.notifier(n)->setState(v);
        }
        QVERIFY(!label);
        QCOMPARE(seen.last(), closeAt);
        QCoreApplication::processEvents();
        // With the label gone and keep closed, auto-dispose removes n on this turn.
        QVERIFY(!c.exists(n));
    }

    void pendingFutureGetsTheErrorOfARebuildThatThrows()
    {
        // A caller waits for a room's first page; the room is reloaded and its notifier cannot
        // even be created this time: the caller gets that error instead of waiting forever.
        static bool refuse = false;
        refuse = false;
        // A factory-built family whose factory throws once refuse is set, so the invalidated room
        // cannot be recreated.
        AsyncNotifierProviderFamily<MessagesNotifier, QString> rooms {[](const QString& groupId) {
            if (refuse)
                throw std::invalid_argument("phòng không hợp lệ");
            return std::make_unique<MessagesNotifier>(groupId);
        }};
        ProviderContainer c;
        // Posted so that c.future() first builds "r1" with a working factory. The invalidation
        // then runs while wait spins the loop.
        QTimer::singleShot(0, [&] {
            refuse = true;
            c.invalidate(rooms("r1"));
        });
        // The pending future receives the factory's exception instead of waiting for the page that
        // will never be answered.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, tl::test::wait(c.future(rooms("r1")), 3000));
        QVERIFY(c.read(rooms("r1")).hasError());
    }

    void futureOfAReadyValueLetsAnAutoDisposeInstanceGo()
    {
        int closed = 0;
        // The stream emits 4 immediately, and its hook counts disposals.
        StreamProvider<int> ready {[&](Ref& ref, StreamSink<int> sink) {
                                       sink.add(4);
                                       ref.onDispose([&] { ++closed; });
                                   },
            {.autoDispose = true}};
        ProviderContainer c;
        // c.future alone mounts the autoDispose provider. Once the future resolves with 4, nothing
        // holds it, so it is disposed on the next turn.
        QCOMPARE(tl::test::wait(c.future(ready), 3000), 4);
        QCoreApplication::processEvents();
        QVERIFY(!c.exists(ready));
        QCOMPARE(closed, 1);
    }

    void containerOutlivedByItsWindow()
    {
        QWidget window;
        {
            ProviderContainer c;
            attachContainer(&window, &c);
            // The container is destroyed at the end of the block while the window lives on;
            // containerOf then returns nullptr.
            QCOMPARE(containerOf(&window), &c);
        }
        QCOMPARE(containerOf(&window), nullptr);
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because TestState declares Q_OBJECT in this file.
QTEST_MAIN(TestState)
#include "test_state.moc"
