// The task list of two signed-in clients on the local backend: each sees the other's task,
// subtask and comment changes without reloading, and hears what concerns it.
#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/services/tray_service.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_invite_message.h"
#include "support/coro_wait.h"
#include "tests/backend/backend_client.h"

#include <QDeadlineTimer>
#include <QTest>

// Registers the list-of-states type with Qt's meta-type system so that QFETCH in foregroundRefresh
// can carry it as a data-driven column.
Q_DECLARE_METATYPE(QList<tl::AppLifecycleState>)

using namespace tl;
using namespace tl::backend::test;
namespace sb = tl::supabase;

namespace {
// Every test user made by join gets this password, and signInWithPassword uses it again for that
// user.
const QString password = QStringLiteral("MatKhau-Thu@1");

// One message that a member's notification sink received: its title, its body and the id of the
// task it concerns, in the order the sink callback passes them.
struct Notice {
    QString title, body, taskId;
};

// One signed-in client: its session, its own backend client, a provider container wired to that
// client, and the notices its sink collected. The container is declared after the client, so it is
// destroyed first and never outlives the raw client pointer it captured. The sink captures the
// Member's address, so a Member must stay in place after join.
struct Member {
    Session session;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    QList<Notice> notices;

    // Reads tasksProvider once and returns nullopt while it has no value, for example while
    // loading; otherwise it returns a copy of the current list.
    std::optional<TaskList> list() const
    {
        const auto v = container->read(tasksProvider);
        return v.hasValue() ? std::optional<TaskList>(v.value()) : std::nullopt;
    }
    // A copy: the list may be replaced while the test looks at it.
    std::optional<Task> task(const QString& id) const
    {
        const auto l = list();
        // find points into the local copy l, so the task is copied out before l goes out of scope.
        const Task* t = l ? l->find(id) : nullptr;
        return t ? std::optional<Task>(*t) : std::nullopt;
    }
};

// Timers that fire only when the test says so, on a clock the test moves.
struct FakeClock {
    // One timer request: the delay asked for, the callback, and whether its handle still exists.
    // The clock's list and the Timer share the slot, so the clock can still see a timer after the
    // code under test has dropped it.
    struct Slot {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool live = true;
    };
    // The handle given to the code under test. It never fires on its own, and destroying it marks
    // its slot dead, which is how cancelling a timer shows up in live().
    class Timer final : public GuardTimer {
    public:
        explicit Timer(std::shared_ptr<Slot> s)
            : slot_(std::move(s))
        {
        }
        ~Timer() override { slot_->live = false; }

    private:
        std::shared_ptr<Slot> slot_;
    };

    // Starts at real time and then moves only when a test assigns to it.
    QDateTime now = QDateTime::currentDateTime();
    // Every slot started since the last clear, live or not; tests clear it so that they count only
    // the timers armed after that point.
    QList<std::shared_ptr<Slot>> timers;

    // Builds the environment the tasks notifier uses: now reads the fake clock, random always
    // returns a third of its bound, and startTimer records a slot and returns a Timer tied to it.
    // The lambdas capture this, so the clock must outlive any container that uses the environment.
    TaskListEnvironment environment()
    {
        TaskListEnvironment env;
        env.now = [this] { return now; };
        // A fixed third makes jittered delays predictable; a 3000 ms spread gives 1000 ms, the
        // reconnect delay the timing test expects.
        env.random = [](int bound) { return bound / 3; };
        env.startTimer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            auto slot = std::make_shared<Slot>(Slot {delay, std::move(fire)});
            timers.append(slot);
            return std::unique_ptr<GuardTimer>(std::make_unique<Timer>(slot));
        };
        return env;
    }
    // Slots whose handle still exists, in start order. Calling fire() on a slot does not take it
    // out of this list; only destroying its Timer does.
    QList<std::shared_ptr<Slot>> live() const
    {
        QList<std::shared_ptr<Slot>> out;
        for (const auto& s : timers)
            if (s->live)
                out.append(s);
        return out;
    }
};

// Generous: two clients' live channels on one backend that a whole test run shares.
bool waitUntil(const std::function<bool()>& done, int ms = 15000)
{
    // Polls every 10 ms through qWait, which runs the event loop so that network replies and
    // realtime messages are delivered meanwhile. done is checked once more after the deadline, so
    // a success at the last moment still counts.
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}
} // namespace

