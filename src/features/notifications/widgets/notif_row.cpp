/*
 * Paints one notification row by hand. An accent circle holds the type's icon, a status chip sits
 * at the top right, and the title, body and relative time sit 14, 34 and 52 px below the top.
 * Unread state comes from unreadOverride when it is set, otherwise from the notification's read
 * time. It sets the title's weight, the chip's text and colour, and the comment-group wording. The
 * card form insets everything by 4 px and fills a rounded card, and sizeHint adds 8 px for it. A
 * left-button release inside the row runs onTap.
 */
#include "src/features/notifications/widgets/notif_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/utils/relative_time.h"

namespace tl {

namespace {
constexpr int kHeight = 72;
constexpr int kIconBox = 40;
} // namespace

NotifLook notifLook(const AppNotification& notification)
{
    // Unknown types break out of the switch and get the bell with the Other accent.
    switch (notification.type.value()) {
    case NotificationType::Comment:
        return {QStringLiteral("chat-circle-text"), AppTokens::notifAccent(AppTokens::NotifAccent::Comment)};
    case NotificationType::GroupAdded:
        return {QStringLiteral("users-three"), AppTokens::notifAccent(AppTokens::NotifAccent::GroupAdded)};
    case NotificationType::Task:
        return {QStringLiteral("check-circle"), AppTokens::notifAccent(AppTokens::NotifAccent::Task)};
    case NotificationType::Unknown:
        break;
    }
    return {QStringLiteral("bell"), AppTokens::notifAccent(AppTokens::NotifAccent::Other)};
}

NotifRow::NotifRow(Fields fields, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
{
    setObjectName(QStringLiteral("NotifRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NotifRow::setNotification(const AppNotification& notification)
{
    fields_.notification = notification;
    update();
}

bool NotifRow::isUnread() const
{
    // An explicit override wins over the stored read time. A group row can use it to show one
    // state for all of its items.
    return fields_.unreadOverride.value_or(!fields_.notification.isRead());
}

QString NotifRow::bodyText() const
{
    const int count = fields_.groupCount.value_or(1);
    // Only comment groups are summarised. A group of 3 reads "Có 3 bình luận", with " mới"
    // appended while unread. Any other type, or a count of 1, shows the plain body.
    if (count > 1 && fields_.notification.type == NotificationType::Comment)
        return QStringLiteral("Có ") + QString::number(count) + QStringLiteral(" bình luận")
            + (isUnread() ? QStringLiteral(" mới") : QString());
    return fields_.notification.body;
}

QString NotifRow::chipText() const
{
    return isUnread() ? QStringLiteral("Mới") : QStringLiteral("Đã xem");
}

QSize NotifRow::sizeHint() const
{
    // 72 px tall, or 80 in card form to cover the 4 px inset on each side.
    return {340, kHeight + (fields_.card ? 8 : 0)};
}

void NotifRow::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (fields_.card) {
        area.adjust(4, 4, -4, -4);
        QPainterPath card;
        card.addRoundedRect(area, 12, 12);
        p.fillPath(card, t.components.cardColor);
    }
    if (hovered_)
        p.fillRect(area, AppColors::withOpacity(t.scheme.onSurface, 0.04));
    const NotifLook look = notifLook(fields_.notification);
    // The icon circle is 40 px wide, 16 px in from the left and centred vertically. The icon
    // inside gets 20 px after a 10 px inset on each side.
    const QRectF iconBox(area.left() + 16, area.center().y() - kIconBox / 2.0, kIconBox, kIconBox);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(look.accent, 0.14));
    p.drawEllipse(iconBox);
    AppIcons::paint(&p, iconBox.adjusted(10, 10, -10, -10), look.icon, look.accent, AppIcons::Style::Solid);

    const bool unread = isUnread();
    const qreal textLeft = iconBox.right() + 16;
    const QString chip = chipText();
    QFont chipFont = appFont(11, 600);
    // The chip is its text's advance plus 14 px of padding, 20 px tall, 12 px in from the top and
    // right.
    const qreal chipWidth = QFontMetricsF(chipFont).horizontalAdvance(chip) + 14;
    const QRectF chipRect(area.right() - 12 - chipWidth, area.top() + 12, chipWidth, 20);
    p.setBrush(unread ? AppColors::withOpacity(AppColors::brand, 0.14) : AppColors::withOpacity(t.mutedText, 0.12));
    p.drawRoundedRect(chipRect, 10, 10);
    p.setFont(chipFont);
    p.setPen(unread ? QColor::fromRgba(AppColors::brand) : t.mutedText);
    p.drawText(chipRect, Qt::AlignCenter, chip);

    // The title stops 8 px before the chip. The body starts at 34 px, below the chip's bottom at
    // 32, so it may run on to 12 px from the right edge.
    const qreal textRight = chipRect.left() - 8;
    QFont titleFont = appFont(14, unread ? 700 : 500);
    p.setFont(titleFont);
    p.setPen(t.strongText);
    const QFontMetricsF tm(titleFont);
    p.drawText(QPointF(textLeft, area.top() + 14 + tm.ascent()),
        tm.elidedText(fields_.notification.title, Qt::ElideRight, textRight - textLeft));
    QFont bodyFont = appFont(13);
    p.setFont(bodyFont);
    p.setPen(t.mutedText);
    const QFontMetricsF bm(bodyFont);
    p.drawText(QPointF(textLeft, area.top() + 34 + bm.ascent()),
        bm.elidedText(bodyText(), Qt::ElideRight, area.right() - 12 - textLeft));
    QFont timeFont = appFont(11);
    p.setFont(timeFont);
    p.setPen(t.faintText);
    p.drawText(QPointF(textLeft, area.top() + 52 + QFontMetricsF(timeFont).ascent()),
        relativeTime(fields_.notification.createdAt));
}

void NotifRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the row, so pressing and then dragging out cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && fields_.onTap)
        fields_.onTap();
}

void NotifRow::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void NotifRow::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

} // namespace tl
