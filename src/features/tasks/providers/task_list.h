#pragma once

#include "src/core/models/task.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tl {

// Where a task stands in the list: open before done, newer activity (the later of creation and
// last comment) first, then the id, so two tasks never swap between builds.
struct TaskSortKey {
    int statusRank = 0;
    qint64 activityMs = 0;
    QString id;

    static TaskSortKey of(const Task& task);
    bool operator<(const TaskSortKey& other) const;
    bool operator==(const TaskSortKey& other) const = default;
};

// The signed-in user's tasks in list order. Entries are shared, so a copy costs one pointer
// per task; a change of one task moves that entry alone, found by binary search on its key.
class TaskList {
public:
    using Entry = std::shared_ptr<const Task>;

    TaskList() = default;
    static TaskList sorted(QList<Task> tasks);

    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const Task& at(qsizetype i) const { return *entries_.at(i); }
    const QList<Entry>& entries() const { return entries_; }
    QList<Task> tasks() const;

    std::optional<qsizetype> indexOf(const QString& id) const;
    const Task* find(const QString& id) const;

    // A copy with the task of the same id replaced (or added), at its place by its new key.
    TaskList withTask(Task task) const;
    TaskList without(const QString& id) const;

    qint64 unreadSum() const;

    // Same entries in the same order (a rebuilt list of equal tasks differs).
    bool operator==(const TaskList& other) const { return entries_ == other.entries_; }

private:
    qsizetype lowerBound(const TaskSortKey& key) const;

    QList<Entry> entries_;
    QList<TaskSortKey> keys_;
    QHash<QString, TaskSortKey> byId_;
};

// Open tasks for "doing" (and any other word), done tasks for "done"; list order kept.
QList<TaskList::Entry> applyTaskFilter(const TaskList& list, const QString& filterStatus);

// Ids in runs of at most `size`, for `in.(…)` lookups that stay within request limits.
QList<QStringList> chunkIds(const QStringList& ids, qsizetype size = 100);

} // namespace tl
