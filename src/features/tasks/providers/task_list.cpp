/*
 * Builds and maintains the ordered TaskList. sorted gives each task a TaskSortKey, keeps the first
 * task of each id and sorts. It then fills entries_ and keys_ in the same order, and byId_ from id
 * to key. indexOf looks a key up in byId_ and binary-searches keys_ for it, so keys_ must stay
 * sorted and byId_ must hold each listed task's current key. withTask and without keep all three
 * in step on a copy.
 */
#include "src/features/tasks/providers/task_list.h"

#include <QSet>

#include <algorithm>

namespace tl {

TaskSortKey TaskSortKey::of(const Task& task)
{
    TaskSortKey key;
    // Rank 1 sorts done tasks after open ones (rank 0).
    key.statusRank = task.status == TaskStatus::Done ? 1 : 0;
    const std::optional<QDateTime>& created = task.createdAt;
    const std::optional<QDateTime>& commented = task.lastCommentAt;
    // Activity is the later of the two times. Example: created at 1000 ms and commented at 5000 ms
    // gives 5000. With neither time it stays 0, which sorts last within its status.
    if (created && commented)
        key.activityMs = std::max(created->toMSecsSinceEpoch(), commented->toMSecsSinceEpoch());
    else if (created)
        key.activityMs = created->toMSecsSinceEpoch();
    else if (commented)
        key.activityMs = commented->toMSecsSinceEpoch();
    key.id = task.id;
    return key;
}

bool TaskSortKey::operator<(const TaskSortKey& other) const
{
    if (statusRank != other.statusRank)
        return statusRank < other.statusRank;
    // Greater wins, so newer activity comes first.
    if (activityMs != other.activityMs)
        return activityMs > other.activityMs;
    // The id breaks ties, so no two listed keys are equal and a binary search finds one exact
    // position.
    return id < other.id;
}

TaskList TaskList::sorted(QList<Task> tasks)
{
    struct Item {
        TaskSortKey key;
        Entry task;
    };
    std::vector<Item> items;
    items.reserve(tasks.size());
    QSet<QString> seen;
    for (Task& t : tasks) {
        if (seen.contains(t.id))
            continue; // one entry per id keeps the index exact
        seen.insert(t.id);
        TaskSortKey key = TaskSortKey::of(t);
        items.push_back({std::move(key), std::make_shared<const Task>(std::move(t))});
    }
    // The sort need not be stable: with one entry per id, no two keys are equal.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    TaskList list;
    list.entries_.reserve(qsizetype(items.size()));
    list.keys_.reserve(qsizetype(items.size()));
    list.byId_.reserve(qsizetype(items.size()));
    for (Item& i : items) {
        list.byId_.insert(i.key.id, i.key);
        list.keys_.append(std::move(i.key));
        list.entries_.append(std::move(i.task));
    }
    return list;
}

QList<Task> TaskList::tasks() const
{
    QList<Task> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.append(*e);
    return out;
}

qsizetype TaskList::lowerBound(const TaskSortKey& key) const
{
    return std::lower_bound(keys_.cbegin(), keys_.cend(), key) - keys_.cbegin();
}

std::optional<qsizetype> TaskList::indexOf(const QString& id) const
{
    const auto it = byId_.constFind(id);
    if (it == byId_.cend())
        return std::nullopt;
    // A key in byId_ that is not found at its binary-search place yields none rather than a wrong
    // index.
    const qsizetype i = lowerBound(*it);
    if (i < keys_.size() && keys_.at(i) == *it)
        return i;
    return std::nullopt;
}

const Task* TaskList::find(const QString& id) const
{
    const auto i = indexOf(id);
    return i ? entries_.at(*i).get() : nullptr;
}

TaskList TaskList::withTask(Task task) const
{
    TaskList copy = *this;
    // The old entry is removed first, so the insertion point is found among the remaining keys.
    // byId_ is then overwritten with the new key.
    if (const auto i = indexOf(task.id)) {
        copy.entries_.removeAt(*i);
        copy.keys_.removeAt(*i);
    }
    TaskSortKey key = TaskSortKey::of(task);
    const qsizetype at = copy.lowerBound(key);
    copy.byId_.insert(task.id, key);
    copy.keys_.insert(at, std::move(key));
    copy.entries_.insert(at, std::make_shared<const Task>(std::move(task)));
    return copy;
}

TaskList TaskList::without(const QString& id) const
{
    const auto i = indexOf(id);
    // An unknown id returns the same list, still sharing every entry.
    if (!i)
        return *this;
    TaskList copy = *this;
    copy.entries_.removeAt(*i);
    copy.keys_.removeAt(*i);
    copy.byId_.remove(id);
    return copy;
}

qint64 TaskList::unreadSum() const
{
    qint64 sum = 0;
    for (const Entry& e : entries_)
        sum += e->commentUnread;
    return sum;
}

QList<TaskList::Entry> applyTaskFilter(const TaskList& list, const QString& filterStatus)
{
    // Any word other than "done" selects open tasks.
    const bool done = filterStatus == QLatin1String("done");
    QList<TaskList::Entry> out;
    out.reserve(list.size());
    for (const TaskList::Entry& e : list.entries())
        if ((e->status == TaskStatus::Done) == done)
            out.append(e);
    return out;
}

QList<QStringList> chunkIds(const QStringList& ids, qsizetype size)
{
    QList<QStringList> out;
    // A size of zero or less is treated as 1, which keeps the loop from never advancing. Example:
    // 250 ids with size 100 give runs of 100, 100 and 50. No ids give no runs.
    if (size <= 0)
        size = 1;
    for (qsizetype i = 0; i < ids.size(); i += size)
        out.append(ids.mid(i, size));
    return out;
}

} // namespace tl
