#pragma once

#include "src/core/models/group.h"
#include "src/core/models/message.h"
#include "src/core/models/profile.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// The per-message actions every entry point offers; the popup menus hand their key to the
// room's dispatcher ("reply", "edit", …). Choosing text is the sheet's own row.
enum class MsgAction { Reply, Edit, History, Copy, CopyImage, Forward, Pin, Recall, Hide, SelectText, CopySelection };
QString msgActionKey(MsgAction action);
std::optional<MsgAction> msgActionFromKey(const QString& key);

// Where the user reached for the actions: the hover bar's more menu, the right-click menu, or the
// long-press sheet. Each lists a slightly different set.
enum class MsgMenuKind { HoverMore, Context, Sheet };

// What a menu knows of the room, read once when it opens.
struct MsgRoomFacts {
    bool own = false;
    bool replyBlocked = false;
    bool commentWording = false;
    // Part of the message's text is selected with the pointer: the right-click menu copies it.
    bool textSelected = false;
};

struct MsgMenuItem {
    MsgAction action;
    QString label;
    QString icon; // the sheet's rows only
    bool danger = false;
    bool dividerAfter = false;
    bool operator==(const MsgMenuItem&) const = default;
};

QList<MsgMenuItem> msgMenuItems(MsgMenuKind kind, const Message& message, const MsgRoomFacts& facts);

// The danger red of destructive entries.
inline constexpr QRgb kDangerRed = 0xFFDC2626;
// The brand green of headers and tints.
inline constexpr QRgb kBrandGreen = 0xFF0E9F5D;

// Replying is blocked in an announcement room for anyone who is not one of its admin members
// (also while the members are unknown), and in a direct chat whose peer's account is disabled.
bool isReplyBlocked(std::optional<GroupType> roomType, const QString& currentUserId,
    const std::optional<QList<Profile>>& members, const std::optional<QString>& dmPeerId);
bool usesCommentWording(std::optional<GroupType> roomType);

// The hover bar's buttons for a message.
struct HoverButtons {
    bool reaction = false;
    bool reply = false;
    bool more = true;
    bool operator==(const HoverButtons&) const = default;
};
HoverButtons hoverButtons(const Message& message, bool hideReply);

} // namespace tl