// Holds one backend environment, an HTTP helper, the admin session, and two members: owner_
// creates and assigns tasks, and assignee_ receives them. The members persist across all test
// functions, so their containers and channels carry over from one test to the next.
class TestTasksNotifierE2e : public QObject {
    Q_OBJECT

    Env env_;
    std::unique_ptr<Http> http_;
    Session admin_;
    Member owner_, assignee_;

    // Creates a backend user through the admin session, builds and initializes a new backend
    // client and signs it in, and only then builds the container. The overrides supply the client,
    // the user id, an empty profile, and a sink that appends each notification to this member's
    // notices.
    void join(Member& m, const QString& label)
    {
        m.session = createTestUser(*http_, admin_, label, password);
        sb::ClientOptions o;
        o.url = QUrl(env_.url);
        o.anonKey = QString::fromLatin1(env_.anonKey);
        m.client = std::make_unique<sb::SupabaseClient>(o);
        tl::test::wait(m.client->initialize());
        tl::test::wait(m.client->auth().signInWithPassword(m.session.email, password));
        m.container = std::make_unique<state::ProviderContainer>();
        const QString id = m.session.userId;
        // Captures the raw client pointer; this is sound only because Member destroys the
        // container before the client.
        m.container->overrideWith(backendClientProvider, [c = m.client.get()](state::Ref&) { return c; });
        m.container->overrideWith(currentUserIdProvider, [id](state::Ref&) { return std::optional<QString>(id); });
        m.container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        // The sink writes into this Member by address; owner_ and assignee_ are fields of the test
        // object, so the address stays fixed.
        Member* self = &m;
        m.container->overrideWith(taskNotificationSinkProvider, [self](state::Ref&) {
            return TaskNotificationSink([self](const QString& t, const QString& b, const QString& id) {
                self->notices.append({t, b, id});
            });
        });
    }

    // Sends a REST request with the member's access token, so the backend acts as that user. The
    // Prefer header asks for the affected rows in the reply, and callers read the new id from the
    // first element of that array.
    QJsonValue write(Member& by, const QByteArray& method, const QString& path, const QJsonObject& body)
    {
        return http_
            ->send(method, QStringLiteral("/rest/v1/") + path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                {{"Prefer", "return=representation"}}, by.session.accessToken)
            .json();
    }

    // A task of the owner's, given to the assignee; `extra` adds or replaces columns.
    QString sharedTask(const QString& prefix, const QJsonObject& extra = {})
    {
        // Marks the owner as creator and assigner and the assignee as the only assignee, in both
        // the single and the array columns.
        QJsonObject row {{"title", uniqueName(prefix)}, {"created_by", owner_.session.userId},
            {"assigned_by", owner_.session.userId}, {"assigned_by_ids", QJsonArray {owner_.session.userId}},
            {"assigned_to", assignee_.session.userId}, {"assigned_to_ids", QJsonArray {assignee_.session.userId}}};
        // Inserting replaces an existing key, so extra can override any default. If the insert
        // fails, at(0) on an empty array yields an undefined value and the id comes back empty,
        // which callers check.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return write(owner_, "POST", QStringLiteral("tasks"), row).toArray().at(0).toObject().value("id").toString();
    }

private slots:
    // Runs once before all tests: loads the backend settings, signs in the demo admin, and joins
    // both members. The run stops if the fixture backend did not start.
    void initTestCase()
    {
        env_ = Env::load();
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<Http>(env_);
        auto admin = signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        join(owner_, QStringLiteral("chu"));
        join(assignee_, QStringLiteral("nhan"));
        QVERIFY(!owner_.session.userId.isEmpty() && !assignee_.session.userId.isEmpty());
    }

