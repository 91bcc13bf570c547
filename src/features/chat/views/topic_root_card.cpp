/*
 * Draws a thread's root post as a bot-post card with a rounded, brand-tinted badge in the card's
 * top right, and lists the actions of the root's sheet. badgeRect sizes the badge from its text in
 * a small bold font. paint draws the base card first and then the badge over it.
 */
#include "src/features/chat/views/topic_root_card.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_row.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tl {

namespace {

QFont badgeFont()
{
    // The same size-10, weight-700 font is used both to measure and to draw, so the badge text
    // fits its pill.
    return appFont(10, 700);
}
} // namespace

TopicRootCard::TopicRootCard(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env)
    : BotPostCard(std::move(message), flags, std::move(env), {}, true, false)
{
    // Set after the base constructor has run, replacing the text the base card shows for a
    // recalled post.
    recalledText_ = QStringLiteral("Tin nhắn đã được thu hồi");
}

QRectF TopicRootCard::badgeRect(int width) const
{
    const QRectF card = cardRect(width);
    // Example: a text 70 wide gives w = 84; on a card with right 400 and top 8, the badge spans x
    // 306 to 390 and y 18 to 38.
    const qreal w = std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badgeText())) + 14;
    return QRectF(card.right() - 10 - w, card.top() + 10, w, 20);
}

void TopicRootCard::paint(QPainter& p, const list::RowPaintContext& c) const
{
    BotPostCard::paint(p, c);
    const QRectF badge = badgeRect(c.width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::brandColor, 0.10));
    // A radius of 10 on a rect 20 high makes both ends fully round.
    p.drawRoundedRect(badge, 10, 10);
    p.setFont(badgeFont());
    p.setPen(AppColors::brandColor);
    p.drawText(badge, Qt::AlignCenter, badgeText());
    p.restore();
}

QList<MsgMenuItem> topicRootSheetItems(const Message& root, bool mine)
{
    QList<MsgMenuItem> items;
    // A recalled root offers Hide alone.
    if (root.recalled) {
        items.append({MsgAction::Hide, QStringLiteral("Gỡ ở phía tôi"), QStringLiteral("eye-slash")});
        return items;
    }
    const bool textual = root.contentType == ContentType::Text || root.contentType == ContentType::Html;
    // The reply label depends on replyTo: a root that itself replies to something is labelled as a
    // comment.
    items.append(
        {MsgAction::Reply, root.replyTo ? QStringLiteral("Phản hồi bình luận") : QStringLiteral("Phản hồi chủ đề"),
            QStringLiteral("arrow-bend-up-left")});
    if (textual)
        items.append({MsgAction::Copy, QStringLiteral("Sao chép"), QStringLiteral("copy")});
    if (mine && textual)
        items.append({MsgAction::Edit, QStringLiteral("Chỉnh sửa"), QStringLiteral("note-pencil")});
    if (mine)
        items.append({MsgAction::Recall, QStringLiteral("Thu hồi"), QStringLiteral("prohibit"), true});
    // Hide is offered to every viewer, whoever sent the post.
    items.append({MsgAction::Hide, QStringLiteral("Gỡ ở phía tôi"), QStringLiteral("eye-slash")});
    return items;
}

} // namespace tl
