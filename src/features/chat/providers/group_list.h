#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

#include "src/core/models/group_with_preview.h"

namespace tl {

// The published group list: entries in chat-list order, with an id → position index and the
// unread sums kept beside them, so that a change of one entry re-ranks it and updates the sums
// without walking the whole list. Immutable and cheap to copy; two lists are equal only when
// they are the same publication (every change publishes a new one).
class GroupList {
public:
    GroupList();
    // Sorts `entries` with GroupWithPreview::compareForList (stable merge sort).
    static GroupList sorted(QList<GroupWithPreview> entries);

    const QList<GroupWithPreview>& entries() const { return d_->entries; }
    qsizetype size() const { return d_->entries.size(); }
    bool isEmpty() const { return d_->entries.isEmpty(); }
    // -1 when the list holds no such group.
    qsizetype indexOf(const QString& groupId) const { return d_->index.value(groupId, -1); }
    const GroupWithPreview* find(const QString& groupId) const;

    // Unread sums over "normal", "dm" and "topic" entries (muted included), and over "bot" ones.
    qint64 chatUnreadCount() const { return d_->chatUnread; }
    qint64 notifUnreadCount() const { return d_->notifUnread; }

    // The list with the entry at `index` replaced. With `reposition` the entry moves to its
    // place in the order (a binary search among unpinned entries; the few pinned ones are merge
    // sorted again); without it the position is kept.
    GroupList withEntry(qsizetype index, GroupWithPreview entry, bool reposition) const;

    bool operator==(const GroupList& other) const { return d_ == other.d_; }

    static bool countsAsChat(const GroupWithPreview& g);
    static bool countsAsNotification(const GroupWithPreview& g);

private:
    struct Data {
        QList<GroupWithPreview> entries;
        QHash<QString, qsizetype> index;
        qsizetype pinnedCount = 0;
        qint64 chatUnread = 0;
        qint64 notifUnread = 0;
    };
    explicit GroupList(std::shared_ptr<const Data> d)
        : d_(std::move(d))
    {
    }
    static void reindex(Data& d, qsizetype from, qsizetype to);

    std::shared_ptr<const Data> d_;
};

} // namespace tl