    // Makes raw REST writes as one member and waits for the other member's container to catch up
    // through realtime. It covers creation and the assignment notice, a title edit, adding and
    // completing a subtask, a comment with its unread count and notice, mark-read, unassignment
    // and deletion.
    void liveChangesReachTheOtherClient()
    {
        // Both lists load (empty) and their channels join before anything happens.
        QVERIFY(waitUntil([&] { return owner_.list().has_value() && assignee_.list().has_value(); }));
        // There is no signal here for a channel having joined, so a fixed pause keeps the first
        // insert from arriving before the subscriptions exist.
        QTest::qWait(500);

        const QString title = uniqueName(QStringLiteral("Việc chung "));
        const QJsonObject created = write(owner_, "POST", QStringLiteral("tasks"),
            {{"title", title}, {"created_by", owner_.session.userId}, {"assigned_by", owner_.session.userId},
                {"assigned_by_ids", QJsonArray {owner_.session.userId}}, {"assigned_to", assignee_.session.userId},
                {"assigned_to_ids", QJsonArray {assignee_.session.userId}}})
                                        .toArray()
                                        .at(0)
                                        .toObject();
        const QString id = created.value("id").toString();
        QVERIFY(!id.isEmpty());
        // A new task enters through the reconcile, with its people.
        QVERIFY2(waitUntil([&] { return assignee_.task(id).has_value(); }), "the assignee never listed the task");
        // The task arrives with its assigned people resolved, not just as the bare row.
        QCOMPARE(assignee_.task(id)->assignees.size(), 1);
        QVERIFY(waitUntil([&] { return !assignee_.notices.isEmpty(); }));
        QCOMPARE(assignee_.notices.first().title, QStringLiteral("Bạn có nhiệm vụ"));
        QVERIFY(waitUntil([&] { return owner_.task(id).has_value(); }));

        write(owner_, "PATCH", QStringLiteral("tasks?id=eq.") + id, {{"title", title + QStringLiteral(" (sửa)")}});
        QVERIFY(waitUntil(
            [&] { return assignee_.task(id) && assignee_.task(id)->title.endsWith(QStringLiteral("(sửa)")); }));

        const QString sub = write(owner_, "POST", QStringLiteral("task_checklist"),
            {{"task_id", id}, {"title", "Bước một"}, {"created_by", owner_.session.userId}})
                                .toArray()
                                .at(0)
                                .toObject()
                                .value("id")
                                .toString();
        // checklistTotal counts the subtasks; the assignee then completes one, and the change must
        // reach the owner in the opposite direction.
        QVERIFY(waitUntil([&] { return assignee_.task(id) && assignee_.task(id)->checklistTotal == 1; }));
        write(assignee_, "PATCH", QStringLiteral("task_checklist?id=eq.") + sub, {{"status", "done"}, {"done", true}});
        QVERIFY(waitUntil([&] { return owner_.task(id) && owner_.task(id)->checklistDone == 1; }));

        // Cleared so that the notice checked next comes from the comment, not from the earlier
        // assignment.
        assignee_.notices.clear();
        write(owner_, "POST", QStringLiteral("task_comments"),
            {{"task_id", id}, {"user_id", owner_.session.userId}, {"content", "Nhớ gửi trước thứ sáu"}});
        QVERIFY(waitUntil([&] { return assignee_.task(id) && assignee_.task(id)->commentUnread == 1; }));
        QCOMPARE(
            assignee_.task(id)->lastCommentContent, std::optional<QString>(QStringLiteral("Nhớ gửi trước thứ sáu")));
        QVERIFY(waitUntil([&] { return !assignee_.notices.isEmpty(); }));
        QVERIFY(assignee_.notices.last().title.endsWith(QStringLiteral(" bình luận")));
        // The author's own comment leaves the author's unread count at zero.
        QCOMPARE(owner_.task(id)->commentUnread, 0);

        // markRead clears the count at once, and the refresh after it shows that the backend kept
        // the count at zero.
        tl::test::wait(assignee_.container->notifier(tasksProvider)->markRead(id));
        QCOMPARE(assignee_.task(id)->commentUnread, 0);
        tl::test::wait(assignee_.container->notifier(tasksProvider)->refresh());
        QCOMPARE(assignee_.task(id)->commentUnread, 0);

        // Taken off the task, the assignee loses it at once.
        write(owner_, "PATCH", QStringLiteral("tasks?id=eq.") + id,
            {{"assigned_to", QJsonValue::Null}, {"assigned_to_ids", QJsonValue::Null}});
        QVERIFY2(waitUntil([&] { return assignee_.list().has_value() && !assignee_.task(id); }),
            "the removed task stayed listed");

        write(owner_, "DELETE", QStringLiteral("tasks?id=eq.") + id, {});
        QVERIFY(waitUntil([&] { return owner_.list().has_value() && !owner_.task(id); }));
    }

