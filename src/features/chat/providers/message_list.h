#pragma once

#include "src/core/models/message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace tl {

// One row of a room's list: a shared immutable message and its sort key (microseconds since the
// epoch: its creation, or the bump of a poll that had activity).
struct MessageRow {
    std::shared_ptr<const Message> message;
    qint64 sortKey = 0;
};

// A stretch of the room that is known to exist but is not loaded: the messages created after
// `after` and before `before` (both the backend's own "created_at" texts, microseconds kept).
struct UnloadedStretch {
    QString after;
    QString before;
    qint64 beforeKey = 0; // `before` in microseconds, to place it among the rows

    bool operator==(const UnloadedStretch&) const = default;
};

// The messages of one room, newest first by sort key, each id once, with an id index. A value:
// every change makes a new list that shares the unchanged messages, so a live event copies
// pointers, never messages, and never sorts; equality is identity of the shared data.
class MessageList {
public:
    MessageList();

    // Rows in any order; sorted newest first (stable, so equal keys keep their given order).
    static MessageList sorted(QList<MessageRow> rows, QList<UnloadedStretch> gaps = {});

    qsizetype size() const { return d_->rows.size(); }
    bool isEmpty() const { return d_->rows.isEmpty(); }
    const QList<MessageRow>& rows() const { return d_->rows; }
    const Message& at(qsizetype i) const { return *d_->rows.at(i).message; }
    const std::shared_ptr<const Message>& shared(qsizetype i) const { return d_->rows.at(i).message; }
    qint64 sortKeyAt(qsizetype i) const { return d_->rows.at(i).sortKey; }
    // Stretches not loaded yet, newest first.
    const QList<UnloadedStretch>& gaps() const { return d_->gaps; }

    // -1 when the id is not in the list. Finds the key in the index, then the row by binary search.
    qsizetype indexOf(const QString& id) const;
    bool contains(const QString& id) const { return d_->keyById.contains(id); }
    // A copy of the messages, for readers that want plain values.
    QList<Message> messages() const;

    // The new message goes before the first row with an earlier key, walking from the newest end.
    MessageList inserted(MessageRow row) const;
    // At the head whatever its time (an optimistic copy); its key is raised to the head's so the
    // order stays sorted.
    MessageList prepended(MessageRow row) const;
    // Same id, same key, same place.
    MessageList replacedAt(qsizetype i, std::shared_ptr<const Message> message) const;
    MessageList removedAt(qsizetype i) const;
    MessageList withGaps(QList<UnloadedStretch> gaps) const;
    // Adds rows whose ids are not in the list: the new ones are sorted and merged in, so a page
    // costs its own sort and one pass over the list.
    MessageList mergedWith(QList<MessageRow> added, QList<UnloadedStretch> gaps) const;
    // The listed ids take these keys (poll bumps); the list is sorted again.
    MessageList rekeyed(const QHash<QString, qint64>& keys) const;

    bool operator==(const MessageList& other) const { return d_ == other.d_; }

private:
    struct Data {
        QList<MessageRow> rows;
        QHash<QString, qint64> keyById;
        QList<UnloadedStretch> gaps;
    };
    explicit MessageList(std::shared_ptr<const Data> d)
        : d_(std::move(d))
    {
    }

    std::shared_ptr<const Data> d_;
};

// The creation time of a message in microseconds: the backend's text when there is one (it keeps
// the microseconds), else the local time of a copy made here.
qint64 createdMicros(const Message& message);

} // namespace tl
