/*
 * Shows the status stickers as a wrapping grid of coloured chips and reports which one was tapped.
 * StickerFlow measures each chip's width once in its constructor, in StatusSticker::all() order,
 * and layoutFor turns those widths into rows of rects. heightForWidth, the cache rebuilt on
 * resize, painting and hit-testing all use that one layout. A press followed by a release on the
 * same chip emits tapped. StickerPickerPanel stacks a header, a divider and the flow inside a
 * scroll area at a fixed height, paints its own rounded background, optional grip and the header
 * decorations, and re-emits tapped as stickerTapped.
 */
#include "src/features/chat/sheets/sticker_picker_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/themed_label.h"
#include "src/features/chat/sheets/emoji_paint.h"

using namespace Qt::StringLiterals;

namespace tl {

namespace {
constexpr qreal kSpacing = 8;
constexpr qreal kPadX = 12;
constexpr qreal kPadY = 9;
constexpr qreal kEmoji = 17;
constexpr qreal kEmojiGap = 8;
constexpr qreal kLabelPx = 13.5;
constexpr qreal kFlowPad = 16;

QFont chipFont()
{
    QFont f = appFont(kLabelPx, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return f;
}
qreal chipHeight()
{
    // The taller of the emoji and the label line, plus the top and bottom padding, rounded up.
    return std::ceil(std::max(kEmoji, QFontMetricsF(chipFont()).height()) + 2 * kPadY);
}
} // namespace

StickerFlow::StickerFlow(QWidget* parent)
    : QWidget(parent)
{
    const QFontMetricsF fm(chipFont());
    for (const StatusSticker& s : StatusSticker::all())
        chipWidths_.append(std::ceil(kPadX + kEmoji + kEmojiGap + fm.horizontalAdvance(s.label) + kPadX));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the resizable scroll area give the flow the height its wrapping needs
    // at the viewport's width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<QRectF> StickerFlow::layoutFor(int width) const
{
    QList<QRectF> out;
    const qreal h = chipHeight();
    // The right limit never falls below kFlowPad + 1, even when the widget is narrower than its
    // padding.
    const qreal right = std::max<qreal>(kFlowPad + 1, width - kFlowPad);
    qreal x = kFlowPad, y = kFlowPad;
    for (qreal w : chipWidths_) {
        // Wraps only when the chip is not first on its row, so a chip wider than the row still
        // gets a row of its own. At width 360 (right edge 344) with 100 px chips, they start at x
        // 16, 124 and 232; the next would start at 340, and 440 > 344, so it wraps.
        if (x > kFlowPad && x + w > right) {
            x = kFlowPad;
            y += h + kSpacing;
        }
        out.append(QRectF(x, y, w, h));
        x += w + kSpacing;
    }
    return out;
}

int StickerFlow::heightForWidth(int width) const
{
    const QList<QRectF> r = layoutFor(width);
    // The last chip's bottom plus the padding; with no stickers the height is 0.
    return r.isEmpty() ? 0 : int(std::ceil(r.last().bottom() + kFlowPad));
}

QSize StickerFlow::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void StickerFlow::resizeEvent(QResizeEvent*)
{
    // The cache is filled once a width is known; chipRect computes the layout itself before that.
    rects_ = layoutFor(width());
}

QRectF StickerFlow::chipRect(int index) const
{
    const QList<QRectF> r = rects_.isEmpty() ? layoutFor(width()) : rects_;
    // An index out of range gives an empty rect, which matches no point and intersects no area.
    return index >= 0 && index < r.size() ? r.at(index) : QRectF();
}

int StickerFlow::chipAt(QPointF point) const
{
    for (int i = 0; i < chipWidths_.size(); ++i) {
        if (chipRect(i).contains(point))
            return i;
    }
    // −1 means the point is on no chip.
    return -1;
}

void StickerFlow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    const bool dark = t.isDark();
    p.fillRect(event->rect(), t.scheme.surface);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = chipFont();
    const auto& all = StatusSticker::all();
    for (int i = 0; i < all.size(); ++i) {
        const QRectF r = chipRect(i);
        // Only chips inside the exposed area are drawn.
        if (!r.intersects(event->rect()))
            continue;
        const StatusSticker& s = all.at(i);
        // The light and dark themes tint differently; a pressed chip blends another 14% of the
        // sticker colour on top.
        QColor fill = dark ? s.tintOn(t.scheme.surface, 0.20) : s.tintOn(Qt::white, 0.08);
        if (i == pressed_)
            fill = alphaBlend(QColor(s.color.red(), s.color.green(), s.color.blue(), int(255 * 0.14)), fill);
        QColor border = s.color;
        border.setAlphaF(dark ? 0.32 : 0.20);
        QPainterPath path;
        // The half-pixel inset keeps the 1 px border on whole pixels.
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
        const QRectF glyph(r.left() + kPadX, r.center().y() - kEmoji / 2, kEmoji, kEmoji);
        paintEmojiGlyph(p, glyph, s.emoji, devicePixelRatioF(), s.color);
        p.setFont(font);
        p.setPen(s.labelColor(dark));
        p.drawText(QRectF(glyph.right() + kEmojiGap, r.top(), r.right() - glyph.right() - kEmojiGap, r.height()),
            Qt::AlignLeft | Qt::AlignVCenter, s.label);
    }
}

void StickerFlow::mousePressEvent(QMouseEvent* event)
{
    // Any other button leaves the press state unchanged.
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = chipAt(event->position());
    update();
}

void StickerFlow::mouseReleaseEvent(QMouseEvent* event)
{
    const int was = pressed_;
    // The press is cleared on every release, so the pressed tint never sticks.
    pressed_ = -1;
    update();
    // Moving off the chip before releasing cancels the tap, as does a press that began outside
    // every chip.
    if (event->button() == Qt::LeftButton && was >= 0 && chipAt(event->position()) == was)
        emit tapped(StatusSticker::all().at(was));
}

StickerPickerPanel::StickerPickerPanel(std::optional<int> height, QWidget* parent)
    : QWidget(parent)
    , handle_(height.has_value())
{
    // Without a height the panel is 340 px high and has no grip.
    setFixedHeight(height.value_or(340));
    auto* column = new QVBoxLayout(this);
    // The extra 12 px leaves room for the grip painted at y 8 to 12.
    column->setContentsMargins(0, handle_ ? 12 + headerTop() : headerTop(), 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 12);
    header->setSpacing(10);
    auto* tile = new QWidget(this);
    tile->setFixedSize(26, 26);
    tile->setObjectName(u"stickerHeaderTile"_s);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(5, 5, 5, 5);
    tileLayout->addWidget(new EmojiGlyph(u"💬"_s, 15, tile), 0, Qt::AlignCenter);
    header->addWidget(tile);
    auto* title = new ThemedLabel(u"Nhãn dán trạng thái"_s, TextSlot::TitleMedium, this);
    title->setSizeOverride(15.5);
    title->setWeightOverride(700);
    header->addWidget(title, 1);
    column->addLayout(header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(u"stickerDivider"_s);
    column->addWidget(divider);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable, with no horizontal scroll bar, so the flow takes the viewport's width and wraps
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    flow_ = new StickerFlow(scroll);
    scroll->setWidget(flow_);
    column->addWidget(scroll, 1);
    connect(flow_, &StickerFlow::tapped, this, &StickerPickerPanel::stickerTapped);
}

void StickerPickerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const AppTheme& t = AppTheme::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r(rect());
    // The shape runs 20 px past the bottom, so only the top corners show as rounded.
    shape.addRoundedRect(r.adjusted(0, 0, 0, 20), 20, 20);
    p.fillPath(shape, t.scheme.surface);
    if (handle_) {
        QColor c = t.scheme.onSurface;
        c.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // A 36×4 grip, centred, 8 px from the top.
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
    }
    // The header tile and the divider are plain widgets painted here in the panel's colours.
    if (auto* tile = findChild<QWidget*>(u"stickerHeaderTile"_s)) {
        QColor c = QColor::fromRgb(0x0E9F5D);
        c.setAlphaF(0.12);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        // The tile's rounded background is drawn at the tile's position before the children paint,
        // so its emoji shows on top.
        p.drawRoundedRect(QRectF(tile->geometry()), 8, 8);
    }
    if (auto* divider = findChild<QWidget*>(u"stickerDivider"_s)) {
        QColor c = t.scheme.outline;
        c.setAlphaF(0.5);
        // The divider is a 1 px strip of the outline colour at half opacity.
        p.fillRect(divider->geometry(), c);
    }
}

} // namespace tl
