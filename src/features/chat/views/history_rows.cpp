#include "src/features/chat/views/history_rows.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tl {

namespace {

constexpr qint64 kGapSeconds = 2 * 60 * 60;

bool sameDay(const QDateTime& a, const QDateTime& b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Whether a header separates `newer` from its older neighbour.
bool breaksBetween(const Message& older, const Message& newer)
{
    return !sameDay(older.createdAt, newer.createdAt) || older.createdAt.secsTo(newer.createdAt) >= kGapSeconds;
}

} // namespace

QString HistoryEntry::key(const MessageList& list) const
{
    switch (kind) {
    case Kind::Day:
        return QStringLiteral("d:") + time.toLocalTime().date().toString(Qt::ISODate);
    case Kind::Gap:
        return QStringLiteral("g:") + list.at(messageIndex).id;
    case Kind::Count:
        return QStringLiteral("c:") + QString::number(count);
    case Kind::Message:
        break;
    }
    return QStringLiteral("m:") + list.at(messageIndex).id;
}

QList<HistoryEntry> buildHistory(const MessageList& list, const std::optional<QString>& userId, bool hideReplies)
{
    // Oldest first: the newest-first list walked from its end, without the answers a feed room
    // shows as comments of their post.
    std::vector<qsizetype> shown;
    shown.reserve(size_t(list.size()));
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (!hideReplies || !list.at(i).replyTo)
            shown.push_back(i);
    QList<HistoryEntry> out;
    out.reserve(qsizetype(shown.size() + shown.size() / 8 + 1));
    for (size_t k = 0; k < shown.size(); ++k) {
        const qsizetype i = shown[k];
        const Message& m = list.at(i);
        const Message* older = k > 0 ? &list.at(shown[k - 1]) : nullptr;
        const Message* newer = k + 1 < shown.size() ? &list.at(shown[k + 1]) : nullptr;
        const bool newDay = !older || !sameDay(older->createdAt, m.createdAt);
        const bool gap = !newDay && older->createdAt.secsTo(m.createdAt) >= kGapSeconds;
        if (newDay || gap) {
            HistoryEntry header {
                .kind = newDay ? HistoryEntry::Kind::Day : HistoryEntry::Kind::Gap, .time = m.createdAt};
            // A gap header is keyed by the message below it; a day header by its date.
            header.messageIndex = i;
            out.append(header);
        }
        HistoryEntry row {.kind = HistoryEntry::Kind::Message, .messageIndex = i};
        row.mine = userId && m.senderId == *userId;
        row.firstOfRun = newDay || gap || older->senderId != m.senderId;
        row.lastOfRun = !newer || breaksBetween(m, *newer) || newer->senderId != m.senderId;
        out.append(row);
    }
    return out;
}

MessageList threadList(const MessageList& room, const QString& rootId, const std::optional<Message>& fallback)
{
    QList<MessageRow> rows;
    std::shared_ptr<const Message> root;
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (const MessageRow& row : room.rows()) {
        if (row.message->id == rootId) {
            root = row.message;
        } else if (row.message->replyTo == rootId) {
            // By creation: the room's key is the creation time except for a bumped poll.
            const qint64 key
                = row.message->contentType == ContentType::Poll ? createdMicros(*row.message) : row.sortKey;
            rows.append({row.message, key});
            oldest = std::min(oldest, key);
        }
    }
    if (!root && fallback)
        root = std::make_shared<const Message>(*fallback);
    if (root)
        rows.append({root, std::min(createdMicros(*root), oldest - 1)});
    return MessageList::sorted(std::move(rows));
}

QList<HistoryEntry> buildThread(const MessageList& thread)
{
    QList<HistoryEntry> out;
    if (thread.isEmpty())
        return out;
    out.reserve(thread.size() + 1);
    const qsizetype rootIndex = thread.size() - 1;
    out.append({.kind = HistoryEntry::Kind::Message, .messageIndex = rootIndex, .firstOfRun = true, .lastOfRun = true});
    if (rootIndex > 0) {
        // Shares the root's index so that rows stay ordered by falling message index.
        out.append({.kind = HistoryEntry::Kind::Count, .messageIndex = rootIndex, .count = int(rootIndex)});
    }
    for (qsizetype i = rootIndex - 1; i >= 0; --i)
        out.append({.kind = HistoryEntry::Kind::Message, .messageIndex = i, .firstOfRun = true, .lastOfRun = true});
    return out;
}

} // namespace tl
