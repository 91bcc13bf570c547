#pragma once

#include "src/features/chat/providers/message_list.h"
#include "src/features/chat/providers/read_state.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// One row of a room's history, oldest first: a day header, a time-gap header (2 h or more within
// a day) or a message with its place in its sender's run.
struct HistoryEntry {
    // Count: a thread's "Bình luận (n)" line below its root post. Readers: the faces of the
    // members who have read up to the message above.
    enum class Kind { Day, Gap, Message, Count, Readers };
    Kind kind = Kind::Message;
    qsizetype messageIndex = -1; // in the newest-first list; -1 for headers
    QDateTime time; // the time a header announces
    int count = 0; // the comments a Count line announces
    bool mine = false;
    bool firstOfRun = false;
    bool lastOfRun = false;
    bool notYetSeen = false; // my newest message, read by nobody else yet
    QList<MemberRead> readers; // Readers rows only

    // Stable across rebuilds while the row means the same thing; the list diff compares keys.
    QString key(const MessageList& list) const;
    bool operator==(const HistoryEntry&) const = default;
};

// The history's rows in one pass over the newest-first list: a day header above the first
// message of each local calendar day, a gap header where 2 h or more passed within a day, runs
// of one sender broken by either header. With `hideReplies` (topic and bot rooms) answers get no
// row: their post's card shows them.
QList<HistoryEntry> buildHistory(
    const MessageList& list, const std::optional<QString>& userId, bool hideReplies = false);

// Where the other members' read faces stand: each reader (not me, with a read time and an id)
// under the newest message created before that time plus one second that is not pending,
// recalled or a system line (outside group-like rooms, nor the reader's own; and none at all
// while the newest such message there is not mine). `seen`: someone has read my newest message.
struct ReaderPlacement {
    QHash<QString, QList<MemberRead>> byMessage;
    bool seen = false;
};
ReaderPlacement placeReaders(
    const MessageList& list, const std::optional<QString>& userId, const QList<MemberRead>& readers, bool groupLike);
// A Readers row below each message that has readers, and the not-yet-seen flag on my newest
// message while nobody has seen it.
void addReaders(QList<HistoryEntry>& entries, const MessageList& list, const std::optional<QString>& userId,
    const ReaderPlacement& placement);

// A topic thread taken from its room's list: the root post (the room's copy, else `fallback`)
// and the messages replying to it, newest first by creation, the root always the oldest. One
// pass over the room's list; nothing older is ever asked for.
MessageList threadList(const MessageList& room, const QString& rootId, const std::optional<Message>& fallback);

// The rows of a thread list: the root, then (when there are comments) the count line, then
// the comments oldest first, each with its own header and avatar, none drawn as one's own.
QList<HistoryEntry> buildThread(const MessageList& thread);

} // namespace tl
