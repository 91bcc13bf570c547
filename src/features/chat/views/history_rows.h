#pragma once

#include "src/features/chat/providers/message_list.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// One row of a room's history, oldest first: a day header, a time-gap header (2 h or more within
// a day) or a message with its place in its sender's run.
struct HistoryEntry {
    enum class Kind { Day, Gap, Message };
    Kind kind = Kind::Message;
    qsizetype messageIndex = -1; // in the newest-first list; -1 for headers
    QDateTime time; // the time a header announces
    bool mine = false;
    bool firstOfRun = false;
    bool lastOfRun = false;

    // Stable across rebuilds while the row means the same thing; the list diff compares keys.
    QString key(const MessageList& list) const;
    bool operator==(const HistoryEntry&) const = default;
};

// The history's rows in one pass over the newest-first list: a day header above the first
// message of each local calendar day, a gap header where 2 h or more passed within a day, runs
// of one sender broken by either header.
QList<HistoryEntry> buildHistory(const MessageList& list, const std::optional<QString>& userId);

} // namespace tl
