#pragma once

// How backend rows and change events become group-list entries. Pure functions: the notifier
// does the reading and publishing, these decide each entry's new value.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

#include "src/core/models/group_with_preview.h"

namespace tl::group_rules {

// A row's time: the text parsed as ISO-8601 and taken to local time; none when absent or unreadable.
std::optional<QDateTime> readTime(const QJsonValue& value);
// The text of a key, none when absent or not text.
std::optional<QString> readText(const QJsonObject& row, const QString& key);

// One entry of a full load: the "groups" row, its preview row and member row (either may be
// empty) and, for a direct chat, the peer's member row.
GroupWithPreview entryFromRows(const QJsonObject& groupRow, const QJsonObject& preview, const QJsonObject& member,
    const QJsonObject& peer, bool viewing);

// The entry after a new message `row`; `senderName` is the cached name of a sender other than me.
GroupWithPreview withIncomingMessage(const GroupWithPreview& entry, const QJsonObject& row, const QString& me,
    bool viewing, const std::optional<QString>& senderName);

struct UpdateOutcome {
    std::optional<GroupWithPreview> entry; // none: nothing changed
    bool reconcile = false; // a recall of an unread last message: the server's count decides
};
// The entry after an edit or recall of one message.
UpdateOutcome withMessageUpdate(const GroupWithPreview& entry, const QJsonObject& row);

struct MemberOutcome {
    std::optional<GroupWithPreview> entry; // none: nothing changed
    bool reposition = false; // the pin changed
};
// The entry after the user's own "group_members" row changed (from any device).
MemberOutcome withMyMemberUpdate(const GroupWithPreview& entry, const QJsonObject& row);
// The entry after another member's row changed: the peer's read time of a direct chat, and
// seen-by of my last message (1 s tolerance).
std::optional<GroupWithPreview> withPeerRead(
    const GroupWithPreview& entry, const std::optional<QString>& userId, const QJsonObject& row, const QString& me);

} // namespace tl::group_rules