    // Reconcile: 2 s after the last change, never later than 10 s after the first; after a
    // loss, one refresh when the channel is back, spread over 3 s.
    void reconcileAndReconnectionTiming()
    {
        // Builds a separate container on the owner's client with the fake clock injected, then
        // calls the notifier's handlers directly with hand-made payloads and reads the armed
        // timers from the clock instead of waiting in real time. The clock is declared before the
        // container, so the container goes first.
        FakeClock clock;
        Member& m = owner_;
        state::ProviderContainer container;
        const QString me = m.session.userId;
        container.overrideWith(backendClientProvider, [c = m.client.get()](state::Ref&) { return c; });
        container.overrideWith(currentUserIdProvider, [me](state::Ref&) { return std::optional<QString>(me); });
        container.overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        container.overrideWith(taskListEnvironmentProvider, [&clock](state::Ref&) { return clock.environment(); });
        QVERIFY(waitUntil([&] { return container.read(tasksProvider).hasValue(); }));
        TasksNotifier* n = container.notifier(tasksProvider);
        // The channel joins first: its join would otherwise start timers after the clear below.
        QVERIFY(waitUntil([&] {
            const auto channels = m.client->getChannels();
            return !channels.isEmpty() && std::all_of(channels.cbegin(), channels.cend(), [](const auto& c) {
                return c->state() == sb::RealtimeChannel::State::Joined;
            });
        }));
        QTest::qWait(50);
        // Drops the timers armed by the initial load and the channel join, so the counts below
        // start from zero.
        clock.timers.clear();

        sb::PostgresChangePayload insert;
        insert.eventType = QStringLiteral("INSERT");
        // Five inserts 500 ms apart: each restarts the 2 s quiet timer and drops the previous
        // handle, so one timer is left live, asking for 2000 ms.
        for (int i = 0; i < 5; ++i) {
            insert.newRecord = QJsonObject {{"id", QStringLiteral("moi-%1").arg(i)}, {"created_by", me}};
            n->onTasksEvent(insert);
            clock.now = clock.now.addMSecs(500);
        }
        QCOMPARE(clock.live().size(), 1);
        QCOMPARE(clock.live().first()->delay, std::chrono::milliseconds(2000));

        // A refresh cancels a pending reconcile.
        tl::test::wait(n->refresh());
        // After the refresh no timer is live, so refreshing destroyed the pending reconcile
        // handle.
        QVERIFY(clock.live().isEmpty());

        // A steady stream: the window closes 10 s after its first change.
        clock.timers.clear();
        sb::PostgresChangePayload edit;
        edit.eventType = QStringLiteral("DELETE");
        QList<qint64> delays;
        // Twelve deletes one second apart. Trace: at 0 s to 8 s each arms 2000 ms; at 9 s only
        // 1000 ms remain before the 10 s cap, so it arms 1000; at 10 s the cap is reached and the
        // refresh runs at once, leaving nothing live; at 11 s a fresh window arms 2000 again.
        for (int i = 0; i < 12; ++i) {
            n->onCommentUpdateOrDelete(edit);
            const auto live = clock.live();
            // -1 records that no timer was live after that edit.
            delays << (live.isEmpty() ? -1 : live.last()->delay.count());
            clock.now = clock.now.addMSecs(1000);
        }
        QCOMPARE(delays.mid(0, 3), (QList<qint64> {2000, 2000, 2000}));
        QCOMPARE(delays.at(9), 1000);
        QCOMPARE(delays.at(10), -1); // refreshed at once, 10 s after the first edit
        QCOMPARE(delays.at(11), 2000); // and the next edit opens a new window

        clock.timers.clear();
        // Subscribing with no earlier loss arms nothing. After Closed and then ChannelError, the
        // next Subscribed arms exactly one refresh, delayed by the fixed third of the 3 s spread,
        // so two failures still give a single timer.
        n->onSubscribeStatus(sb::SubscribeStatus::Subscribed);
        QVERIFY(clock.live().isEmpty());
        n->onSubscribeStatus(sb::SubscribeStatus::Closed);
        n->onSubscribeStatus(sb::SubscribeStatus::ChannelError);
        n->onSubscribeStatus(sb::SubscribeStatus::Subscribed);
        QCOMPARE(clock.live().size(), 1);
        QCOMPARE(clock.live().first()->delay, std::chrono::milliseconds(1000));
        // Fires the reconnect timer by hand, then waits until the list has a value before the
        // container is destroyed.
        clock.live().first()->fire();
        QVERIFY(waitUntil([&] { return container.read(tasksProvider).hasValue(); }));
    }

