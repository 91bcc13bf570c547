/*
 * A list row that paints a task card in three rows: the title row (priority dot, title, unread
 * badge), the preview row, and the meta row (people on the left; checklist and due date on the
 * right). The constructor computes the look once from the task and the given time. Every paint
 * uses that stored look, so time-based states such as overdue only change when the row is rebuilt.
 * The height is fixed. The meta row is laid out from the right: each block moves `end` left, and
 * paintPeople gets whatever width is left.
 */
#include "src/features/tasks/widgets/task_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"

namespace tl {

namespace {

// Card inset inside the row, inner padding and corner radius, all in pixels.
constexpr qreal kMarginX = 12, kMarginY = 5, kPad = 12, kRadius = 14;
constexpr qreal kAvatarRadius = 11;
// At most four faces are drawn; the rest are counted as "+N".
constexpr int kClusterMax = 4;

QFont styled(const TextStyle& style, int weight)
{
    QFont f = style.font();
    f.setWeight(QFont::Weight(weight));
    return f;
}

void paintFace(QPainter& p, const QRectF& face, ImageLoader* images, qreal dpr, const MiniProfile& person)
{
    avatar::paintFromLoader(&p, face, images, dpr, person.avatarUrl.value_or(QString()), person.displayName);
}

} // namespace

void paintPriorityDot(QPainter& p, const QPointF& centre, qreal radius, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

// look_ is taken from `now` at construction, and people_ is a copy of the assignee list taken at
// the same time.
TaskTile::TaskTile(std::shared_ptr<const Task> task, const QDateTime& now, QPointer<ImageLoader> images)
    : task_(std::move(task))
    , look_(taskTileLook(*task_, now))
    , people_(task_->assigneeList())
    , images_(std::move(images))
{
}

QSize TaskTile::computeNaturalSize() const
{
    return {320, kHeight};
}

// The width is ignored; every card has the same height.
int TaskTile::computeHeight(int) const
{
    return kHeight;
}

void TaskTile::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const AppTheme& t = c.theme;
    const QColor red = QColor::fromRgba(kTaskRed);
    const QColor green = QColor::fromRgba(kTaskGreen);
    p.setRenderHint(QPainter::Antialiasing);
    // E.g. a 400 × 112 row gives a 376 × 102 card at (12, 5).
    const QRectF card(kMarginX, kMarginY, c.width - 2 * kMarginX, c.height - 2 * kMarginY);

    QColor fill = t.components.cardColor;
    // Selected wins over pressed, and pressed over hovered.
    if (c.selected)
        fill = t.pick(0xFFE8F7EF, 0xFF123324);
    else if (c.pressed)
        fill = c.styles.list.pressed;
    else if (c.hovered)
        fill = t.pick(0xFFF7F9F8, 0xFF1F2624);
    if (look_.overdue) {
        // A faint red glow around the card.
        for (int i = 3; i >= 1; --i) {
            QColor glow = red;
            glow.setAlphaF(0.05 * (4 - i));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawRoundedRect(card.adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
        }
    }
    // Overdue red takes precedence over selected green; both use the 1.4 px pen.
    const QColor border = look_.overdue ? red : c.selected ? green : t.scheme.outlineVariant;
    p.setPen(QPen(border, look_.overdue || c.selected ? 1.4 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, kRadius, kRadius);

    const qreal left = card.left() + kPad;
    const qreal right = card.right() - kPad;
    const QColor strong = t.strongText;
    const QColor muted = t.mutedText;

    // Title row.
    const QFont titleFont = styled(t.text.titleSmall.withSize(15), 600);
    const QFontMetricsF titleFm(titleFont);
    // row1 is the vertical centre of the title line, half a title height below the padded top.
    const qreal row1 = card.top() + kPad + titleFm.height() / 2;
    paintPriorityDot(p, QPointF(left + 4, row1), 4, priorityColor(*task_));
    qreal titleEnd = right;
    if (!look_.badge.isEmpty()) {
        const QFont badgeFont = styled(t.text.labelSmall.withSize(11), 700);
        const QFontMetricsF bfm(badgeFont);
        // The pill is at least 20 px wide, so one digit gives a circle; otherwise it is the text
        // plus 12 px, e.g. a 15 px advance gives 27 px.
        const qreal w = std::max<qreal>(20, bfm.horizontalAdvance(look_.badge) + 12);
        const QRectF pill(right - w, row1 - 10, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kTaskBadgeRed));
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(pill, Qt::AlignCenter, look_.badge);
        // The title stops 8 px before the badge.
        titleEnd = pill.left() - 8;
    }
    QFont title = titleFont;
    title.setStrikeOut(look_.struck);
    p.setFont(title);
    p.setPen(look_.struck ? muted : strong);
    // 16 px reserved for the dot, which spans left to left + 8, leaving an 8 px gap.
    const qreal titleLeft = left + 16;
    p.drawText(QRectF(titleLeft, row1 - titleFm.height() / 2, titleEnd - titleLeft, titleFm.height()),
        Qt::AlignLeft | Qt::AlignVCenter, titleFm.elidedText(look_.title, Qt::ElideRight, titleEnd - titleLeft));

    // Preview row.
    const bool strongPreview = look_.hasUnread;
    const QFont previewFont = styled(t.text.bodySmall.withSize(13), strongPreview ? 600 : 400);
    const QFontMetricsF pfm(previewFont);
    // The preview centre sits 8 px below the bottom of the title line.
    const qreal row2 = row1 + titleFm.height() / 2 + 8 + pfm.height() / 2;
    qreal previewLeft = left;
    if (look_.hasPreview) {
        AppIcons::paint(
            &p, QRectF(left, row2 - 8, 16, 16), QStringLiteral("chats-circle"), look_.hasUnread ? green : muted);
        // The 16 px icon plus a 6 px gap.
        previewLeft += 22;
    }
    p.setFont(previewFont);
    p.setPen(strongPreview ? strong : muted);
    p.drawText(QRectF(previewLeft, row2 - pfm.height() / 2, right - previewLeft, pfm.height()),
        Qt::AlignLeft | Qt::AlignVCenter, pfm.elidedText(look_.previewLine, Qt::ElideRight, right - previewLeft));

    // Meta row: people at the start, subtasks and the due date at the end.
    const qreal row3 = card.bottom() - kPad - kAvatarRadius;
    const QFont metaFont = styled(t.text.labelMedium.withSize(12), 400);
    const QFontMetricsF mfm(metaFont);
    qreal end = right;
    if (look_.due != TaskDueKind::None) {
        // One width for every card, so the due blocks line up: the icon and the widest text, a
        // date and time ("HH:mm dd/MM/yyyy") in the regular weight, at the current text size.
        const qreal dueWidth = 20 + std::ceil(mfm.horizontalAdvance(QStringLiteral("00:00 00/00/0000")));
        const QColor dueColor = look_.due == TaskDueKind::Overdue ? red
            : look_.due == TaskDueKind::Today                     ? green
                                                                  : muted;
        const int weight = look_.due == TaskDueKind::Overdue ? 700 : look_.due == TaskDueKind::Today ? 600 : 400;
        const QFont dueFont = styled(t.text.labelMedium.withSize(12), weight);
        // The text starts 18 px into the block after the 14 px icon and is elided to the remaining
        // dueWidth - 18.
        const QRectF block(end - dueWidth, row3 - 9, dueWidth, 18);
        AppIcons::paint(&p, QRectF(block.left(), row3 - 7, 14, 14), QStringLiteral("calendar-blank"), dueColor);
        p.setFont(dueFont);
        p.setPen(dueColor);
        p.drawText(block.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(dueFont).elidedText(look_.dueText, Qt::ElideRight, dueWidth - 18));
        // Blocks further left stop 10 px before the due block.
        end = block.left() - 10;
    }
    if (!look_.checklist.isEmpty()) {
        const qreal w = mfm.horizontalAdvance(look_.checklist);
        p.setFont(metaFont);
        p.setPen(muted);
        p.drawText(QRectF(end - w, row3 - 9, w, 18), Qt::AlignRight | Qt::AlignVCenter, look_.checklist);
        AppIcons::paint(&p, QRectF(end - w - 18, row3 - 7, 14, 14), QStringLiteral("clipboard-text"), muted);
        // The text width, plus 18 px to the icon's left edge, plus a 10 px gap before the next
        // block.
        end -= w + 28;
    }
    // The people get only the width left after the due and checklist blocks.
    paintPeople(p, c, QRectF(left, row3 - kAvatarRadius, end - left, 2 * kAvatarRadius));
}

void TaskTile::paintPeople(QPainter& p, const list::RowPaintContext& c, const QRectF& box) const
{
    const AppTheme& t = c.theme;
    const QFont font = styled(t.text.labelMedium.withSize(12), 400);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(t.mutedText);
    // With no assignees, the placeholder "Chưa giao" takes the place of faces.
    if (people_.isEmpty()) {
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Chưa giao"));
        return;
    }
    const qreal d = 2 * kAvatarRadius;
    if (people_.size() == 1) {
        paintFace(p, QRectF(box.left(), box.top(), d, d), images_, c.devicePixelRatio, people_.first());
        const qreal x = box.left() + d + 6;
        // The font and pen are set again after the face, so the name gets the meta font and muted
        // colour whatever the face painting left on the painter.
        p.setFont(font);
        p.setPen(t.mutedText);
        p.drawText(QRectF(x, box.top(), box.right() - x, d), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(people_.first().displayName, Qt::ElideRight, std::max<qreal>(0, box.right() - x)));
        return;
    }
    qreal x = box.left();
    const int shown = std::min<int>(kClusterMax, int(people_.size()));
    // Faces step 16 px (22 - 6), so each one overlaps the previous by 6 px; the ring disc is 1.5
    // px larger on every side.
    for (int i = 0; i < shown; ++i) {
        // Each face ringed in the card's colour so the overlap reads.
        p.setPen(Qt::NoPen);
        p.setBrush(t.components.cardColor);
        p.drawEllipse(QRectF(x - 1.5, box.top() - 1.5, d + 3, d + 3));
        paintFace(p, QRectF(x, box.top(), d, d), images_, c.devicePixelRatio, people_[i]);
        x += d - 6;
    }
    // E.g. 6 people: four faces, x = left + 64, and "+2" starts at left + 74, 4 px past the last
    // face's edge.
    if (people_.size() > kClusterMax) {
        const QFont bold = styled(t.text.labelMedium.withSize(12), 700);
        p.setFont(bold);
        p.setPen(t.mutedText);
        p.drawText(QRectF(x + 10, box.top(), 40, d), Qt::AlignLeft | Qt::AlignVCenter,
            u'+' + QString::number(people_.size() - kClusterMax));
    }
}

} // namespace tl
