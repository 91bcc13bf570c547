/*
 * Builds and updates the published group list. sorted() sorts a full load once and fills the id
 * index, the pinned count and both unread sums in one pass. withEntry() copies the shared data,
 * swaps in one entry, moves the sums by that entry's unread difference and, when asked, re-ranks
 * it, rewriting only the index slots that shifted. Each result sits behind a new pointer, so lists
 * already handed out keep their old contents.
 */
#include "src/features/chat/providers/group_list.h"

#include "src/core/models/merge_sort.h"

#include <algorithm>

namespace tl {

GroupList::GroupList()
    : d_(std::make_shared<const Data>())
{
}

// Normal, direct and topic groups feed the chat unread sum and bot groups feed the notification
// sum; any other type feeds neither.
bool GroupList::countsAsChat(const GroupWithPreview& g)
{
    return g.group.type == GroupType::Normal || g.group.type == GroupType::Dm || g.group.type == GroupType::Topic;
}

bool GroupList::countsAsNotification(const GroupWithPreview& g)
{
    return g.group.type == GroupType::Bot;
}

GroupList GroupList::sorted(QList<GroupWithPreview> entries)
{
    auto d = std::make_shared<Data>();
    mergeSort(entries, GroupWithPreview::compareForList);
    d->entries = std::move(entries);
    d->index.reserve(d->entries.size());
    for (qsizetype i = 0; i < d->entries.size(); ++i) {
        const auto& g = d->entries[i];
        d->index.insert(g.group.id, i);
        if (g.pinned)
            ++d->pinnedCount;
        if (countsAsChat(g))
            d->chatUnread += g.unreadCount;
        else if (countsAsNotification(g))
            d->notifUnread += g.unreadCount;
    }
    return GroupList(std::move(d));
}

const GroupWithPreview* GroupList::find(const QString& groupId) const
{
    const auto i = indexOf(groupId);
    return i < 0 ? nullptr : &d_->entries[i];
}

// Rewrites the index at every position between the two bounds, inclusive, in either order;
// positions outside that range did not shift. Example: an entry moving from 2 to 5 rewrites slots
// 2, 3, 4 and 5.
void GroupList::reindex(Data& d, qsizetype from, qsizetype to)
{
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
        d.index[d.entries[i].group.id] = i;
}

GroupList GroupList::withEntry(qsizetype index, GroupWithPreview entry, bool reposition) const
{
    auto d = std::make_shared<Data>(*d_);
    const GroupWithPreview& old = d->entries[index];
    // The sums move by this entry's difference only (a group's type never changes).
    const qint64 delta = entry.unreadCount - old.unreadCount;
    if (countsAsChat(old))
        d->chatUnread += delta;
    else if (countsAsNotification(old))
        d->notifUnread += delta;
    // Read before removeAt, which invalidates the reference `old`.
    const bool wasPinned = old.pinned;
    if (!reposition) {
        d->entries[index] = std::move(entry);
        return GroupList(std::move(d));
    }

    if (wasPinned)
        --d->pinnedCount;
    d->entries.removeAt(index);
    qsizetype target;
    if (entry.pinned) {
        // compareForList is not a strict order among pinned entries: place it at the end of the
        // pinned run and let the stable merge sort settle that short run.
        target = d->pinnedCount;
        d->entries.insert(target, std::move(entry));
        ++d->pinnedCount;
        QList<GroupWithPreview> pinned = d->entries.mid(0, d->pinnedCount);
        mergeSort(pinned, GroupWithPreview::compareForList);
        std::move(pinned.begin(), pinned.end(), d->entries.begin());
        // Slots from 0 up to the later of the old index and the end of the pinned run may have
        // shifted. Example: with 3 pinned, pinning the entry at 7 inserts it at 3, sorts the first
        // 4 and rewrites slots 0 to 7.
        reindex(*d, 0, std::max(index, d->pinnedCount - 1));
        return GroupList(std::move(d));
    }
    // Unpinned entries are ordered by sort time: the first one the entry strictly precedes.
    const auto begin = d->entries.begin() + d->pinnedCount;
    const auto it
        = std::upper_bound(begin, d->entries.end(), entry, [](const GroupWithPreview& a, const GroupWithPreview& b) {
              return GroupWithPreview::compareForList(a, b) < 0;
          });
    // The target is counted in the list without the entry, so slots between the old index and the
    // target are the ones that moved by one.
    target = it - d->entries.begin();
    d->entries.insert(target, std::move(entry));
    reindex(*d, index, target);
    return GroupList(std::move(d));
}

} // namespace tl
