/*
 * Pure rules behind the chat list: the label and the empty-view title for each filter chip, which
 * conversations a filter, the selection and a search query keep, a row's second line, a draft's
 * text and a conversation's kind. No function holds state. Each reads only its arguments, so the
 * list can call them on every refresh.
 */
#include "src/features/chat/views/chat_list_rules.h"

#include <QJsonArray>

#include "src/core/utils/formatters.h"

namespace tl {

QString chatFilterLabel(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::All:
        return QStringLiteral("Tất cả");
    case ChatFilter::Unread:
        return QStringLiteral("Chưa đọc");
    case ChatFilter::Groups:
        return QStringLiteral("Nhóm");
    case ChatFilter::Direct:
        return QStringLiteral("Tin nhắn riêng");
    }
    // The switch covers all four enumerators. This return is reached only by a value outside them,
    // which gets an empty label.
    return {};
}

QString chatFilterEmptyTitle(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::All:
        return QStringLiteral("Chưa có cuộc trò chuyện nào");
    case ChatFilter::Unread:
        return QStringLiteral("Bạn đã đọc hết tin nhắn");
    case ChatFilter::Groups:
        return QStringLiteral("Chưa có nhóm chat nào");
    case ChatFilter::Direct:
        return QStringLiteral("Chưa có tin nhắn riêng nào");
    }
    return {};
}

// Groups keeps only Normal conversations and Direct only Dm ones. Bot, topic and announcement
// channels therefore show under All and Unread, but under neither Groups nor Direct.
bool chatFilterKeeps(ChatFilter filter, const GroupWithPreview& g)
{
    switch (filter) {
    case ChatFilter::All:
        return true;
    case ChatFilter::Unread:
        return g.unreadCount > 0;
    case ChatFilter::Groups:
        return g.group.type == GroupType::Normal;
    case ChatFilter::Direct:
        return g.group.type == GroupType::Dm;
    }
    return true;
}

// `names` must line up with `groups` index by index, and it is read only when the query is
// non-empty. Example: filter Direct, groups [B Normal, A empty Dm, C Dm], nothing selected. B
// fails the filter and A is dropped as empty, giving {2}; with A selected the result is {1, 2}.
QList<int> visibleConversations(const QList<GroupWithPreview>& groups, const QList<VnSearchText>& names,
    ChatFilter filter, const VnQuery& query, const QString& selectedId)
{
    QList<int> out;
    out.reserve(groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        const GroupWithPreview& g = groups[i];
        if (!chatFilterKeeps(filter, g))
            continue;
        // An empty direct chat stays hidden unless it is the selected one, so the row of the chat
        // that is open does not vanish while it has no messages.
        if (g.isEmptyDm() && g.group.id != selectedId)
            continue;
        if (!query.isEmpty() && !query.matches(names[i]))
            continue;
        out.append(i);
    }
    return out;
}

namespace {

// A missed call is recognised from a system line's text alone. The text must start with one of the
// two call icons and end with the fixed suffix. A preview with no content type is never a system
// line.
bool isMissedCall(const MessagePreview& p)
{
    if (!p.contentType || p.contentType->value() != ContentType::System)
        return false;
    const QString c = p.content.value_or(QString());
    return (c.startsWith(QStringLiteral("📞")) || c.startsWith(QStringLiteral("📹")))
        && c.endsWith(QStringLiteral("nhỡ"));
}

} // namespace

// The checks run in order: recalled, then missed call, then image or video count, then the
// formatted content. `who` is the sender prefix: the fixed self label for the viewer's own
// messages, and empty with no sender id or for an anonymous poll line.
QString chatRowPreview(const GroupWithPreview& group, const QString& me)
{
    const MessagePreview p = group.previewSource();
    const ContentType type = p.contentType ? p.contentType->value() : ContentType::Text;
    // A poll's system line names the voter; an anonymous poll must not show who it was.
    const bool anonymousLine = type == ContentType::System && p.metadata && p.metadata->contains(u"poll_message_id");
    QString who;
    if (p.senderId && !anonymousLine)
        who = *p.senderId == me ? QStringLiteral("Bạn") : p.sender.value_or(QString());
    if (p.recalled)
        return who.isEmpty() ? QStringLiteral("Tin nhắn đã được thu hồi")
                             : who + QStringLiteral(": Tin nhắn đã được thu hồi");
    if (isMissedCall(p)) {
        // A call from someone else, or one with no sender, reads as missed by the viewer. The
        // viewer's own call reads as missed by the peer in a direct chat, and as a generic missed
        // call elsewhere.
        if (!p.senderId || *p.senderId != me)
            return QStringLiteral("Bạn đã bỏ lỡ cuộc gọi của ") + p.sender.value_or(group.displayName());
        return group.isDm() ? group.displayName() + QStringLiteral(" đã bỏ lỡ cuộc gọi của bạn")
                            : QStringLiteral("Cuộc gọi nhỡ");
    }
    if (type == ContentType::Image || type == ContentType::Video) {
        // The count comes from the metadata's files array. With no metadata or an empty array, one
        // item is assumed. Example: a Video preview listing three files gives "3 video".
        qsizetype n = 1;
        if (p.metadata) {
            const QJsonArray files = p.metadata->value(u"files").toArray();
            if (!files.isEmpty())
                n = files.size();
        }
        const QString tail = QString::number(n) + u' '
            + (type == ContentType::Video ? QStringLiteral("video") : QStringLiteral("ảnh"));
        return who.isEmpty() ? QStringLiteral("Đã gửi ") + tail : who + QStringLiteral(" đã gửi ") + tail;
    }
    const QString s = Formatters::messagePreview(p.content.value_or(QString()), type);
    // The sender prefix is added only when there is text after it, so an empty formatted preview
    // stays empty.
    if (p.senderId && !s.isEmpty() && !who.isEmpty())
        return who + QStringLiteral(": ") + s;
    return s;
}

QString chatRowDraft(const QString& textDraft, const QString& attachmentLabel)
{
    // simplified() trims the ends and folds inner runs of white space. Example: " a \n b " becomes
    // "a b". A draft of only spaces or newlines falls back to the attachments' label.
    const QString text = textDraft.simplified();
    return text.isEmpty() ? attachmentLabel : text;
}

QString chatKindLabel(GroupType type)
{
    switch (type) {
    case GroupType::Bot:
        return QStringLiteral("Kênh thông báo");
    case GroupType::Topic:
        return QStringLiteral("Kênh chủ đề");
    case GroupType::Announcement:
        return QStringLiteral("Kênh thông báo chung");
    case GroupType::Dm:
        return QStringLiteral("Trò chuyện riêng");
    default:
        // Every other type, Normal included, gets the generic group label.
        return QStringLiteral("Nhóm trò chuyện");
    }
}

} // namespace tl
