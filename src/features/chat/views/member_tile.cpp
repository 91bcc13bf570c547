/*
 * Paints the chat list's search rows: a colleague tile offering a direct chat and an upper-case
 * section heading, each with a fixed row height. The tile draws its avatar through
 * paintListAvatar, which uses the image loader's decoded picture when available and otherwise
 * requests it and draws the name-based fallback. A trailing mark shows either a partial ring while
 * the chat is opening or a faint chat icon. The name sits above the row's midline and a fixed
 * call-to-action line sits below it.
 */
#include "src/features/chat/views/member_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/user_avatar.h"

namespace tl {

namespace {
constexpr qreal kSectionHeight = 30;
} // namespace

void paintListAvatar(QPainter& p, const QRectF& face, ImageLoader* images, qreal dpr, const QString& url,
    const QString& name, const QString& icon)
{
    // Without a loader or a URL, no image is looked up and the fallback is drawn directly.
    if (!url.isEmpty() && images) {
        // The same width is used for peek and request, derived from the device pixel ratio and
        // half the face width.
        const int w = avatar::decodeWidth(dpr, face.width() / 2);
        const QImage img = images->peek(url, w);
        if (!img.isNull()) {
            avatar::paintImage(&p, face, img);
            return;
        }
        // On a cache miss the picture is requested, and this paint falls through to the initials
        // or the icon.
        images->request(url, w);
    }
    if (icon.isEmpty())
        avatar::paintInitials(&p, face, name);
    else
        avatar::paintIcon(&p, face, name, icon);
}

MemberTile::MemberTile(MemberTileData data, const ChatRowStyle& style, QPointer<ImageLoader> images)
    : data_(std::move(data))
    , s_(style)
    , images_(std::move(images))
{
    // The name font is the style's name font made bold; the subtitle keeps the preview font.
    nameFont_ = s_.name.font();
    nameFont_.setWeight(QFont::Bold);
    subtitleFont_ = s_.preview.font();
}

QSize MemberTile::computeNaturalSize() const
{
    // The natural width leaves 120 px for text after the padding, the avatar and the gap.
    return {int(s_.padding.left() + s_.avatarSize + s_.avatarGap + 120), int(s_.height)};
}

int MemberTile::computeHeight(int) const
{
    return int(s_.height);
}

void MemberTile::paint(QPainter& p, const list::RowPaintContext& c) const
{
    // Pressed wins over hovered, so a pressed row never shows the hover fill.
    if (c.pressed)
        p.fillRect(QRect(0, 0, c.width, c.height), c.styles.list.pressed);
    else if (c.hovered)
        p.fillRect(QRect(0, 0, c.width, c.height), c.styles.list.hover);
    p.setRenderHint(QPainter::Antialiasing);
    // The avatar is centred vertically in the row.
    const QRectF face(s_.padding.left(), (c.height - s_.avatarSize) / 2, s_.avatarSize, s_.avatarSize);
    paintListAvatar(p, face, images_, c.devicePixelRatio, data_.avatarUrl, data_.name, {});

    const qreal left = face.right() + s_.avatarGap;
    // 24 px are reserved before the right padding; the 18 px mark starts there, leaving 6 px
    // spare.
    const qreal right = c.width - s_.padding.right() - 24;
    const QRectF mark(right, (c.height - 18) / 2.0, 18, 18);
    if (data_.opening) {
        p.setPen(QPen(AppColors::brandColor, 2));
        // Qt angles are in sixteenths of a degree: the arc starts at the top and spans 270
        // degrees. The 1 px inset keeps the 2 px pen inside the mark.
        p.drawArc(mark.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    } else {
        QColor faint = s_.time.color;
        faint.setAlphaF(0.4);
        AppIcons::paint(&p, mark, QStringLiteral("chat-circle"), faint);
    }
    // Clamped to zero so a narrow row never gives a negative text width; 8 px separate the text
    // from the mark.
    const qreal width = std::max<qreal>(0, right - 8 - left);
    const QFontMetricsF nameFm(nameFont_);
    const qreal mid = c.height / 2.0;
    p.setFont(nameFont_);
    p.setPen(s_.name.color);
    // The name's box ends 2 px above the midline and the subtitle's box starts 2 px below it.
    p.drawText(QRectF(left, mid - 2 - nameFm.height(), width, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameFm.elidedText(data_.name, Qt::ElideRight, width));
    const QFontMetricsF subFm(subtitleFont_);
    p.setFont(subtitleFont_);
    p.setPen(AppColors::brandColor);
    p.drawText(QRectF(left, mid + 2, width, subFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Bắt đầu trò chuyện"));
}

// The text is upper-cased once here rather than on every paint.
ChatSectionLabel::ChatSectionLabel(const QString& text, const ChatRowStyle& style)
    : text_(text.toUpper())
    , font_(style.time.font())
    , color_(style.time.color)
{
    font_.setWeight(QFont::Bold);
    font_.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
}

QSize ChatSectionLabel::computeNaturalSize() const
{
    // The added 32 px matches the 16 px inset on each side used when painting.
    return {int(QFontMetricsF(font_).horizontalAdvance(text_)) + 32, int(kSectionHeight)};
}

int ChatSectionLabel::computeHeight(int) const
{
    return int(kSectionHeight);
}

void ChatSectionLabel::paint(QPainter& p, const list::RowPaintContext& c) const
{
    p.setFont(font_);
    p.setPen(color_);
    // The heading is bottom-aligned, so the row's spare height falls above the text.
    p.drawText(QRectF(16, 0, c.width - 32, c.height), Qt::AlignLeft | Qt::AlignBottom, text_);
}

} // namespace tl
