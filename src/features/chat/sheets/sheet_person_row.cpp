/*
 * Paints one person row of the chat sheets: a round avatar on the left, a name line with an
 * optional tag and trailing time, an optional emoji-aware subtitle, and a trailing emoji or close
 * X. All horizontal positions come from fixed paddings through textLeft and textRight, which
 * computeHeight and paint both use, so the subtitle is measured and drawn at the same width. The
 * subtitle's EmojiTextLayout is built once in the constructor and laid out again for each width.
 * actionAt turns a click on the X into kSheetRowCloseAction. SheetSectionRow is a fixed-height,
 * upper-case heading for the same lists.
 */
#include "src/features/chat/sheets/sheet_person_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/emoji.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/views/member_tile.h"

namespace tl {

namespace {
constexpr qreal kPadX = 16;
constexpr qreal kPadY = 10;
constexpr qreal kGap = 12;
constexpr qreal kEmoji = 20;
constexpr qreal kClose = 28;
constexpr qreal kNamePx = 15;
constexpr qreal kSubtitlePx = 13;

QFont nameFont(int weight)
{
    return appFont(kNamePx, weight);
}
} // namespace

SheetPersonRow::SheetPersonRow(SheetPersonRowData data, QPointer<ImageLoader> images)
    : data_(std::move(data))
    , images_(std::move(images))
{
    // An empty subtitle leaves `subtitle_` null, which computeHeight and paint test before using
    // it; the line count is raised to at least 1.
    if (!data_.subtitle.isEmpty())
        subtitle_ = std::make_unique<EmojiTextLayout>(
            data_.subtitle, appFont(kSubtitlePx), kSubtitlePx, std::max(1, data_.subtitleLines));
}

SheetPersonRow::~SheetPersonRow() = default;

qreal SheetPersonRow::textLeft() const
{
    // With the default radius of 20: 16 + 40 + 12 = 68.
    return kPadX + data_.avatarRadius * 2 + kGap;
}

qreal SheetPersonRow::textRight(int width) const
{
    qreal right = width - kPadX;
    if (!data_.trailingEmoji.isEmpty())
        right -= kEmoji + 8 + (data_.removable ? 22 : 0);
    if (data_.closeButton)
        right -= kClose + 4;
    return right;
}

QRectF SheetPersonRow::closeRect(int width, int height) const
{
    // A 28 px square inside the right padding, centred vertically in the row.
    return {width - kPadX - kClose, (height - kClose) / 2.0, kClose, kClose};
}

QSize SheetPersonRow::computeNaturalSize() const
{
    const qreal nameW = QFontMetricsF(nameFont(data_.nameWeight)).horizontalAdvance(data_.name);
    // The natural width adds 40 px of slack to the name; the natural height counts the avatar
    // only, not the subtitle.
    return {int(textLeft() + nameW + kPadX + 40), int(data_.avatarRadius * 2 + 2 * kPadY)};
}

int SheetPersonRow::computeHeight(int width) const
{
    const qreal nameH = QFontMetricsF(nameFont(data_.nameWeight)).height();
    qreal text = nameH;
    if (subtitle_) {
        // Clamped to 10 so that a very narrow row still lays out the subtitle at a positive width.
        subtitleWidth_ = std::max<qreal>(10, textRight(width) - textLeft());
        text += 2 + subtitle_->layout(subtitleWidth_).height();
    }
    // The taller of the text block and the avatar, plus both paddings, rounded up: a 40 px avatar
    // beside 36 px of text gives 60.
    return int(std::ceil(std::max(text, data_.avatarRadius * 2) + 2 * kPadY));
}

int SheetPersonRow::actionAt(QPoint point, int width) const
{
    // Needs the row height because closeRect centres the X vertically, exactly as paint places it.
    if (data_.closeButton && closeRect(width, heightForWidth(width)).contains(point))
        return kSheetRowCloseAction;
    return 0;
}

void SheetPersonRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const ColorScheme& s = c.theme.scheme;
    // Only removable rows react to hover with the red look.
    const bool hot = data_.removable && c.hovered;
    // Removable rows always carry a light brand tint, which becomes a stronger red tint under the
    // pointer; the list's pressed and hover colours apply to the other rows only.
    if (data_.removable) {
        QColor tint = hot ? AppColors::dangerColor : AppColors::brandColor;
        tint.setAlphaF(hot ? 0.08 : 0.05);
        p.fillRect(QRect(0, 0, c.width, c.height), tint);
    } else if (c.pressed) {
        p.fillRect(QRect(0, 0, c.width, c.height), c.styles.list.pressed);
    } else if (c.hovered) {
        p.fillRect(QRect(0, 0, c.width, c.height), c.styles.list.hover);
    }
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = data_.avatarRadius * 2;
    const QRectF face(kPadX, (c.height - d) / 2.0, d, d);
    p.save();
    // Save and restore limit avatarOpacity to the avatar.
    p.setOpacity(data_.avatarOpacity);
    paintListAvatar(p, face, images_, c.devicePixelRatio, data_.avatarUrl, data_.name, {});
    p.restore();