    // Each step sets the window's lifecycle `awayMs` after it last left the foreground; a step
    // refreshed when it cancelled the reconcile armed before it.
    void foregroundRefresh_data()
    {
        using L = AppLifecycleState;
        // For each row: the lifecycle states set in order, how far the fake clock sits past the
        // real leave time, and for each step whether the pending reconcile was cancelled, which
        // means a refresh ran.
        QTest::addColumn<QList<L>>("steps");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<QList<bool>>("refreshed");
        // 61 s away refreshes and 59 s does not, so the threshold lies between them. Inactive
        // counts as never leaving the foreground, and a second return straight after a refresh
        // does not refresh again.
        QTest::newRow("hidden → foreground after 61 s")
            << QList<L> {L::Hidden, L::Resumed} << 61000 << QList<bool> {false, true};
        QTest::newRow("hidden → foreground after 59 s")
            << QList<L> {L::Hidden, L::Resumed} << 59000 << QList<bool> {false, false};
        QTest::newRow("paused → foreground after 61 s")
            << QList<L> {L::Paused, L::Resumed} << 61000 << QList<bool> {false, true};
        QTest::newRow("foreground → foreground")
            << QList<L> {L::Inactive, L::Resumed} << 61000 << QList<bool> {false, false};
        QTest::newRow("one return, then foreground → foreground") << QList<L> {L::Hidden, L::Resumed, L::Inactive,
            L::Resumed} << 61000 << QList<bool> {false, true, false, false};
    }
    // Marks the tray window visible and sets the lifecycle, which the container reads, to Resumed.
    // For each step it arms one reconcile through a comment delete and then changes the state; if
    // that timer is gone afterwards, the step refreshed.
    void foregroundRefresh()
    {
        QFETCH(QList<AppLifecycleState>, steps);
        QFETCH(int, awayMs);
        QFETCH(QList<bool>, refreshed);
        TrayService::windowVisible().set(true);
        AppLifecycle lifecycle;
        lifecycle.setState(AppLifecycleState::Resumed);
        FakeClock clock;
        Member& m = owner_;
        state::ProviderContainer container;
        const QString me = m.session.userId;
        container.overrideWith(backendClientProvider, [c = m.client.get()](state::Ref&) { return c; });
        container.overrideWith(currentUserIdProvider, [me](state::Ref&) { return std::optional<QString>(me); });
        container.overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        container.overrideWith(taskListEnvironmentProvider, [&clock](state::Ref&) { return clock.environment(); });
        container.overrideWith(appLifecycleProvider, [&lifecycle](state::Ref&) -> AppLifecycle* { return &lifecycle; });
        QVERIFY(waitUntil([&] { return container.read(tasksProvider).hasValue(); }));
        TasksNotifier* n = container.notifier(tasksProvider);

        sb::PostgresChangePayload edit;
        edit.eventType = QStringLiteral("DELETE");
        QList<bool> seen;
        for (AppLifecycleState step : steps) {
            // The visibility stamps its leave with the wall clock.
            clock.now = QDateTime::currentDateTime().addMSecs(awayMs);
            // Cleared so that live() shows only the reconcile this step arms.
            clock.timers.clear();
            n->onCommentUpdateOrDelete(edit);
            QCOMPARE(clock.live().size(), 1);
            lifecycle.setState(step);
            seen << clock.live().isEmpty();
            // Lets any refresh started by the step settle before the next step arms a new timer.
            QVERIFY(waitUntil([&] { return container.read(tasksProvider).hasValue(); }));
        }
        QCOMPARE(seen, refreshed);
        QTest::qWait(200); // a refresh in flight ends before the container goes
    }

