/*
 * Derives a room's RoomKind from its group-list entry, member list and the user's id, and picks
 * the text of the bar that replaces the composer, with the administrators-only text ahead of the
 * disabled-peer text.
 */
#include "src/features/chat/views/room_kind.h"

namespace tl {

QString RoomKind::readOnlyBarText() const
{
    if (adminsOnly())
        return QStringLiteral("Chỉ quản trị viên được gửi tin nhắn");
    if (peerDisabled)
        return QStringLiteral("Tài khoản này đã bị khoá — không thể nhắn tin nữa");
    return {};
}

RoomKind roomKindOf(const std::optional<GroupWithPreview>& entry, const std::optional<QList<Profile>>& members,
    const std::optional<QString>& userId)
{
    RoomKind kind;
    if (!entry)
        return kind;
    // The type is set before the member check, so a member list that is still loading leaves the
    // type known and both flags false.
    kind.type = entry->group.type.value();
    if (!members)
        return kind;
    // One pass sets both flags: a missing userId leaves isAdmin false, and only a direct chat
    // whose peer id is known can set peerDisabled.
    for (const Profile& p : *members) {
        if (userId && p.id == *userId && p.role == ProfileRole::Admin)
            kind.isAdmin = true;
        if (kind.is(GroupType::Dm) && entry->dmPeerUserId && p.id == *entry->dmPeerUserId && p.isDisabled())
            kind.peerDisabled = true;
    }
    return kind;
}

} // namespace tl
