// Live changes and filter switches on a list of 5,000 tasks.
#include "src/features/tasks/providers/task_events.h"
#include "src/features/tasks/providers/task_list.h"

#include <benchmark/benchmark.h>

#include <QJsonObject>

using namespace tl;

namespace {

// Creates 5,000 tasks one minute apart, with every fourth Done and the rest InProgress. The ids
// are zero-padded to five digits (task-00042), so text order matches numeric order.
TaskList bigList()
{
    QList<Task> tasks;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (int i = 0; i < 5000; ++i) {
        Task t;
        t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Nhiệm vụ số %1").arg(i);
        t.status = i % 4 == 0 ? TaskStatus::Done : TaskStatus::InProgress;
        t.createdAt = base.addSecs(i * 60);
        t.assignedByIds = {QStringLiteral("owner")};
        tasks.append(t);
    }
    return TaskList::sorted(tasks);
}

void fieldUpdate(benchmark::State& state)
{
    const TaskList list = bigList();
    int i = 0;
    for (auto _ : state) {
        // Walks every position in turn and takes the id of the task there.
        const QString id = list.at(i++ % list.size()).id;
        const QJsonObject row {{"id", id}, {"title", "Tên mới"}, {"status", "in_progress"}, {"priority", "high"}};
        // The id comes from the list itself, so find always returns a task.
        const Task* old = list.find(id);
        // Merges the partial row over the old task, then builds a new list. The source list is
        // const, so every iteration starts from the same 5,000 tasks.
        TaskList next = list.withTask(mergeTaskRecord(*old, row));
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(fieldUpdate)->Unit(benchmark::kMicrosecond);

void subtaskCount(benchmark::State& state)
{
    const TaskList list = bigList();
    int i = 0;
    for (auto _ : state) {
        const Task& t = list.at(i++ % list.size());
        // Only the checklist counts change, so the task keeps its place in the sort.
        TaskList next = list.withTask(t.copyWith({.checklistDone = 2, .checklistTotal = 3}));
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(subtaskCount)->Unit(benchmark::kMicrosecond);

// A new comment moves its task to the top of its status group.
void newComment(benchmark::State& state)
{
    const TaskList list = bigList();
    const QDateTime later = QDateTime::fromSecsSinceEpoch(1'900'000'000);
    int i = 0;
    for (auto _ : state) {
        // Picks from the last 1,000 positions, so i = 0 takes the final task. This means the move
        // to the top crosses most of its group.
        Task t = list.at(list.size() - 1 - (i++ % 1000));
        t.lastCommentContent = QStringLiteral("Bình luận mới");
        t.lastCommentAt = later;
        t.commentUnread += 1;
        TaskList next = list.withTask(std::move(t));
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(newComment)->Unit(benchmark::kMicrosecond);

void filterSwitch(benchmark::State& state)
{
    const TaskList list = bigList();
    bool done = false;
    for (auto _ : state) {
        // Alternates between the "doing" and "done" filters on each iteration.
        auto shown = applyTaskFilter(list, done ? QStringLiteral("done") : QStringLiteral("doing"));
        done = !done;
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(filterSwitch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
