#pragma once

#include "src/core/models/group.h"
#include "src/core/models/group_with_preview.h"
#include "src/core/models/profile.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl {

// What a room lets the signed-in user do, from its group-list entry, its member list and the
// user. While the entry is absent the type is absent and every test of a type is false; while
// the members load the user is no administrator and a direct chat's peer is not disabled.
struct RoomKind {
    std::optional<GroupType> type;
    bool isAdmin = false; // the user's role in the room's member list
    bool peerDisabled = false; // a direct chat whose other member's account is disabled

    bool is(GroupType t) const { return type == t; }
    // An announcement room for a member who is not its administrator.
    bool adminsOnly() const { return is(GroupType::Announcement) && !isAdmin; }
    bool readOnly() const { return is(GroupType::Bot) || adminsOnly() || peerDisabled; }
    // Neither a direct chat nor a bot channel (an absent type counts as group-like).
    bool groupLike() const { return !is(GroupType::Dm) && !is(GroupType::Bot); }
    // The composer shows; `commenting`: a reply target or an edit is set.
    bool composerShown(bool commenting) const { return !readOnly() || (is(GroupType::Bot) && commenting); }
    // The text of the bar that stands in for the composer; empty when there is none.
    QString readOnlyBarText() const;

    bool operator==(const RoomKind&) const = default;
};

// `members` is none while the member list loads.
RoomKind roomKindOf(const std::optional<GroupWithPreview>& entry, const std::optional<QList<Profile>>& members,
    const std::optional<QString>& userId);

} // namespace tl