    const qreal left = textLeft();
    const qreal right = textRight(c.width);
    const QFont nf = nameFont(data_.nameWeight);
    const QFontMetricsF nfm(nf);
    const qreal nameH = nfm.height();
    // The same width and 10 px floor as computeHeight, plus the 2 px gap, so the name and subtitle
    // block is centred in the height that was measured.
    const qreal subH = subtitle_ ? subtitle_->layout(std::max<qreal>(10, right - left)).height() + 2 : 0;
    qreal top = (c.height - nameH - subH) / 2.0;

    qreal timeW = 0;
    const QFont small = appFont(12);
    // The time sits right-aligned against textRight on the name line, and its width plus 8 px is
    // taken from the name's room.
    if (!data_.trailingText.isEmpty()) {
        timeW = QFontMetricsF(small).horizontalAdvance(data_.trailingText) + 8;
        p.setFont(small);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(right - timeW, top, timeW, nameH), Qt::AlignRight | Qt::AlignVCenter, data_.trailingText);
    }
    const QFont tagFont = appFont(12, 700);
    const qreal tagW = data_.nameTag.isEmpty() ? 0 : QFontMetricsF(tagFont).horizontalAdvance(data_.nameTag) + 8;
    // The name gets what is left after the time and the tag, never less than 0, and is elided to
    // fit.
    const qreal nameRoom = std::max<qreal>(0, right - left - timeW - tagW);
    const QString name = nfm.elidedText(data_.name, Qt::ElideRight, nameRoom);
    p.setFont(nf);
    p.setPen(data_.nameMuted ? s.onSurfaceVariant : s.onSurface);
    p.drawText(QRectF(left, top, nameRoom, nameH), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (tagW > 0) {
        p.setFont(tagFont);
        p.setPen(AppColors::brandColor);
        // The tag follows the elided name's real width plus 8 px, not the end of the name's room.
        p.drawText(QRectF(left + nfm.horizontalAdvance(name) + 8, top, tagW, nameH), Qt::AlignLeft | Qt::AlignVCenter,
            data_.nameTag);
    }
    if (subtitle_) {
        QColor color = s.onSurfaceVariant;
        // Removable rows draw the subtitle at half opacity, and in full red under the pointer.
        if (data_.removable) {
            color = hot ? AppColors::dangerColor : s.onSurfaceVariant;
            color.setAlphaF(hot ? 1.0 : 0.5);
        }
        subtitle_->draw(&p, QPointF(left, top + nameH + 2), color);
    }
    if (!data_.trailingEmoji.isEmpty()) {
        qreal x = c.width - kPadX - kEmoji;
        const QRectF box(x, (c.height - kEmoji) / 2.0, kEmoji, kEmoji);
        const QPixmap pm = emojiPixmap(data_.trailingEmoji, kEmoji, c.devicePixelRatio);
        // When no emoji picture is available, the glyph is drawn as 16 px text instead.
        if (!pm.isNull()) {
            p.drawPixmap(box.topLeft(), pm);
        } else {
            QFont ef = appFont(kEmoji - 4);
            p.setFont(ef);
            p.setPen(s.onSurface);
            p.drawText(box, Qt::AlignCenter, data_.trailingEmoji);
        }
        // The red minus badge sits 22 px left of the emoji, the same 22 px that textRight reserves
        // for removable rows.
        if (hot) {
            const QRectF minus(x - 22, (c.height - 16) / 2.0, 16, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::dangerColor);
            p.drawEllipse(minus);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(minus.left() + 4, minus.center().y()), QPointF(minus.right() - 4, minus.center().y()));
        }
    }
    if (data_.closeButton) {
        const QRectF r = closeRect(c.width, c.height);
        // The icon is inset 6 px on each side, so it fills 16 px of the 28 px square.
        AppIcons::paint(&p, r.adjusted(6, 6, -6, -6), QStringLiteral("x"), s.onSurfaceVariant);
    }
}

// Upper-cased once here, so measuring and painting use the same text.
SheetSectionRow::SheetSectionRow(const QString& text)
    : text_(text.toUpper())
{
}

QSize SheetSectionRow::computeNaturalSize() const
{
    return {int(QFontMetricsF(appFont(11, 700)).horizontalAdvance(text_)) + 32, 32};
}

int SheetSectionRow::computeHeight(int) const
{
    // One fixed height for every width.
    return 32;
}

void SheetSectionRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    QFont f = appFont(11, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    p.setFont(f);
    p.setPen(c.theme.scheme.onSurfaceVariant);
    // Bottom-aligned 6 px above the row's bottom, so the heading sits just over the rows it
    // introduces.
    p.drawText(QRectF(kPadX, 0, c.width - 2 * kPadX, c.height - 6), Qt::AlignLeft | Qt::AlignBottom, text_);
}

} // namespace tl