    // Reads rows as the given member; a reply that is not an array gives an empty array, so size
    // checks read it as zero rows.
    QJsonArray rows(Member& by, const QString& pathAndQuery)
    {
        return http_->send("GET", QStringLiteral("/rest/v1/") + pathAndQuery, {}, {}, by.session.accessToken)
            .json()
            .toArray();
    }

    // Uses the containers' task actions on a shared task due in two days, and checks their effects
    // by reading backend rows directly rather than the lists.
    void actionsFollowTheSubtaskAndDeadlineRules()
    {
        const QString id = sharedTask(QStringLiteral("Việc có hạn "),
            {{"due_date", QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODateWithMs)}});
        QVERIFY(!id.isEmpty());
        auto ownerActions = owner_.container->read(taskActionsProvider);
        auto assigneeActions = assignee_.container->read(taskActionsProvider);
        QVERIFY(waitUntil([&] { return owner_.task(id).has_value() && assignee_.task(id).has_value(); }));

        // Two members claim one subtask at once: one wins, one message goes out.
        tl::test::wait(ownerActions->addChecklistItem(id, QStringLiteral("Việc con trống")));
        const QString sub = rows(owner_, QStringLiteral("task_checklist?select=id&task_id=eq.") + id)
                                .at(0)
                                .toObject()
                                .value("id")
                                .toString();
        // Both claims start before either is awaited, so they race; afterwards the subtask has an
        // assignee, and exactly one claim is logged.
        auto a = assigneeActions->claimChecklistItem(id, sub, QStringLiteral("Việc con trống"));
        auto b = ownerActions->claimChecklistItem(id, sub, QStringLiteral("Việc con trống"));
        tl::test::wait(std::move(a));
        tl::test::wait(std::move(b));
        const QJsonObject claimed = rows(owner_, QStringLiteral("task_checklist?id=eq.") + sub).at(0).toObject();
        QVERIFY(claimed.value("assignee_id").isString());
        QCOMPARE(
            rows(owner_, QStringLiteral("task_activity_log?action=eq.subtask_claimed&task_id=eq.") + id).size(), 1);

        // Completing the last open subtask asks the owners to confirm; the task stays open.
        assigneeActions->changeChecklistStatus(id, sub, QStringLiteral("done"));
        // The same change is sent twice, the first call not awaited. One status-change entry and
        // one await-confirm entry are logged, and the task itself stays in_progress.
        tl::test::wait(assigneeActions->changeChecklistStatus(id, sub, QStringLiteral("done")));
        QVERIFY(waitUntil([&] {
            return rows(owner_, QStringLiteral("task_activity_log?action=eq.await_confirm&task_id=eq.") + id).size()
                == 1;
        }));
        QCOMPARE(
            rows(owner_, QStringLiteral("task_activity_log?action=eq.subtask_status_change&task_id=eq.") + id).size(),
            1);
        QCOMPARE(rows(owner_, QStringLiteral("tasks?id=eq.") + id).at(0).toObject().value("status").toString(),
            QStringLiteral("in_progress"));

        // A subtask given to someone new adds them to the task without losing the others.
        tl::test::wait(
            ownerActions->addChecklistItem(id, QStringLiteral("Việc con mới"), std::nullopt, owner_.session.userId));
        // Giving the new subtask to the owner adds the owner to assigned_to_ids and keeps the
        // assignee, and it logs no task status change.
        const QJsonArray to
            = rows(owner_, QStringLiteral("tasks?id=eq.") + id).at(0).toObject().value("assigned_to_ids").toArray();
        QVERIFY(to.contains(assignee_.session.userId) && to.contains(owner_.session.userId));
        QCOMPARE(rows(owner_, QStringLiteral("task_activity_log?action=eq.status_change&task_id=eq.") + id).size(), 0);

