#pragma once

#include "src/core/models/group_with_preview.h"
#include "src/core/models/profile.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace tl {

// One group the backend lists for a member (for system administrators), read from a row of
// "admin_groups_for_user"; throws RecordReadError on a row without a text id.
struct AdminGroupRow {
    QString groupId;
    QString groupName;
    QString groupType = QStringLiteral("normal");
    int memberCount = 0;
    bool joined = false;

    static AdminGroupRow fromJson(const QJsonObject& row);
    bool isBot() const { return groupType == QLatin1String("bot"); }
    bool operator==(const AdminGroupRow&) const = default;
};

// The viewer's groups the member also belongs to, direct chats left out: notification groups
// first, then by the folded display name.
QList<GroupWithPreview> sharedGroupsOf(
    const QList<GroupWithPreview>& viewerGroups, const QSet<QString>& memberGroupIds);

// The rows of one tab (0 joined, 1 not joined) whose folded name holds the trimmed query, sorted
// as the shared groups are.
QList<AdminGroupRow> adminRowsShown(const QList<AdminGroupRow>& rows, int tab, const QString& query);

// What the opener may do in the dialog; all off from the chat room.
struct MemberInfoRights {
    bool viewerIsAdmin = false;
    bool viewerIsCreator = false;
    std::optional<QString> creatorId;
    bool canMute = false;
};

enum class MemberRoleButton { None, Promote, Demote };
// Promote for a group admin looking at a non-admin; else demote for the creator looking at another
// admin; never for a bot.
MemberRoleButton memberRoleButton(const MemberInfoRights& rights, bool targetIsAdmin, const Profile& member);

// The text of an empty admin tab.
QString adminTabEmptyText(int tab, const QString& query);

} // namespace tl
