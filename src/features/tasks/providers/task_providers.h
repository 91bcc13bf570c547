#pragma once

// The signed-in user's task list: one fetch per build, refreshes folded into one running loop,
// and the live changes of "tasks-realtime" merged in place, with the local task notifications.

#include "platform/state/providers.h"
#include "platform/supabase/realtime_channel.h"
#include "src/core/services/realtime_guard.h"
#include "src/features/tasks/providers/task_list.h"
#include "src/features/tasks/providers/task_selection.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tl {

namespace supabase {
class SupabaseClient;
}
struct AppVisibilityState;

// Timers, clock and random source of the task list; tests replace them to run on a fake clock.
struct TaskListEnvironment {
    std::function<std::unique_ptr<GuardTimer>(std::chrono::milliseconds delay, std::function<void()> fire)> startTimer;
    std::function<int(int bound)> random;
    std::function<QDateTime()> now;

    static TaskListEnvironment real();
};

inline const state::Provider<TaskListEnvironment> taskListEnvironmentProvider {
    [](state::Ref&) { return TaskListEnvironment::real(); },
    state::ProviderOptions {.name = "taskListEnvironmentProvider"}};

// Shows one local task notification (title, body, task id). The push service of the app
// overrides it; without it nothing is shown.
using TaskNotificationSink = std::function<void(const QString& title, const QString& body, const QString& taskId)>;
inline const state::Provider<TaskNotificationSink> taskNotificationSinkProvider {
    [](state::Ref&) { return TaskNotificationSink(); },
    state::ProviderOptions {.name = "taskNotificationSinkProvider"}};

// The task whose detail page is open in this window, or none.
inline const state::StateProvider<std::optional<QString>> openTaskDetailIdProvider {
    [](state::Ref&) { return std::optional<QString>(); }, state::ProviderOptions {.name = "openTaskDetailIdProvider"}};

class TasksNotifier : public state::AsyncNotifier<TaskList> {
public:
    static constexpr std::chrono::milliseconds kReconcileQuiet {2000};
    static constexpr std::chrono::milliseconds kReconcileCeiling {10000};
    static constexpr int kResubscribeSpreadMs = 3000;
    // Back in the foreground after longer than this away, the list is fetched again.
    static constexpr std::chrono::milliseconds kForegroundRefreshAfter {60000};

    ~TasksNotifier() override;

    // Fetches the list again; calls during a running loop share it and cost one more fetch.
    QCoro::Task<> refresh();
    QCoro::Task<> markRead(QString taskId);
    void markReadLocal(const QString& taskId);

    // The channel's handlers (the channel calls them; tests may too).
    void onTasksEvent(const supabase::PostgresChangePayload& event);
    void onChecklistEvent(const supabase::PostgresChangePayload& event);
    void onCommentInsert(const supabase::PostgresChangePayload& event);
    void onCommentUpdateOrDelete(const supabase::PostgresChangePayload& event);
    void onSubscribeStatus(supabase::SubscribeStatus status);

protected:
    QCoro::Task<TaskList> build() override;

private:
    struct Fetched {
        TaskList list;
        QHash<QString, QString> names;
        QHash<QString, QHash<QString, bool>> subtasks;
        QHash<QString, QString> rawStatus;
        bool any = false;
    };

    QCoro::Task<Fetched> fetch();
    void adopt(Fetched& fetched);
    QCoro::Task<> refreshLoop(std::shared_ptr<QPromise<void>> done);
    void subscribe();
    void scheduleReconcile();
    void onVisibility(const std::optional<AppVisibilityState>& previous, const AppVisibilityState& next);
    void cleanup();
    const TaskList* list() const;
    void publish(TaskList list);
    void applyTaskUpdate(const QJsonObject& row);
    void applyTaskDelete(const QJsonObject& old);
    void applyChecklistCounts(const QString& taskId);
    void notifyTaskChange(const QString& type, const QJsonObject& row);
    void notify(const QString& title, const QString& body, const QString& taskId) const;
    std::optional<QString> openTaskId() const;

    TaskListEnvironment env_;
    supabase::SupabaseClient* client_ = nullptr;
    QString userId_;
    std::shared_ptr<supabase::RealtimeChannel> channel_;
    std::unique_ptr<GuardTimer> reconcileTimer_;
    std::optional<QDateTime> firstPending_;
    std::shared_ptr<QPromise<void>> running_;
    bool rerun_ = false;
    QHash<QString, QString> names_;
    QHash<QString, QHash<QString, bool>> subtasks_;
    // The stored status per task: a legacy word such as "todo" reads as open in the list, but a
    // notification compares what was stored with what arrives.
    QHash<QString, QString> rawStatus_;
    bool firstSubscription_ = true;
    std::optional<QDateTime> dropTime_;
    std::unique_ptr<GuardTimer> resubscribeTimer_;
    // A fetch that started before the last applied one brings older rows: it is dropped.
    qint64 fetchSerial_ = 0;
    qint64 appliedSerial_ = 0;
};

inline const state::AsyncNotifierProvider<TasksNotifier> tasksProvider {
    state::ProviderOptions {.name = "tasksProvider"}};

// The list filter of the task screens: "doing" (open tasks, the default) or "done".
struct TaskFilter {
    QString status = QStringLiteral("doing");
    TaskFilter copyWith(const QString& newStatus) const { return TaskFilter {newStatus}; }
    bool operator==(const TaskFilter&) const = default;
};
inline const state::StateProvider<TaskFilter> taskFilterProvider {
    [](state::Ref&) { return TaskFilter(); }, state::ProviderOptions {.name = "taskFilterProvider"}};

// The list through the filter, in list order; loading and errors pass through.
inline const state::Provider<state::AsyncValue<QList<TaskList::Entry>>> filteredTasksProvider {
    [](state::Ref& ref) {
        const auto tasks = ref.watch(tasksProvider);
        const TaskFilter filter = ref.watch(taskFilterProvider);
        if (!tasks.hasValue())
            return tasks.hasError() ? state::AsyncValue<QList<TaskList::Entry>>::error(tasks.error())
                                    : state::AsyncValue<QList<TaskList::Entry>>::loading();
        return state::AsyncValue<QList<TaskList::Entry>>::data(applyTaskFilter(tasks.value(), filter.status));
    },
    state::ProviderOptions {.name = "filteredTasksProvider"}};

// The unread comments over the whole list: the badge of the task entry.
inline const state::Provider<qint64> myTaskCountProvider {[](state::Ref& ref) {
                                                              const auto tasks = ref.watch(tasksProvider);
                                                              return tasks.hasValue() ? tasks.value().unreadSum()
                                                                                      : qint64(0);
                                                          },
    state::ProviderOptions {.name = "myTaskCountProvider"}};

// The task shown in the desktop detail pane: `selectedTaskProvider`, with the shell's task state.

} // namespace tl
