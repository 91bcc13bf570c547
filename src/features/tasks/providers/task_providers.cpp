/*
 * Keeps the signed-in user's task list and its side tables (author names, checklist items, raw
 * status words). build reads the user, listens for visibility changes, opens the realtime channel
 * and runs one fetch. fetch loads the tasks that involve the user, starts the profile, checklist
 * and comment-meta lookups side by side, then folds their results into each row before sorting.
 * refresh and refreshLoop share one running promise, and fetch serials let an older fetch give way
 * to a newer one. Channel events patch the published list in place or schedule a debounced
 * reconcile refresh, and every timer or channel callback checks the lifetime token before touching
 * the notifier.
 */
#include "src/features/tasks/providers/task_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/tasks/providers/task_events.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <vector>

namespace tl {

namespace {

// A single-shot QTimer that calls fire once after the delay; destroying the wrapper stops it, so
// resetting the owning unique_ptr cancels a pending callback.
class QtTaskTimer final : public GuardTimer {
public:
    QtTaskTimer(std::chrono::milliseconds delay, std::function<void()> fire)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(true);
        // The timer itself is the connection's context, so the connection ends when the timer is
        // deleted.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(delay);
    }
    // The timer may be the one whose timeout is running now.
    ~QtTaskTimer() override
    {
        timer_->stop();
        // stop() keeps a queued timeout from firing once the owner is gone, and deleteLater keeps
        // the QTimer alive until its running handler returns.
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

// Yields the field only when it is a JSON string; a number, null or missing key all give nullopt,
// so a numeric id counts as absent.
std::optional<QString> text(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Appends a string id once: the set answers the duplicate check and the list keeps first-seen
// order; non-string values are ignored.
void addPerson(QSet<QString>& people, QStringList& order, const QJsonValue& v)
{
    if (v.isString() && !people.contains(v.toString())) {
        people.insert(v.toString());
        order.append(v.toString());
    }
}

// Maps an id array to the loaded profiles, skipping unknown and non-string ids: ["a","x"] with
// only "a" loaded gives [profile a]. A non-array gives null, not an empty array.
QJsonValue profilesOf(const QHash<QString, QJsonObject>& profiles, const QJsonValue& ids)
{
    if (!ids.isArray())
        return QJsonValue::Null;
    QJsonArray out;
    for (const QJsonValue& id : ids.toArray())
        if (id.isString() && profiles.contains(id.toString()))
            out.append(profiles.value(id.toString()));
    return out;
}

// The loaded profile for a string id, otherwise JSON null.
QJsonValue profileOf(const QHash<QString, QJsonObject>& profiles, const QJsonValue& id)
{
    return id.isString() && profiles.contains(id.toString()) ? QJsonValue(profiles.value(id.toString()))
                                                             : QJsonValue(QJsonValue::Null);
}

// A lookup whose failure means "no result" rather than a failed list.
QCoro::Task<std::optional<QJsonArray>> softRows(QCoro::Task<QJsonValue> request)
{
    // A thrown std::exception and a non-array answer both become nullopt, so the caller cannot
    // tell an error from a wrongly shaped answer; other exception types still propagate.
    try {
        const QJsonValue v = co_await std::move(request);
        if (!v.isArray())
            co_return std::nullopt;
        co_return v.toArray();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

// The production environment: Qt single-shot timers, the global random generator and the local
// wall clock.
TaskListEnvironment TaskListEnvironment::real()
{
    TaskListEnvironment env;
    env.startTimer = [](std::chrono::milliseconds delay, std::function<void()> fire) {
        return std::unique_ptr<GuardTimer>(std::make_unique<QtTaskTimer>(delay, std::move(fire)));
    };
    // bounded(bound) yields a value in [0, bound) and needs bound > 0.
    env.random = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
    env.now = [] { return QDateTime::currentDateTime(); };
    return env;
}

// Cancels pending timers and removes the channel before the members are destroyed.
TasksNotifier::~TasksNotifier()
{
    cleanup();
}

// Timers are dropped first so none of their callbacks can run during teardown; the channel is
// removed from the client only when both exist.
void TasksNotifier::cleanup()
{
    reconcileTimer_.reset();
    resubscribeTimer_.reset();
    firstPending_.reset();
    if (channel_ && client_)
        client_->removeChannel(channel_);
    channel_.reset();
}

QCoro::Task<TaskList> TasksNotifier::build()
{
    // Watching both the user and the profile rebuilds the list when either changes; the profile
    // value itself is not used.
    const std::optional<QString> user = ref().watch(currentUserIdProvider);
    ref().watch(currentProfileProvider);
    env_ = ref().read(taskListEnvironmentProvider);
    // If any of the three functions is missing, the whole environment falls back to real(), so a
    // test has to supply all three.
    if (!env_.startTimer || !env_.random || !env_.now)
        env_ = TaskListEnvironment::real();
    // Without a user the list is empty, and client_ is not set here, nothing is subscribed and no
    // fetch runs.
    if (!user || user->isEmpty())
        co_return TaskList();
    userId_ = *user;
    client_ = &backendClient(ref());
    ref().listen(appVisibilityProvider,
        [this](const std::optional<AppVisibilityState>& previous, const AppVisibilityState& next) {
            onVisibility(previous, next);
        });
    subscribe();
    // Taken before the await; after it, a false token means the notifier was disposed while
    // fetching.
    auto life = lifetime();
    // Example: build takes serial 1, a refresh takes serial 2 and applies its rows, so
    // appliedSerial_ becomes 2; build's fetch then returns with 1 < 2 and keeps the refreshed
    // list.
    const qint64 serial = ++fetchSerial_;
    Fetched fetched = co_await fetch();
    if (!life || serial < appliedSerial_) {
        // A refresh already applied newer rows; keep them.
        const TaskList* current = life ? list() : nullptr;
        TaskList kept = current ? *current : fetched.list;
        co_return kept;
    }
    appliedSerial_ = serial;
    // Adopting before returning keeps the side tables in step with the list the framework stores
    // from this result.
    adopt(fetched);
    TaskList result = fetched.list;
    co_return result;
}

QCoro::Task<TasksNotifier::Fetched> TasksNotifier::fetch()
{
    // client_ and userId_ are copied before the first await, so later member changes do not affect
    // this fetch.
    supabase::SupabaseClient* client = client_;
    const QString u = userId_;
    const std::optional<QString> open = openTaskId();
    auto query = client->from(QStringLiteral("tasks")).select(QStringLiteral("*"));
    // Matches rows where the user is creator, single assignee or assigner, or is contained in
    // either id array.
    if (!u.isEmpty())
        query.or_(QStringLiteral("created_by.eq.%1,assigned_to.eq.%1,assigned_by.eq.%1,assigned_to_ids.cs.{%1},"
                                 "assigned_by_ids.cs.{%1}")
                      .arg(u));
    query.order(QStringLiteral("created_at"), {.ascending = false});
    // If the query throws, the exception leaves fetch: build fails, and refreshLoop turns it into
    // an error state.
    const QJsonValue answer = co_await query;
    Fetched out;
    const QJsonArray rows = answer.toArray();
    // With no rows, any stays false, so adopt keeps the previous side tables even though the empty
    // list is published.
    if (rows.isEmpty())
        co_return out;
    out.any = true;

    QSet<QString> peopleSet;
    QStringList people;
    QStringList taskIds;
    // First pass: gathers distinct person ids from every people column, plus the task ids for the
    // checklist lookup.
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        addPerson(peopleSet, people, r.value(QLatin1String("created_by")));
        addPerson(peopleSet, people, r.value(QLatin1String("assigned_to")));
        addPerson(peopleSet, people, r.value(QLatin1String("assigned_by")));
        for (const char* key : {"assigned_to_ids", "assigned_by_ids"})
            for (const QJsonValue& id : r.value(QLatin1String(key)).toArray())
                addPerson(peopleSet, people, id);
        if (const auto id = text(r, "id"))
            taskIds.append(*id);
    }

    // All lookups start before any is awaited, so they run side by side.
    std::vector<QCoro::Task<QJsonValue>> peopleRequests;
    // One profile request per chunk of ids. These are not wrapped in softRows, so a failing
    // profile chunk fails the whole fetch.
    for (const QStringList& chunk : chunkIds(people))
        peopleRequests.push_back(client->from(QStringLiteral("profiles"))
                                     .select(QStringLiteral("id, display_name, avatar_url"))
                                     .in(QStringLiteral("id"), chunk)
                                     .execute());
    // Checklist chunks and the comment meta go through softRows, so their failure leaves counts or
    // comment fields empty instead of failing the list.
    std::vector<QCoro::Task<std::optional<QJsonArray>>> subtaskRequests;
    for (const QStringList& chunk : chunkIds(taskIds))
        subtaskRequests.push_back(softRows(client->from(QStringLiteral("task_checklist"))
                                               .select(QStringLiteral("id, task_id, done"))
                                               .in(QStringLiteral("task_id"), chunk)
                                               .execute()));
    QCoro::Task<std::optional<QJsonArray>> metaRequest
        = softRows(client->rpc(QStringLiteral("get_task_comment_meta")).execute());

    QHash<QString, QJsonObject> profiles;
    for (auto& request : peopleRequests) {
        const QJsonValue got = co_await std::move(request);
        for (const QJsonValue& p : got.toArray()) {
            const QJsonObject profile = p.toObject();
            if (const auto id = text(profile, "id")) {
                profiles.insert(*id, profile);
                // A profile without a display_name still gets a names entry, holding an empty
                // string.
                out.names.insert(*id, text(profile, "display_name").value_or(QString()));
            }
        }
    }
    bool subtasksOk = true;
    for (auto& request : subtaskRequests) {
        const std::optional<QJsonArray> got = co_await std::move(request);
        if (!got) {
            subtasksOk = false;
            continue;
        }
        for (const QJsonValue& s : *got) {
            const QJsonObject sub = s.toObject();
            const auto taskId = text(sub, "task_id");
            const auto id = text(sub, "id");
            if (taskId && id)
                out.subtasks[*taskId].insert(*id, sub.value(QLatin1String("done")) == QJsonValue(true));
        }
    }
    // One failed chunk drops all checklist data, so every task shows 0 of 0 rather than some tasks
    // counted and others not.
    if (!subtasksOk)
        out.subtasks.clear();
    QHash<QString, QJsonObject> meta;
    // Meta rows are keyed by task_id; a later row for the same task replaces an earlier one.
    if (const std::optional<QJsonArray> got = co_await std::move(metaRequest))
        for (const QJsonValue& m : *got)
            if (const auto id = text(m.toObject(), "task_id"))
                meta.insert(*id, m.toObject());

    QList<Task> tasks;
    tasks.reserve(rows.size());
    for (const QJsonValue& v : rows) {
        QJsonObject r = v.toObject();
        const QString id = text(r, "id").value_or(QString());
        const QJsonObject m = meta.value(id);
        // A task without meta looks up an empty object, and inserting the resulting undefined
        // value removes the key from the row.
        r.insert(QStringLiteral("last_comment_content"), m.value(QLatin1String("last_content")));
        r.insert(QStringLiteral("last_comment_author"), m.value(QLatin1String("last_author")));
        r.insert(QStringLiteral("last_comment_at"), m.value(QLatin1String("last_at")));
        // The open task always reads 0 unread; otherwise the server's count is used when present,
        // or null when absent.
        r.insert(QStringLiteral("comment_unread"),
            open && *open == id ? QJsonValue(0)
                                : (m.contains(QLatin1String("unread_count")) ? m.value(QLatin1String("unread_count"))
                                                                             : QJsonValue(QJsonValue::Null)));
        r.insert(QStringLiteral("creator"), profileOf(profiles, r.value(QLatin1String("created_by"))));
        r.insert(QStringLiteral("assignee"), profileOf(profiles, r.value(QLatin1String("assigned_to"))));
        r.insert(QStringLiteral("assignees"), profilesOf(profiles, r.value(QLatin1String("assigned_to_ids"))));
        r.insert(QStringLiteral("assigner"), profileOf(profiles, r.value(QLatin1String("assigned_by"))));
        r.insert(QStringLiteral("assigners"), profilesOf(profiles, r.value(QLatin1String("assigned_by_ids"))));
        // Example: items {a: true, b: false, c: true} give a checklist total of 3 and a done count
        // of 2.
        const QHash<QString, bool> subs = out.subtasks.value(id);
        r.insert(QStringLiteral("checklist_total"), subs.size());
        r.insert(QStringLiteral("checklist_done"), int(std::count(subs.cbegin(), subs.cend(), true)));
        // The raw status word is stored before Task::fromJson, so notifications compare stored
        // words rather than the parsed status.
        out.rawStatus.insert(id, text(r, "status").value_or(QString()));
        tasks.append(Task::fromJson(r));
    }
    out.list = TaskList::sorted(std::move(tasks));
    co_return out;
}

// Runs only for a fetch that had rows. The side tables are moved out, leaving fetched's maps empty
// while its list is untouched.
void TasksNotifier::adopt(Fetched& fetched)
{
    if (!fetched.any)
        return;
    names_ = std::move(fetched.names);
    subtasks_ = std::move(fetched.subtasks);
    rawStatus_ = std::move(fetched.rawStatus);
}

// Null while the state is loading or an error, so handlers that need the list do nothing then.
const TaskList* TasksNotifier::list() const
{
    const auto& s = state();
    return s.hasValue() ? &s.value() : nullptr;
}

void TasksNotifier::publish(TaskList list)
{
    setData(std::move(list));
}

std::optional<QString> TasksNotifier::openTaskId() const
{
    // Uses read, not watch, so a change of the open task does not rebuild the list.
    return const_cast<TasksNotifier*>(this)->ref().read(openTaskDetailIdProvider);
}

// Example: refresh A starts the loop; refresh B arrives during its fetch, sets rerun_ and waits on
// the same future. The loop runs one more fetch, then both resume. Several calls during one run
// still cost only one extra fetch.
QCoro::Task<> TasksNotifier::refresh()
{
    if (running_) {
        rerun_ = true;
        QFuture<void> done = running_->future();
        co_await done;
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    running_ = promise;
    QFuture<void> done = promise->future();
    // The loop is started and not awaited; every caller waits on the promise that the loop
    // finishes.
    refreshLoop(promise);
    co_await done;
}

QCoro::Task<> TasksNotifier::refreshLoop(std::shared_ptr<QPromise<void>> done)
{
    auto life = lifetime();
    // A pending reconcile is cancelled because this fetch covers it.
    reconcileTimer_.reset();
    firstPending_.reset();
    do {
        // Cleared before each fetch, so a request that arrives during this fetch causes exactly
        // one more pass.
        rerun_ = false;
        const qint64 serial = ++fetchSerial_;
        try {
            Fetched fetched = co_await fetch();
            if (!life)
                break;
            if (serial >= appliedSerial_) {
                appliedSerial_ = serial;
                adopt(fetched);
                publish(std::move(fetched.list));
            }
        } catch (...) {
            if (!life)
                break;
            // The error replaces the data, so list() returns null and local patches stop until a
            // later fetch succeeds.
            setState(state::AsyncValue<TaskList>::error(std::current_exception()));
        }
    } while (life && rerun_);
    // running_ is cleared only if it still holds this loop's promise; finish runs in every case,
    // so waiters resume even after disposal.
    if (life && running_ == done)
        running_.reset();
    done->finish();
}

// Clears the unread count of a listed task; otherwise republishes the current list unchanged. Does
// nothing while no list is loaded.
void TasksNotifier::markReadLocal(const QString& taskId)
{
    const TaskList* current = list();
    if (!current)
        return;
    const Task* t = current->find(taskId);
    if (t && t->commentUnread > 0)
        publish(current->withTask(t->copyWith({.commentUnread = 0})));
    else
        publish(*current);
}

QCoro::Task<> TasksNotifier::markRead(QString taskId)
{
    // The local update comes first, so the badge drops before the server call returns.
    markReadLocal(taskId);
    supabase::SupabaseClient* client = client_;
    if (!client)
        co_return;
    // Only std::exception is caught; any other thrown type leaves the coroutine.
    try {
        QJsonObject args;
        args.insert(QStringLiteral("p_task_id"), taskId);
        const QJsonValue ignored = co_await client->rpc(QStringLiteral("mark_task_read"), args);
        Q_UNUSED(ignored);
    } catch (const std::exception&) {
        // the server keeps the count; the next fetch shows it again
    }
}

void TasksNotifier::subscribe()
{
    if (!client_)
        return;
    channel_ = client_->channel(QStringLiteral("tasks-realtime"));
    const auto self = lifetime();
    // Wraps a member handler in a lambda that checks the lifetime token before calling it.
    const auto guarded = [this, self](void (TasksNotifier::*handler)(const supabase::PostgresChangePayload&)) {
        return [this, self, handler](const supabase::PostgresChangePayload& p) {
            if (self)
                (this->*handler)(p);
        };
    };
    channel_->onPostgresChanges(
        {.event = QStringLiteral("*"), .table = QStringLiteral("tasks")}, guarded(&TasksNotifier::onTasksEvent));
    channel_->onPostgresChanges({.event = QStringLiteral("*"), .table = QStringLiteral("task_checklist")},
        guarded(&TasksNotifier::onChecklistEvent));
    channel_->onPostgresChanges({.event = QStringLiteral("INSERT"), .table = QStringLiteral("task_comments")},
        guarded(&TasksNotifier::onCommentInsert));
    // Comment UPDATE and DELETE share one handler, which tells them apart by event type.
    channel_->onPostgresChanges({.event = QStringLiteral("UPDATE"), .table = QStringLiteral("task_comments")},
        guarded(&TasksNotifier::onCommentUpdateOrDelete));
    channel_->onPostgresChanges({.event = QStringLiteral("DELETE"), .table = QStringLiteral("task_comments")},
        guarded(&TasksNotifier::onCommentUpdateOrDelete));
    channel_->subscribe([this, self](supabase::SubscribeStatus status, const QString&) {
        if (self)
            onSubscribeStatus(status);
    });
}

// The first non-Subscribed status records the drop time, and later failures keep it. The first
// Subscribed only clears it. A later Subscribed after a drop schedules one refresh, while a
// Subscribed without a drop does nothing.
void TasksNotifier::onSubscribeStatus(supabase::SubscribeStatus status)
{
    if (status != supabase::SubscribeStatus::Subscribed) {
        if (!dropTime_)
            dropTime_ = env_.now();
        return;
    }
    if (firstSubscription_) {
        firstSubscription_ = false;
        dropTime_.reset();
        return;
    }
    const bool dropped = dropTime_.has_value();
    dropTime_.reset();
    if (!dropped)
        return;
    // Spread over three seconds, so clients coming back together do not query at once.
    const auto delay = std::chrono::milliseconds(env_.random(kResubscribeSpreadMs));
    const auto self = lifetime();
    // Assigning the timer destroys any earlier one, so only the newest refresh stays pending.
    resubscribeTimer_ = env_.startTimer(delay, [this, self] {
        if (self)
            refresh();
    });
}

// Acts only when the app enters the foreground from another state. Example: 45 s away gives no
// refresh, while 90 s gives one. Without a lastBackgroundAt, nothing is refreshed.
void TasksNotifier::onVisibility(const std::optional<AppVisibilityState>& previous, const AppVisibilityState& next)
{
    if (next.visibility != AppVisibility::Foreground)
        return;
    if (previous && previous->visibility == AppVisibility::Foreground)
        return;
    // Live changes may have been missed while away; a short absence is covered by the channel.
    if (next.lastBackgroundAt && next.lastBackgroundAt->msecsTo(env_.now()) > kForegroundRefreshAfter.count())
        refresh();
}

// Debounces with a ceiling: each call restarts a 2000 ms quiet timer, but never past 10000 ms
// after the first pending call. Example: with an event every second, the call at 9 s waits
// min(2000, 1000) ms, so the refresh runs at 10 s. A call at 10 s or later refreshes at once.
void TasksNotifier::scheduleReconcile()
{
    const QDateTime now = env_.now();
    if (!firstPending_)
        firstPending_ = now;
    const auto elapsed = std::chrono::milliseconds(firstPending_->msecsTo(now));
    reconcileTimer_.reset();
    const auto self = lifetime();
    if (elapsed < kReconcileCeiling) {
        reconcileTimer_ = env_.startTimer(std::min(kReconcileQuiet, kReconcileCeiling - elapsed), [this, self] {
            if (!self)
                return;
            firstPending_.reset();
            refresh();
        });
        return;
    }
    firstPending_.reset();
    refresh();
}

void TasksNotifier::notify(const QString& title, const QString& body, const QString& taskId) const
{
    // The sink is read on each call; the default is empty, so nothing is shown.
    const TaskNotificationSink sink = const_cast<TasksNotifier*>(this)->ref().read(taskNotificationSinkProvider);
    if (sink)
        sink(title, body, taskId);
}

void TasksNotifier::notifyTaskChange(const QString& type, const QJsonObject& row)
{
    if (userId_.isEmpty() || row.isEmpty())
        return;
    const QString id = text(row, "id").value_or(QString());
    const QString title = text(row, "title").value_or(QStringLiteral("Nhiệm vụ"));
    const auto creator = text(row, "created_by");
    const bool mine = creator && *creator == userId_;
    // The user counts as assignee through the single assigned_to field or through membership in
    // assigned_to_ids.
    const bool assignee = text(row, "assigned_to") == std::optional<QString>(userId_)
        || row.value(QLatin1String("assigned_to_ids")).toArray().contains(userId_);
    // A new task notifies only an assignee who did not create it.
    if (type == QLatin1String("INSERT")) {
        if (assignee && !mine) {
            const TaskNotice n = newTaskNotice(row);
            notify(n.title, n.body, id);
        }
        return;
    }
    const auto status = text(row, "status");
    // Deletes and rows without a string status give no notice.
    if (type != QLatin1String("UPDATE") || !status)
        return;
    if (openTaskId() == std::optional<QString>(id))
        return;
    const TaskList* current = list();
    const Task* listed = current ? current->find(id) : nullptr;
    // Raw word against raw word, so a stored "todo" does not read as a change every time.
    if (listed && rawStatus_.value(id) == *status)
        return;
    // Ownership comes from the listed task, or from the creator when the task is not listed. An
    // owner who is not an assignee gets the owner notice; an assignee who is not the creator gets
    // the assignee notice.
    const bool owner = listed ? listed->ownerIds().contains(userId_) : mine;
    if (owner && !assignee) {
        const TaskNotice n = statusNotice(*status, title, true);
        notify(n.title, n.body, id);
    } else if (assignee && !mine) {
        const TaskNotice n = statusNotice(*status, title, false);
        notify(n.title, n.body, id);
    }
}

void TasksNotifier::onTasksEvent(const supabase::PostgresChangePayload& event)
{
    // This runs before applyTaskUpdate updates rawStatus_; called afterwards, the stored and
    // incoming status would always match and no notice would be sent.
    notifyTaskChange(event.eventType, event.newRecord);
    if (event.eventType == QLatin1String("UPDATE")) {
        applyTaskUpdate(event.newRecord);
    } else if (event.eventType == QLatin1String("INSERT")) {
        const auto id = text(event.newRecord, "id");
        const TaskList* current = list();
        // An insert for a task already listed is ignored; otherwise a task involving the user
        // arrives through a reconcile fetch rather than from the event row.
        if (id && current && current->find(*id))
            return;
        if (recordInvolvesMe(event.newRecord, userId_))
            scheduleReconcile();
    } else if (event.eventType == QLatin1String("DELETE")) {
        applyTaskDelete(event.oldRecord);
    }
}

// Ignores ids that are not listed; names_ is left as it is.
void TasksNotifier::applyTaskDelete(const QJsonObject& old)
{
    const auto id = text(old, "id");
    const TaskList* current = list();
    if (!id || !current || !current->find(*id))
        return;
    TaskList next = current->without(*id);
    subtasks_.remove(*id);
    rawStatus_.remove(*id);
    publish(std::move(next));
}

// An unlisted task involving the user schedules a reconcile; a listed task no longer involving the
// user is removed; any other listed task is merged in place.
void TasksNotifier::applyTaskUpdate(const QJsonObject& row)
{
    const auto id = text(row, "id");
    const TaskList* current = list();
    if (row.isEmpty() || !id || !current)
        return;
    const Task* old = current->find(*id);
    if (!old) {
        if (recordInvolvesMe(row, userId_))
            scheduleReconcile();
        return;
    }
    if (!recordInvolvesMe(row, userId_)) {
        TaskList next = current->without(*id);
        subtasks_.remove(*id);
        rawStatus_.remove(*id);
        publish(std::move(next));
        return;
    }
    // Computed against the old task before the merge replaces it.
    const bool people = assignmentChanged(*old, row);
    // Stored only when the row carries a status, so a partial row keeps the stored word.
    if (row.contains(QLatin1String("status")))
        rawStatus_.insert(*id, text(row, "status").value_or(QString()));
    TaskList next = current->withTask(mergeTaskRecord(*old, row));
    publish(std::move(next));
    // The merge shows at once, and a reconcile follows only when the assignment changed.
    if (people)
        scheduleReconcile();
}

void TasksNotifier::onChecklistEvent(const supabase::PostgresChangePayload& event)
{
    if (event.eventType == QLatin1String("INSERT") && !userId_.isEmpty()) {
        const auto taskId = text(event.newRecord, "task_id");
        // Notifies the subtask's assignee unless that task's detail page is open; this happens
        // even when the task is not in the list.
        if (text(event.newRecord, "assignee_id") == std::optional<QString>(userId_) && taskId
            && openTaskId() != taskId) {
            const TaskNotice n = newSubtaskNotice(event.newRecord);
            notify(n.title, n.body, *taskId);
        }
    }
    if (event.eventType == QLatin1String("DELETE")) {
        const auto id = text(event.oldRecord, "id");
        if (!id)
            return;
        // The delete event is used only for its id, so every task's items are searched and the
        // first map holding it wins.
        for (auto it = subtasks_.begin(); it != subtasks_.end(); ++it) {
            if (it->remove(*id)) {
                const QString taskId = it.key();
                applyChecklistCounts(taskId);
                return;
            }
        }
        return;
    }
    const auto taskId = text(event.newRecord, "task_id");
    const auto id = text(event.newRecord, "id");
    const TaskList* current = list();
    if (!taskId || !id || !current || !current->find(*taskId))
        return;
    // Inserts and updates both upsert the item, but only for listed tasks.
    subtasks_[*taskId].insert(*id, event.newRecord.value(QLatin1String("done")) == QJsonValue(true));
    applyChecklistCounts(*taskId);
}

// Republishes only when a count changes. Example: 3 items with 1 done, minus an open one, gives 2
// items with 1 done.
void TasksNotifier::applyChecklistCounts(const QString& taskId)
{
    const TaskList* current = list();
    const Task* t = current ? current->find(taskId) : nullptr;
    if (!t)
        return;
    const QHash<QString, bool> subs = subtasks_.value(taskId);
    const qint64 total = subs.size();
    const qint64 done = std::count(subs.cbegin(), subs.cend(), true);
    if (total == t->checklistTotal && done == t->checklistDone)
        return;
    publish(current->withTask(t->copyWith({.checklistDone = done, .checklistTotal = total})));
}

void TasksNotifier::onCommentInsert(const supabase::PostgresChangePayload& event)
{
    const QJsonObject& row = event.newRecord;
    const auto taskId = text(row, "task_id");
    const TaskList* current = list();
    const Task* t = taskId && current ? current->find(*taskId) : nullptr;
    if (!t)
        return;
    const QString content = text(row, "content").value_or(QString());
    const auto at = rowDate(row.value(QLatin1String("created_at")));
    const auto author = text(row, "user_id");
    // The name stays empty when the author is not among the profiles loaded by the last fetch.
    const std::optional<QString> name
        = author && names_.contains(*author) ? std::optional<QString>(names_.value(*author)) : std::nullopt;
    const bool own = author == std::optional<QString>(userId_);
    const bool open = openTaskId() == taskId;
    Task changed = *t;
    changed.lastCommentContent = content;
    changed.lastCommentAuthor = name;
    // The previous time is kept when created_at does not parse.
    if (at)
        changed.lastCommentAt = at;
    // Comments by the user or on the open task do not raise the unread count.
    if (!own && !open)
        changed.commentUnread += 1;
    // t points into the current list, which publish replaces, so the title is copied first.
    const QString title = t->title;
    publish(current->withTask(std::move(changed)));
    if (!own && !open) {
        const TaskNotice n = commentNotice(title, name, content);
        notify(n.title, n.body, *taskId);
    }
}

void TasksNotifier::onCommentUpdateOrDelete(const supabase::PostgresChangePayload& event)
{
    // Deletes always reconcile, even with no list loaded.
    if (event.eventType == QLatin1String("DELETE")) {
        scheduleReconcile();
        return;
    }
    const TaskList* current = list();
    if (!current)
        return;
    const auto taskId = text(event.newRecord, "task_id");
    // An update for a task known but not listed is ignored; one without task_id still reconciles.
    if (taskId && !current->find(*taskId))
        return;
    scheduleReconcile();
}

} // namespace tl
