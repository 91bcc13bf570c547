/*
 * Decides which per-message actions each entry point lists, and maps each action to the string key
 * the popup menus carry. msgMenuItems builds the ordered rows for the hover bar's more menu, the
 * right-click menu or the long-press sheet. It draws on the message's own state (recalled, edited,
 * pinned, content type) and on the room facts the caller read once. isReplyBlocked and
 * usesCommentWording supply two of those facts from the room type and member list. Both key
 * functions scan one table, so a new enum value needs a row there before any menu can carry it.
 */
#include "src/features/chat/views/message_action_rules.h"

#include <array>

namespace tl {

namespace {

struct KeyName {
    MsgAction action;
    const char* key;
};
// Every enum value has exactly one row, so the two lookups below are inverses of each other.
constexpr std::array kKeys {KeyName {MsgAction::Reply, "reply"}, KeyName {MsgAction::Edit, "edit"},
    KeyName {MsgAction::History, "history"}, KeyName {MsgAction::Copy, "copy"},
    KeyName {MsgAction::CopyImage, "copyImage"}, KeyName {MsgAction::Forward, "forward"},
    KeyName {MsgAction::Pin, "pin"}, KeyName {MsgAction::Recall, "recall"}, KeyName {MsgAction::Hide, "hide"},
    KeyName {MsgAction::SelectText, "selectText"}, KeyName {MsgAction::CopySelection, "copySelection"}};

bool isText(const Message& m)
{
    return m.contentType == ContentType::Text;
}
bool isTextOrHtml(const Message& m)
{
    return m.contentType == ContentType::Text || m.contentType == ContentType::Html;
}
// Polls, system notices and task actions cannot be forwarded; any other content type can.
bool forwardable(const Message& m)
{
    return m.contentType != ContentType::Poll && m.contentType != ContentType::System
        && m.contentType != ContentType::TaskAction;
}

} // namespace

// A linear scan; an action with no row would give an empty key.
QString msgActionKey(MsgAction action)
{
    for (const KeyName& k : kKeys)
        if (k.action == action)
            return QString::fromLatin1(k.key);
    return {};
}

// The match is exact and case-sensitive, so "Reply" or " reply" gives nullopt.
std::optional<MsgAction> msgActionFromKey(const QString& key)
{
    for (const KeyName& k : kKeys)
        if (key == QLatin1String(k.key))
            return k.action;
    return std::nullopt;
}

QList<MsgMenuItem> msgMenuItems(MsgMenuKind kind, const Message& m, const MsgRoomFacts& facts)
{
    // A recalled message keeps only Pin and Hide in every kind, because every other row is gated
    // on live.
    const bool live = !m.recalled;
    const QString replyLabel = facts.commentWording ? QStringLiteral("Bình luận") : QStringLiteral("Trả lời");
    const QString pinLabel = m.pinned ? QStringLiteral("Bỏ ghim") : QStringLiteral("Ghim");
    QList<MsgMenuItem> items;
    // Rows start without a divider; a branch sets dividerAfter on the row it has just appended to
    // split the groups.
    const auto add = [&items](MsgAction a, const QString& label, const char* icon, bool danger = false) {
        items.append({a, label, QString::fromLatin1(icon), danger, false});
    };
    switch (kind) {
    case MsgMenuKind::HoverMore:
        if (facts.own && live && isText(m))
            add(MsgAction::Edit, QStringLiteral("Chỉnh sửa"), "");
        if (m.edited && live)
            add(MsgAction::History, QStringLiteral("Lịch sử sửa"), "");
        // The hover bar's menu copies plain text only; an HTML message is copied from the others.
        if (live && isText(m))
            add(MsgAction::Copy, QStringLiteral("Sao chép"), "");
        if (live && forwardable(m))
            add(MsgAction::Forward, QStringLiteral("Chuyển tiếp"), "");
        add(MsgAction::Pin, pinLabel, "");
        if (facts.own && live)
            add(MsgAction::Recall, QStringLiteral("Thu hồi"), "", true);
        add(MsgAction::Hide, QStringLiteral("Gỡ ở phía tôi"), "", true);
        break;
    case MsgMenuKind::Context:
        // The selection copy leads the right-click menu, set apart by its own divider, and only
        // when the caller found selected text.
        if (live && facts.textSelected) {
            add(MsgAction::CopySelection, QStringLiteral("Sao chép đoạn đã chọn"), "");
            items.last().dividerAfter = true;
        }
        if (live && !facts.replyBlocked)
            add(MsgAction::Reply, replyLabel, "");
        // Editing is offered only on one's own plain-text messages, never on HTML ones.
        if (facts.own && live && isText(m))
            add(MsgAction::Edit, QStringLiteral("Chỉnh sửa"), "");
        if (m.edited && live)
            add(MsgAction::History, QStringLiteral("Lịch sử chỉnh sửa"), "");
        // Unlike the hover menu, this menu also copies HTML messages.
        if (live && isTextOrHtml(m))
            add(MsgAction::Copy, QStringLiteral("Sao chép"), "");
        if (live && m.contentType == ContentType::Image)
            add(MsgAction::CopyImage, QStringLiteral("Sao chép ảnh"), "");
        if (live && forwardable(m))
            add(MsgAction::Forward, QStringLiteral("Chuyển tiếp"), "");
        add(MsgAction::Pin, pinLabel, "");
        // Pin was appended unconditionally just above, so items is not empty here; the divider
        // sets off the danger rows, Recall and Hide.
        items.last().dividerAfter = true;
        if (facts.own && live)
            add(MsgAction::Recall, QStringLiteral("Thu hồi"), "", true);
        add(MsgAction::Hide, QStringLiteral("Gỡ ở phía tôi"), "", true);
        break;
    // The sheet pairs Copy with a select-text row and gives each row an icon. For example, someone
    // else's live, unedited image in a room where replying is allowed gets Reply, Forward, Pin, a
    // divider, then Hide.
    case MsgMenuKind::Sheet:
        if (live && !facts.replyBlocked)
            add(MsgAction::Reply, replyLabel, "arrow-bend-up-left");
        if (facts.own && live && isText(m))
            add(MsgAction::Edit, QStringLiteral("Chỉnh sửa"), "note-pencil");
        if (m.edited && live)
            add(MsgAction::History, QStringLiteral("Lịch sử chỉnh sửa"), "clock");
        if (live && isTextOrHtml(m)) {
            add(MsgAction::Copy, QStringLiteral("Sao chép"), "copy");
            add(MsgAction::SelectText, QStringLiteral("Chọn văn bản"), "cursor-click");
        }
        if (live && forwardable(m))
            add(MsgAction::Forward, QStringLiteral("Chuyển tiếp"), "share-fat");
        add(MsgAction::Pin, pinLabel, "push-pin");
        items.last().dividerAfter = true;
        if (facts.own && live)
            add(MsgAction::Recall, QStringLiteral("Thu hồi"), "prohibit", true);
        add(MsgAction::Hide, QStringLiteral("Gỡ ở phía tôi"), "eye-slash", true);
        break;
    }
    return items;
}

bool isReplyBlocked(std::optional<GroupType> roomType, const QString& currentUserId,
    const std::optional<QList<Profile>>& members, const std::optional<QString>& dmPeerId)
{
    // An optional compared with a value is false when it is nullopt, so an unknown room type falls
    // through to the final false.
    if (roomType == GroupType::Announcement) {
        // While members are unknown, replying stays blocked; only a member that matches the
        // current user and is an admin unblocks it.
        if (!members)
            return true;
        for (const Profile& p : *members)
            if (p.id == currentUserId && p.isAdmin())
                return false;
        return true;
    }
    // A direct chat is blocked only when its peer is found in the list and is disabled. Missing
    // members, a missing peer id or a peer absent from the list all leave replying open.
    if (roomType == GroupType::Dm && members && dmPeerId) {
        for (const Profile& p : *members)
            if (p.id == *dmPeerId)
                return p.isDisabled();
    }
    return false;
}

bool usesCommentWording(std::optional<GroupType> roomType)
{
    // A nullopt room type gives false.
    return roomType == GroupType::Topic || roomType == GroupType::Bot;
}

HoverButtons hoverButtons(const Message& message, bool hideReply)
{
    // A recalled message gets {false, false, true}, so only the more button shows; hideReply
    // removes the reply button alone.
    return {.reaction = !message.recalled, .reply = !message.recalled && !hideReply, .more = true};
}

} // namespace tl
