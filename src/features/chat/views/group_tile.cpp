/*
 * A painted chat-list row for one conversation. The constructor picks the three fonts and the
 * starting accent from whether the row has unread messages. paint() lays out the first line
 * leftward from the right edge (the hover button or the time, then the name with its pin and mute
 * marks), and the second line the same way (badge, seen faces, then the preview or draft).
 * moreButtonRect serves both paint and actionAt, so the hover button is drawn and hit-tested in
 * the same place. The height is fixed by the style, and the natural width reserves 120 pixels
 * after the avatar.
 */
#include "src/features/chat/views/group_tile.h"

#include <QFontMetricsF>
#include <QPainter>

#include "src/core/theme/app_icons.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/chat/views/member_tile.h"

namespace tl {

namespace {

// Limits passed to the badge and seen-face helpers, plus the 14-pixel size shared by the marks and
// the online dot.
constexpr int kMaxBadge = 5;
constexpr int kMaxSeen = 3;
constexpr qreal kSeenRadius = 6.5;
constexpr qreal kMarkSize = 14;
constexpr qreal kOnlineDot = 14;

QFont weighted(const TextStyle& style, int weight)
{
    QFont f = style.font();
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

QStringList GroupTileData::seenIds(const QList<SeenReader>& readers)
{
    // operator== compares readers only by id, so other changes to a reader do not count as a
    // change to the row.
    QStringList ids;
    for (const SeenReader& r : readers)
        ids.append(r.userId);
    return ids;
}

GroupTile::GroupTile(GroupTileData data, const ChatRowStyle& style, QPointer<ImageLoader> images)
    : data_(std::move(data))
    , s_(style)
    , images_(std::move(images))
    , seen_(data_.seen, kMaxSeen, kSeenRadius)
{
    const bool unread = data_.unread > 0;
    // A new tile starts either fully accented or not at all; the owner animates later changes
    // through setAccent.
    accent_ = unread ? 1 : 0;
    nameFont_ = weighted(s_.name, unread ? 700 : 600);
    previewFont_ = weighted(s_.preview, unread ? 600 : 400);
    timeFont_ = weighted(s_.time, unread ? 600 : 400);
}

QSize GroupTile::computeNaturalSize() const
{
    return {int(s_.padding.left() + s_.avatarSize + s_.avatarGap + 120), int(s_.height)};
}

int GroupTile::computeHeight(int) const
{
    return int(s_.height);
}

QRectF GroupTile::moreButtonRect(int width, qreal scrollbarGutter) const
{
    // Half the scrollbar gutter is kept clear on the right, the same right edge paint uses for the
    // time.
    const qreal right = width - s_.padding.right() - scrollbarGutter / 2;
    const QFontMetricsF nameFm(nameFont_);
    // The first text line sits just above the row's vertical middle, with a 2-pixel gap. The 24 ×
    // 20 button is centred on that line's height.
    const qreal nameTop = s_.height / 2 - 2 - nameFm.height();
    return QRectF(right - 24, nameTop + (nameFm.height() - 20) / 2, 24, 20);
}

int GroupTile::actionAt(QPoint point, int width) const
{
    // The hit area is 2 pixels larger than the drawn button on every side, and it uses the gutter
    // stored by setHoverMenu.
    if (hoverMenu_ && moreButtonRect(width, gutter_).adjusted(-2, -2, 2, 2).contains(point))
        return kMoreAction;
    return 0;
}

void GroupTile::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const bool unread = data_.unread > 0;
    const QRectF whole(0, 0, c.width, c.height);
    // Selection takes precedence over pressed, and pressed over hover.
    if (c.selected)
        p.fillRect(whole, s_.selectedBackground);
    else if (c.pressed)
        p.fillRect(whole, c.styles.list.pressed);
    else if (c.hovered)
        p.fillRect(whole, c.styles.list.hover);

    p.setRenderHint(QPainter::Antialiasing);
    // The bar's width scales with accent_, so an accent of 0.5 draws half the bar, vertically
    // centred.
    if (accent_ > 0)
        p.fillRect(QRectF(0, (c.height - s_.accentBarHeight) / 2, s_.accentBarWidth * accent_, s_.accentBarHeight),
            s_.unreadAccent);

    const QRectF face(s_.padding.left(), (c.height - s_.avatarSize) / 2, s_.avatarSize, s_.avatarSize);
    paintListAvatar(p, face, images_, c.devicePixelRatio, data_.avatarUrl, data_.name, data_.fallbackIcon);
    if (data_.online) {
        // 14 px with a 2 px ring of the row's own background, at the avatar's bottom-right corner.
        const QColor ring = c.selected ? s_.selectedBackground
            : c.pressed                ? c.styles.list.pressed
            : c.hovered                ? c.styles.list.hover
                                       : c.styles.list.background;
        const QRectF dot(face.right() - kOnlineDot, face.bottom() - kOnlineDot, kOnlineDot, kOnlineDot);
        p.setPen(Qt::NoPen);
        // The dot is filled with the list background first, then with the row's state colour when
        // that differs, so a translucent state colour is not seen against the avatar underneath.
        // The green centre is inset by 2 pixels, which leaves the ring.
        p.setBrush(c.styles.list.background);
        p.drawEllipse(dot);
        if (ring != c.styles.list.background) {
            p.setBrush(ring);
            p.drawEllipse(dot);
        }
        p.setBrush(s_.onlineDot);
        p.drawEllipse(dot.adjusted(2, 2, -2, -2));
    }

    const qreal left = s_.padding.left() + s_.avatarSize + s_.avatarGap;
    const qreal right = c.width - s_.padding.right() - c.styles.list.scrollbarGutter / 2;
    const qreal mid = c.height / 2.0;

    // Line 1: the time (or, under the pointer, the "…" button) at the right, then the marks, then
    // the name in what remains.
    qreal end = right;
    // The button replaces the time only while the pointer is over the row, and the name area then
    // ends 8 pixels left of it.
    if (hoverMenu_ && c.hovered) {
        const QRectF button = moreButtonRect(c.width, gutter_);
        AppIcons::paint(&p, QRectF(button.center() - QPointF(8, 8), QSizeF(16, 16)), QStringLiteral("dots-three"),
            s_.time.color, AppIcons::Style::Solid);
        end = button.left() - 8;
    } else if (!data_.time.isEmpty()) {
        const QFontMetricsF fm(timeFont_);
        const qreal w = fm.horizontalAdvance(data_.time);
        p.setFont(timeFont_);
        p.setPen(s_.time.color);
        p.drawText(
            QRectF(end - w, mid - 2 - fm.height(), w + 1, fm.height()), Qt::AlignRight | Qt::AlignBottom, data_.time);
        // An 8-pixel gap separates the time from the name.
        end -= w + 8;
    }
    const QFontMetricsF nameFm(nameFont_);
    const qreal nameTop = mid - 2 - nameFm.height();
    const qreal marksWidth = (data_.pinned ? kMarkSize + 4 : 0) + (data_.muted ? kMarkSize + 4 : 0);
    // Space for the marks is reserved before eliding, and the width is clamped at 0 for very
    // narrow rows. For example, end − left = 100 with both marks leaves 100 − 36 = 64 pixels for
    // the name.
    const QString name = nameFm.elidedText(data_.name, Qt::ElideRight, std::max<qreal>(0, end - left - marksWidth));
    p.setFont(nameFont_);
    p.setPen(s_.name.color);
    p.drawText(QRectF(left, nameTop, end - left, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // The marks follow the drawn name, which may be shortened, not the right end of the name box.
    qreal x = left + nameFm.horizontalAdvance(name) + 4;
    const QRectF markBox(0, nameTop + (nameFm.height() - kMarkSize) / 2, kMarkSize, kMarkSize);
    if (data_.pinned) {
        p.save();
        const QRectF box = markBox.translated(x, 0);
        // Rotating about the box centre tilts the pin by 45 degrees without moving it.
        p.translate(box.center());
        p.rotate(45);
        AppIcons::paint(
            &p, box.translated(-box.center()), QStringLiteral("push-pin"), s_.time.color, AppIcons::Style::Solid);
        p.restore();
        x += kMarkSize + 4;
    }
    if (data_.muted)
        AppIcons::paint(
            &p, markBox.translated(x, 0), QStringLiteral("bell-slash"), s_.time.color, AppIcons::Style::Solid);

    // Line 2: the badge and seen faces at the right, the preview or draft before them.
    qreal end2 = right;
    const QFontMetricsF fm(previewFont_);
    // The middle of the second line sits 2 pixels below the row's middle, plus half the preview
    // font's height.
    const qreal line2Mid = mid + 2 + fm.height() / 2;
    if (unread) {
        const qreal w = countBadgeWidth(data_.unread, kMaxBadge);
        paintCountBadge(&p, QPointF(end2 - w, line2Mid), data_.unread, kMaxBadge);
        end2 -= w + 6;
    }
    if (!seen_.isEmpty()) {
        const QSizeF sz = seen_.size();
        seen_.paint(p, QPointF(end2 - sz.width(), line2Mid - sz.height() / 2), c.theme, images_, c.devicePixelRatio);
        end2 -= sz.width() + 6;
    }
    const QRectF line2(left, line2Mid - fm.height() / 2, std::max<qreal>(0, end2 - left), fm.height());
    p.setFont(previewFont_);
    if (data_.draft) {
        const QString prefix = QStringLiteral("Bản nháp: ");
        const qreal pw = fm.horizontalAdvance(prefix);
        p.setPen(s_.draftPrefix);
        p.drawText(line2, Qt::AlignLeft | Qt::AlignVCenter, prefix);
        p.setPen(s_.preview.color);
        p.drawText(line2.adjusted(pw, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(data_.preview, Qt::ElideRight, std::max<qreal>(0, line2.width() - pw)));
    } else {
        // An empty preview shows a fixed placeholder text. With unread messages, the preview takes
        // the name's colour.
        const QString text = data_.preview.isEmpty() ? QStringLiteral("Chưa có tin nhắn") : data_.preview;
        p.setPen(unread ? s_.name.color : s_.preview.color);
        p.drawText(line2, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, line2.width()));
    }

    // A 1-pixel divider along the bottom edge, starting at the style's indent.
    p.fillRect(QRectF(s_.dividerIndent, c.height - 1, c.width - s_.dividerIndent, 1), c.styles.list.divider);
}

} // namespace tl
