/*
 * Turns a room's newest-first message list into oldest-first display rows: day and pause headers,
 * sender runs, reader-face rows, and a thread's layout. buildHistory makes the base rows;
 * placeReaders decides which message each reader's face stands under, and addReaders splices those
 * rows into buildHistory's output afterwards. threadList and buildThread build a separate list and
 * rows for one topic thread. Rows point at messages by index into the list they were built from,
 * so they only mean something together with that same list.
 */
#include "src/features/chat/views/history_rows.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tl {

namespace {

// Two hours: a pause at least this long within one day gets a gap header.
constexpr qint64 kGapSeconds = 2 * 60 * 60;

bool sameDay(const QDateTime& a, const QDateTime& b)
{
    // Compared in local time, so a day ends at the user's midnight.
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// Whether a header separates `newer` from its older neighbour.
bool breaksBetween(const Message& older, const Message& newer)
{
    // The same test buildHistory uses for headers, so a run ends exactly where the next row gets a
    // header.
    return !sameDay(older.createdAt, newer.createdAt) || older.createdAt.secsTo(newer.createdAt) >= kGapSeconds;
}

} // namespace

QString HistoryEntry::key(const MessageList& list) const
{
    switch (kind) {
    case Kind::Day:
        // Keyed by the date alone, so a day's header keeps its key while messages are added under
        // it.
        return QStringLiteral("d:") + time.toLocalTime().date().toString(Qt::ISODate);
    case Kind::Gap:
        return QStringLiteral("g:") + list.at(messageIndex).id;
    case Kind::Count:
        // Keyed by the number, so a changed comment count makes a new row.
        return QStringLiteral("c:") + QString::number(count);
    case Kind::Readers: {
        // Other readers or other read times make another row.
        QString key = QStringLiteral("r:") + list.at(messageIndex).id;
        for (const MemberRead& r : readers)
            key += QLatin1Char(':') + r.userId;
        return key;
    }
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
    // Walking the newest-first list from its end yields the oldest message first.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (!hideReplies || !list.at(i).replyTo)
            shown.push_back(i);
    QList<HistoryEntry> out;
    // Leaves room for about one header per eight messages.
    out.reserve(qsizetype(shown.size() + shown.size() / 8 + 1));
    for (size_t k = 0; k < shown.size(); ++k) {
        const qsizetype i = shown[k];
        const Message& m = list.at(i);
        const Message* older = k > 0 ? &list.at(shown[k - 1]) : nullptr;
        const Message* newer = k + 1 < shown.size() ? &list.at(shown[k + 1]) : nullptr;
        // The first shown message always gets a day header, because it has no older neighbour.
        const bool newDay = !older || !sameDay(older->createdAt, m.createdAt);
        // Only checked within a day, so a new day never also counts as a gap: 09:00 then 11:30 on
        // the same day is 150 minutes, at least 120, so a gap header.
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
        // older is null only when newDay is true, and then the check stops before older is
        // dereferenced.
        row.firstOfRun = newDay || gap || older->senderId != m.senderId;
        // A run ends where the next shown message starts a new day, comes after a gap, or has
        // another sender.
        row.lastOfRun = !newer || breaksBetween(m, *newer) || newer->senderId != m.senderId;
        out.append(row);
    }
    return out;
}

namespace {
// Messages a read face may stand under, and whose reading counts as seen.
bool readable(const Message& m)
{
    // Only messages that pass this test can carry faces or count as seen.
    return !m.pending && !m.recalled && m.contentType != ContentType::System;
}

// The newest readable message of mine, by its index in the newest-first list.
qsizetype myNewest(const MessageList& list, const std::optional<QString>& userId)
{
    if (!userId)
        return -1;
    // Index 0 is the newest, so the first match is my newest readable message.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Message& m = list.at(i);
        if (readable(m) && m.senderId == *userId)
            return i;
    }
    return -1;
}
} // namespace

ReaderPlacement placeReaders(
    const MessageList& list, const std::optional<QString>& userId, const QList<MemberRead>& readers, bool groupLike)
{
    ReaderPlacement out;
    if (!userId)
        return out;
    const qsizetype mine = myNewest(list, userId);
    bool place = true;
    // In a room that is not group-like, faces are placed only while the newest readable message is
    // mine; with no readable message, placing stays on.
    if (!groupLike) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (readable(list.at(i))) {
                place = list.at(i).senderId == *userId;
                break;
            }
        }
    }
    for (const MemberRead& reader : readers) {
        // Skips readers without a read time or an id, and skips me.
        if (!reader.lastReadAt || reader.userId.isEmpty() || reader.userId == *userId)
            continue;
        // Adds one second so a message created within a second after the read time still counts as
        // read: a read at t covers a message at t + 0.4 s.
        const QDateTime until = reader.lastReadAt->addSecs(1);
        // Any single reader who reached my newest message makes it seen.
        if (mine >= 0 && until >= list.at(mine).createdAt)
            out.seen = true;
        if (!place)
            continue;
        // Scanning newest first, the first message that passes the test is the newest one the
        // reader has read; the break keeps each reader under one message only.
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Message& m = list.at(i);
            if (!readable(m) || (!groupLike && m.senderId == reader.userId) || m.createdAt >= until)
                continue;
            out.byMessage[m.id].append(reader);
            break;
        }
    }
    return out;
}

void addReaders(QList<HistoryEntry>& entries, const MessageList& list, const std::optional<QString>& userId,
    const ReaderPlacement& placement)
{
    // With my newest message already seen, -1 matches no row, so no row is flagged.
    const qsizetype mine = placement.seen ? -1 : myNewest(list, userId);
    if (placement.byMessage.isEmpty() && mine < 0)
        return;
    QList<HistoryEntry> out;
    out.reserve(entries.size() + placement.byMessage.size());
    for (HistoryEntry& e : entries) {
        if (e.kind != HistoryEntry::Kind::Message) {
            out.append(std::move(e));
            continue;
        }
        e.notYetSeen = e.messageIndex == mine;
        const auto found = placement.byMessage.constFind(list.at(e.messageIndex).id);
        // Taken before the entry is moved out.
        const qsizetype index = e.messageIndex;
        out.append(std::move(e));
        // Placed right after its message, so the faces show below it in the oldest-first rows.
        if (found != placement.byMessage.cend())
            out.append({.kind = HistoryEntry::Kind::Readers, .messageIndex = index, .readers = *found});
    }
    entries = std::move(out);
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
    // The root sorts oldest, so it is last in the newest-first list.
    const qsizetype rootIndex = thread.size() - 1;
    out.append({.kind = HistoryEntry::Kind::Message, .messageIndex = rootIndex, .firstOfRun = true, .lastOfRun = true});
    if (rootIndex > 0) {
        // Shares the root's index so that rows stay ordered by falling message index.
        out.append({.kind = HistoryEntry::Kind::Count, .messageIndex = rootIndex, .count = int(rootIndex)});
    }
    // Walks from the oldest comment to the newest.
    for (qsizetype i = rootIndex - 1; i >= 0; --i)
        out.append({.kind = HistoryEntry::Kind::Message, .messageIndex = i, .firstOfRun = true, .lastOfRun = true});
    return out;
}

} // namespace tl