        // Each action returns a result code: the creator confirming, a non-creator deciding, and
        // cancelling with nothing pending are refused with distinct codes. The assignee's request
        // succeeds and shows as pendingAction in the assignee's list before the owner declines it.
        QCOMPARE(tl::test::wait(ownerActions->confirmDeadline(id)), QStringLiteral("is_creator"));
        QCOMPARE(tl::test::wait(assigneeActions->decideExtension(id, true)), QStringLiteral("not_creator"));
        QCOMPARE(tl::test::wait(assigneeActions->cancelExtension(id)), QStringLiteral("no_pending"));
        QCOMPARE(tl::test::wait(assigneeActions->requestExtension(id, QDateTime::currentDateTime().addDays(5), "Bận")),
            QStringLiteral("ok"));
        QVERIFY(waitUntil([&] {
            const auto t = assignee_.task(id);
            return t && t->pendingAction.has_value();
        }));
        QCOMPARE(tl::test::wait(ownerActions->decideExtension(id, false)), QStringLiteral("ok"));
        // Reminding a real member returns ok; an id that matches no member returns error.
        QCOMPARE(tl::test::wait(ownerActions->remindMember(id, assignee_.session.userId)), QStringLiteral("ok"));
        QCOMPARE(
            tl::test::wait(ownerActions->remindMember(id, QStringLiteral("khong-hop-le"))), QStringLiteral("error"));

        // Invitations: once per member, never to the sender; a member of no task gets nothing.
        const int told
            = tl::test::wait(sendTaskInviteMessages(owner_.client.get(), std::nullopt, QStringLiteral("high"),
                {assignee_.session.userId, owner_.session.userId, assignee_.session.userId, admin_.userId}, id,
                QStringLiteral("Việc có hạn"), {.added = true}));
        // The recipients hold the assignee twice, the sender, and the admin, who is on no task;
        // only one message goes out.
        QCOMPARE(told, 1);

        tl::test::wait(ownerActions->changeStatus(id, QStringLiteral("done")));
        // Read straight after the action with no wait, so the owner's own list must already
        // reflect the status change and, below, the deletion.
        QCOMPARE(owner_.task(id)->status, TaskStatus::Done);
        tl::test::wait(ownerActions->deleteTask(id));
        QVERIFY(!owner_.task(id));
    }

    // Keeps the comments provider watched in both containers, then adds a comment, likes it from
    // both members at once, edits it, reads the edit history and deletes it, checking the other
    // member each time.
    void commentsStayLiveAndLikesAllCount()
    {
        const QString id = sharedTask(QStringLiteral("Việc bàn "));
        QVERIFY(!id.isEmpty());
        // Both screens watch the comments; the first comment arrives while they may still load.
        auto keepOwner = owner_.container->listen(taskCommentsProvider(id), [](const auto&, const auto&) {});
        // The listener does nothing; holding its handle keeps the watch open until the test
        // returns.
        auto keepAssignee = assignee_.container->listen(taskCommentsProvider(id), [](const auto&, const auto&) {});
        auto ownerActions = owner_.container->read(taskActionsProvider);
        tl::test::wait(ownerActions->addComment(id, owner_.session.userId, QStringLiteral("Bắt đầu nhé")));
        // Gives an empty list while the comments have no value, so the size checks simply wait.
        const auto comments = [&](Member& m) {
            const auto v = m.container->read(taskCommentsProvider(id));
            return v.hasValue() ? v.value() : QList<TaskComment>();
        };
        QVERIFY(waitUntil([&] { return comments(owner_).size() == 1 && comments(assignee_).size() == 1; }));
        const QString c = comments(owner_).first().id;

        // Both like at once from the same copy: both likes stay.
        auto a = owner_.container->notifier(taskCommentsProvider(id))->toggleLike(c, owner_.session.userId);
        // Both toggles start before either is awaited; requiring two likes shows that neither
        // overwrote the other.
        auto b = assignee_.container->notifier(taskCommentsProvider(id))->toggleLike(c, assignee_.session.userId);
        tl::test::wait(std::move(a));
        tl::test::wait(std::move(b));
        QVERIFY(waitUntil([&] {
            const auto l = comments(owner_);
            return !l.isEmpty() && l.first().likes.size() == 2;
        }));

        tl::test::wait(
            owner_.container->notifier(taskCommentsProvider(id))->editComment(c, QStringLiteral("Bắt đầu ngay")));
        // The assignee sees both the new text and the edited flag.
        QVERIFY(waitUntil([&] {
            const auto l = comments(assignee_);
            return !l.isEmpty() && l.first().content == QStringLiteral("Bắt đầu ngay") && l.first().edited;
        }));
        // The earlier text is in the comment's history, read by any member.
        auto keepHistory = assignee_.container->listen(commentEditHistoryProvider(c), [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return assignee_.container->read(commentEditHistoryProvider(c)).hasValue(); }));
        // One history entry holds the text from before the edit and a valid edit time.
        const auto history = assignee_.container->read(commentEditHistoryProvider(c)).value();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().oldContent, QStringLiteral("Bắt đầu nhé"));
        QVERIFY(history.first().editedAt.isValid());
        tl::test::wait(owner_.container->notifier(taskCommentsProvider(id))->deleteComment(c));
        // Deleting removes the comment from the other member's list too.
        QVERIFY(waitUntil([&] { return comments(assignee_).isEmpty(); }));
    }

    // The open detail of the other member follows subtask, attachment and activity changes.
    void detailListsFollowTheOtherClient()
    {
        // The assignee keeps the task's detail realtime channel and its subtask, attachment and
        // activity lists watched, while the owner makes the changes.
        const QString id = sharedTask(QStringLiteral("Việc xem chi tiết "));
        QVERIFY(!id.isEmpty());
        state::ProviderContainer& seen = *assignee_.container;
        auto keepChannel = seen.listen(taskDetailRealtimeProvider(id), [](const auto&, const auto&) {});
        // The realtime provider reads as set as soon as it is watched.
        QVERIFY(seen.read(taskDetailRealtimeProvider(id)));
        auto keepSubtasks = seen.listen(taskChecklistProvider(id), [](const auto&, const auto&) {});
        auto keepFiles = seen.listen(taskAttachmentsProvider(id), [](const auto&, const auto&) {});
        auto keepLog = seen.listen(taskActivityProvider(id), [](const auto&, const auto&) {});
        // Gives -1 while a list has no value or is loading, so 0 means a loaded empty list.
        const auto count = [&](const auto& family) {
            const auto v = seen.read(family(id));
            return v.hasValue() && !v.isLoading() ? int(v.value().size()) : -1;
        };
        QVERIFY(waitUntil([&] { return count(taskChecklistProvider) == 0 && count(taskAttachmentsProvider) == 0; }));
        QTest::qWait(500); // the channel joins

        auto actions = owner_.container->read(taskActionsProvider);
        tl::test::wait(actions->addChecklistItem(id, QStringLiteral("Bước xem được")));
        QVERIFY2(waitUntil([&] { return count(taskChecklistProvider) == 1; }), "the new subtask never showed");
        // Adding a subtask also produces at least one activity entry in the watched log.
        QVERIFY(waitUntil([&] { return count(taskActivityProvider) >= 1; }));
        tl::test::wait(actions->addAttachment(id, owner_.session.userId, QStringLiteral("bao-cao.pdf"), 10,
            QStringLiteral("application/pdf"), QStringLiteral("https://example.invalid/bao-cao.pdf")));
        QVERIFY2(waitUntil([&] { return count(taskAttachmentsProvider) == 1; }), "the attachment never showed");
        // A delete carries only the row's id: the list holding it reloads.
        const QString sub = seen.read(taskChecklistProvider(id)).value().first().id;
        // A raw delete by the owner; the watched list has to reload to drop the row.
        write(owner_, "DELETE", QStringLiteral("task_checklist?id=eq.") + sub, {});
        QVERIFY2(waitUntil([&] { return count(taskChecklistProvider) == 0; }), "the deleted subtask stayed");
        // Removes the task so it does not stay in later tests' lists.
        write(owner_, "DELETE", QStringLiteral("tasks?id=eq.") + id, {});
    }

    // Starts three refreshes back to back before awaiting any of them; each must complete, and the
    // list must still have a value afterwards.
    void refreshesFoldIntoOneLoop()
    {
        TasksNotifier* n = owner_.container->notifier(tasksProvider);
        auto a = n->refresh();
        auto b = n->refresh();
        auto c = n->refresh();
        tl::test::wait(std::move(a));
        tl::test::wait(std::move(b));
        tl::test::wait(std::move(c));
        QVERIFY(owner_.list().has_value());
    }
};

// Runs the tests under a non-GUI application object, with the event loop that qWait relies on.
QTEST_GUILESS_MAIN(TestTasksNotifierE2e)
#include "test_tasks_notifier_e2e.moc"
