/*
 * Lays out and paints chat rows that show a card or a call log entry. The constructor builds the
 * view from the message's metadata and makes one text block for each text-like body item.
 * layoutFor computes, once per width, every rectangle and elided text that the hit tests and the
 * painting read. paint renders the whole card, shadow included, into a cached image keyed per row,
 * and reuses it while the width, the pixel ratio and the running bar button stay the same; only
 * the busy ring is drawn over it live. CardBarStates records which bar button of which message is
 * running, and each row reads it through its shared bars pointer.
 */
#include "src/features/chat/widgets/card_row.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/widgets/bubble_content.h"

#include <QCache>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tl {

// A message can have only one running button: a second start while one runs returns false and
// keeps the first index.
bool CardBarStates::start(const QString& messageId, int index)
{
    if (running_.contains(messageId))
        return false;
    running_.insert(messageId, index);
    return true;
}

namespace {

using cards::BtnStyle;
using cards::CardItem;
using Type = CardItem::Type;

constexpr qreal kMaxCard = 340;
constexpr qreal kPad = 16;
constexpr qreal kTile = 38;
constexpr qreal kGap = 14;
constexpr qreal kChipH = 25;
constexpr qreal kButtonH = 40;
constexpr qreal kTitleLine = 15.5 * 1.35;
constexpr qreal kTextLine = 13 * 1.35;

QColor tint(const QColor& c, bool dark)
{
    return AppColors::withOpacity(c, dark ? 0.15 : 0.08);
}

QColor titleColor(bool dark)
{
    return dark ? QColor(0xFFF8FAFC) : QColor(0xFF0F172A);
}

QColor secondary(bool dark)
{
    return dark ? QColor(0xFFCBD5E1) : QColor(0xFF475569);
}

QFont chipFont()
{
    return appFont(11.5, 700);
}

QFont labelFont()
{
    QFont f = appFont(10, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}

QFont buttonFont()
{
    return appFont(13.5, 700);
}

QFont openFont(Type type)
{
    return appFont(type == Type::SmallOpen ? 13 : 13.5, 700);
}

QString elided(const QString& text, const QFont& font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

qreal chipWidth(const cards::Badge& b)
{
    // Matches the chip painting: 10 left pad, a 12-wide icon, a 5 gap, the label, then 10 right
    // pad. The painted label box starts 27 in, which is 10+12+5.
    return 10 + 12 + 5 + QFontMetricsF(chipFont()).horizontalAdvance(b.label) + 10;
}

// Draws a line elided when the layout was made.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Text without antialiased shapes: they would go through the raster engine's threaded fills.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align), text);
    // The caller's antialiasing setting is put back, because the shapes drawn after the text rely
    // on it.
    p.setRenderHint(QPainter::Antialiasing, aa);
}

void drawBlock(QPainter& p, const list::TextBlock& block, QPointF at, int width, const QColor& color)
{
    // Like drawLine: the block's text is drawn with antialiasing off, and the caller's hint is
    // restored afterwards.
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    block.draw(p, at, width, color, color);
    p.setRenderHint(QPainter::Antialiasing, aa);
}

QColor styleColor(BtnStyle s)
{
    // Only Danger uses the danger colour; Primary and every other style use the brand colour.
    // buttonText gives Primary white text because Primary is drawn on a brand fill.
    return s == BtnStyle::Danger ? AppColors::dangerColor : AppColors::brandColor;
}

QColor buttonText(BtnStyle s)
{
    return s == BtnStyle::Primary ? QColor(Qt::white) : styleColor(s);
}

QFont itemFont(const CardItem& item)
{
    switch (item.type) {
    case Type::Title:
        return appFont(15.5, 700);
    case Type::Text:
        // A one-line text uses the slightly smaller 12.5 size.
        return appFont(item.maxLines == 1 ? 12.5 : 13, 600);
    case Type::Quote:
        return appFont(13.5);
    default:
        return appFont(13, 700);
    }
}

qreal itemLineHeight(const CardItem& item)
{
    switch (item.type) {
    case Type::Title:
        return kTitleLine;
    case Type::Text:
        return kTextLine;
    case Type::Quote:
        return 13.5 * 1.35;
    // Items without a laid-out line height get 0; Pill blocks are also built with this 0.
    default:
        return 0;
    }
}

// A block cut to `maxLines` lines, its last line ending in an ellipsis; null when it fits.
std::unique_ptr<list::TextBlock> cutToLines(
    const list::TextBlock& block, const QFont& font, qreal lineHeight, int width, int maxLines)
{
    // With no limit (0 or less), or a block already within the limit, the result is null and the
    // caller draws the original block.
    if (maxLines <= 0 || block.lineCount(width) <= maxLines)
        return nullptr;
    const QString& text = block.text();
    // Where the last kept line starts; the rest of the text becomes that line, elided.
    const int cut = block.cursorAt(QPointF(0, (maxLines - 1 + 0.5) * lineHeight), width);
    QString tail = text.mid(cut);
    // Line breaks in the tail would open lines past the limit, so they become spaces.
    tail.replace(u'\n', u' ');
    // The elision width shrinks by 8 px per try until the whole text fits in maxLines, because the
    // elided tail can still wrap onto another line. For example, width 308 tries 308, 300, 292 and
    // so on. If no width fits, the result is null and the uncut block is drawn.
    for (qreal room = width; room > 0; room -= 8) {
        auto out = std::make_unique<list::TextBlock>(text.left(cut) + elided(tail, font, room), font, lineHeight);
        if (out->lineCount(width) <= maxLines)
            return out;
    }
    return nullptr;
}

// A box shadow as the design gives it (offset, blur, spread).
struct Shadow {
    qreal radius = 0;
    qreal blur = 0;
    qreal spread = 0;
    qreal dy = 0;
    qreal opacity = 0;

    // Sigma is derived from blur; area() pads the shape by 3 sigma rounded up. For example, blur
    // 20 gives sigma 12.05 and a padding of ceil(36.15) = 37 px on each side.
    qreal sigma() const { return blur * 0.57735 + 0.5; }
    // A positive spread grows the box on each side and a negative one shrinks it; dy moves it
    // down. For example, spread -6 makes the shadow shape of a 300-wide card 288 wide.
    QRectF shape(const QRectF& box) const { return box.adjusted(-spread, -spread, spread, spread).translated(0, dy); }
    QRectF area(const QRectF& box) const
    {
        const qreal ext = std::ceil(3 * sigma());
        return shape(box).adjusted(-ext, -ext, ext, ext);
    }
};

Shadow cardShadow(bool dark)
{
    // The fields are radius, blur, spread, dy and opacity, in that order.
    return dark ? Shadow {20, 30, -6, 10, 0.5} : Shadow {20, 20, -6, 4, 0.08};
}

Shadow callShadow(bool dark)
{
    return Shadow {14, 10, 0, 3, dark ? 0.32 : 0.12};
}

// The Gaussian blur of a box is the product of two edge profiles, computed per device pixel and
// drawn unscaled (a scaled or path-filled shadow goes through the raster engine's threaded spans).
// The shape's corner rounding is left out: under this blur it is not seen.
void paintShadow(QPainter& p, const QRectF& box, const Shadow& s)
{
    // The shadow is computed in device pixels: the image size is the padded area times the ratio,
    // rounded up. For example, a 300×200 area at ratio 2 gives a 600×400 image.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    const QRectF shape = s.shape(box), area = s.area(box);
    const QSize size(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    if (size.isEmpty())
        return;
    // Each profile entry is the blurred coverage of the interval [from, to) at pixel centre i+0.5:
    // half the difference of two erf values. It is near 1 well inside the interval and near 0 more
    // than 3 sigma outside it.
    const double k = 1 / (s.sigma() * dpr * std::sqrt(2.0));
    const auto profile = [k](int n, double from, double to) {
        std::vector<float> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = float(0.5 * (std::erf((i + 0.5 - from) * k) - std::erf((i + 0.5 - to) * k)));
        return out;
    };
    // Splitting the blur into a row profile and a column profile costs width + height erf calls
    // instead of one per pixel.
    const std::vector<float> fx
        = profile(size.width(), (shape.left() - area.left()) * dpr, (shape.right() - area.left()) * dpr),
        fy = profile(size.height(), (shape.top() - area.top()) * dpr, (shape.bottom() - area.top()) * dpr);
    // The opacity goes into the pixels: an image drawn at full opacity is a plain blit.
    const float peak = float(255 * s.opacity * p.opacity());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // The column profile and the peak are folded into scale, so each pixel costs one multiply;
        // where both profiles are near 1, the alpha reaches the peak.
        const float scale = peak * fy[size_t(y)];
        for (int x = 0; x < size.width(); ++x) // black: only the alpha byte
            row[x] = quint32(scale * fx[size_t(x)] + 0.5f) << 24;
    }
    // The ratio set on the image makes drawImage map it back onto the logical area. The painter's
    // opacity is reset to 1 because it is already baked into the alpha; applying it again would
    // square it.
    image.setDevicePixelRatio(dpr);
    p.save();
    p.setOpacity(1);
    p.drawImage(area.topLeft(), image);
    p.restore();
}

// The card's own box: corner radius, border width, fill and border colour.
struct BoxLook {
    qreal radius = 0;
    qreal border = 0;
    QColor fill;
    QColor edge;
};

// Fills a rounded box and its border, antialiased by distance, over what the image holds (device
// pixels). The box is the card's largest shape; filled as a path it goes through the raster
// engine's threaded spans. Only the corner bands and the edge columns are computed.
void fillRoundedBox(QImage& image, const QRectF& box, const BoxLook& look)
{
    // All coordinates here are the image's device pixels; the caller passes the box already
    // scaled.
    const float cx = float(box.center().x()), cy = float(box.center().y());
    const float hw = float(box.width() / 2), hh = float(box.height() / 2), radius = float(look.radius),
                border = float(look.border);
    // Signed distance to a rounded rectangle shrunk by inset, turned into coverage with a
    // one-pixel ramp: 0.5 exactly on the edge, 1 once half a pixel inside, 0 once half a pixel
    // outside. The radius shrinks with the inset, so the inner border line stays concentric.
    const auto coverage = [&](float px, float py, float inset) {
        const float r = std::max(0.f, radius - inset);
        const float qx = std::abs(px - cx) - (hw - inset - r), qy = std::abs(py - cy) - (hh - inset - r);
        const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
        const float outside = ox > 0 && oy > 0 ? std::sqrt(ox * ox + oy * oy) : std::max(ox, oy);
        return std::clamp(0.5f - (outside + std::min(std::max(qx, qy), 0.f) - r), 0.f, 1.f);
    };
    const QRgb fill = look.fill.rgba(), edge = look.edge.rgba();
    const float fa = qAlpha(fill) / 255.f, ea = qAlpha(edge) / 255.f;
    // The fill and edge colours are premultiplied as floats, so they can be mixed by coverage and
    // composited source-over.
    const float fillP[4] = {qRed(fill) * fa, qGreen(fill) * fa, qBlue(fill) * fa, 255 * fa};
    const float edgeP[4] = {qRed(edge) * ea, qGreen(edge) * ea, qBlue(edge) * ea, 255 * ea};
    const quint32 solid = qPremultiply(fill);
    const auto blend = [&](quint32& pixel, float px, float py) {
        const float outer = coverage(px, py, 0), inner = border > 0 ? coverage(px, py, border) : outer;
        if (outer <= 0)
            return;
        // Outer minus inner is the border ring's coverage; with no border, inner equals outer and
        // the ring is empty.
        const float ring = outer - inner;
        float src[4];
        for (int k = 0; k < 4; ++k)
            src[k] = fillP[k] * inner + edgeP[k] * ring;
        // Source-over on premultiplied pixels: the destination keeps 1 minus the source alpha. For
        // example, an opaque fill at full coverage gives keep 0 and replaces the pixel.
        const float keep = 1 - src[3] / 255.f;
        const float dst[4] = {float(qRed(pixel)), float(qGreen(pixel)), float(qBlue(pixel)), float(qAlpha(pixel))};
        pixel = qRgba(int(src[0] + dst[0] * keep + 0.5f), int(src[1] + dst[1] * keep + 0.5f),
            int(src[2] + dst[2] * keep + 0.5f), int(src[3] + dst[3] * keep + 0.5f));
    };
    // Only pixels under the box, clipped to the image, are touched.
    const int x0 = std::max(0, int(std::floor(box.left()))), x1 = std::min(image.width(), int(std::ceil(box.right())));
    const int y0 = std::max(0, int(std::floor(box.top()))), y1 = std::min(image.height(), int(std::ceil(box.bottom())));
    // Only rows within radius+1 of the top or bottom can hold corner pixels; elsewhere only the
    // first and last border+2 columns are partly covered. For example, radius 20 gives a band of
    // 21 rows, and border 2 gives 4 edge columns.
    const int band = int(std::ceil(radius)) + 1, edgeCols = int(std::ceil(border)) + 2;
    const bool opaqueFill = qAlpha(fill) == 255;
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        const float py = y + 0.5f;
        // A fill that is not fully opaque is blended across the whole row, because the solid
        // shortcut would overwrite what lies beneath.
        if (!opaqueFill || y < y0 + band || y >= y1 - band) {
            for (int x = x0; x < x1; ++x)
                blend(row[x], x + 0.5f, py);
            continue;
        }
        // Between the corner bands only the edge columns are partly covered; the rest is the fill.
        for (int x = x0; x < std::min(x1, x0 + edgeCols); ++x)
            blend(row[x], x + 0.5f, py);
        for (int x = std::max(x0, x1 - edgeCols); x < x1; ++x)
            blend(row[x], x + 0.5f, py);
        // The middle gets the premultiplied fill directly, and only when the edge columns from the
        // two sides do not meet.
        if (x0 + edgeCols < x1 - edgeCols)
            std::fill(row + x0 + edgeCols, row + x1 - edgeCols, solid);
    }
}

BoxLook boxLookOf(bool callLog, bool dark, const QColor& border)
{
    // The call log gets a borderless box with radius 14; cards get radius 20 and a 1 px border in
    // the view's border colour.
    if (callLog)
        return {14, 0, dark ? QColor(0xFF1A2332) : QColor(Qt::white), QColor(Qt::transparent)};
    return {20, 1, dark ? QColor(0xFF1E293B) : QColor(Qt::white), border};
}

// The same box through the painter, for a card painted without its picture.
void paintBox(QPainter& p, const QRectF& card, const BoxLook& look)
{
    QPainterPath outer;
    outer.addRoundedRect(card, look.radius, look.radius);
    QPainterPath inner;
    // The inner radius shrinks by the border width, so the ring keeps an even width around the
    // corners.
    const qreal r = look.radius - look.border;
    inner.addRoundedRect(card.adjusted(look.border, look.border, -look.border, -look.border), r, r);
    // The border as a ring, so the fill does not show the border colour through it.
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(inner, look.fill);
    if (look.border > 0)
        p.fillPath(ring, look.edge);
}

// The painted frames of the cards, bounded: a room keeps every loaded row, but only those on
// screen need their picture (at 2x about 40 cards fit).
struct Frame {
    // at is the image's top left in row coordinates; width, dpr and running record what the
    // picture was painted for and are checked before it is reused.
    QImage image;
    QPoint at;
    int width = -1;
    qreal dpr = 0;
    int running = -1;
};
// The budget is 80 × 2^20 bytes, counted as image bytes; QCache drops entries once the total would
// exceed it.
constexpr qsizetype kFrameBudget = qsizetype(80) << 20;

QCache<quint64, Frame>& frames()
{
    // Never destroyed: rows may outlive a function-local static at exit.
    static auto* cache = new QCache<quint64, Frame>(kFrameBudget);
    return *cache;
}

quint64 nextFrameKey()
{
    static quint64 key = 0;
    // Each row takes a fresh key from this counter, so a rebuilt row never finds another row's
    // picture.
    return ++key;
}

} // namespace

struct CardRow::Layout {
    struct Item {
        QRectF box;
        QList<QRectF> chips;
        QStringList chipTexts; // elided
        QList<QRectF> buttons; // bars
        QStringList buttonTexts; // elided
        QString line; // an open button's label or a document's name, elided
        std::unique_ptr<list::TextBlock> cut; // the text cut at its line limit, with an ellipsis
    };
    // height is the whole row: the card's bottom plus one pixel, rounded up. items runs parallel
    // to view_.body by index.
    int width = -1;
    int height = 0;
    QRectF card, tile, label, subtitle;
    QString labelText, subtitleText, first, second; // elided header (or call log) lines
    std::vector<Item> items;
};

CardRow::CardRow(Message message, BubbleFlags flags, std::shared_ptr<const BubbleEnvironment> env,
    std::shared_ptr<const CardBarStates> bars)
    : MessageBubble(std::move(message), flags, std::move(env))
    , bars_(std::move(bars))
    , frameKey_(nextFrameKey())
{
    const BubbleEnvironment& e = *environment();
    const bool dark = e.theme.isDark();
    // The environment's now, when valid, is used instead of the clock for every time-relative
    // text.
    const QDateTime now = e.now.isValid() ? e.now : QDateTime::currentDateTime();
    // The sender's name shows only on the first bubble of another member's run, and only where
    // names are shown.
    const bool senderName = flags.firstOfRun && !flags.own && flags.groupNames;
    callLog_ = dispatch().piece == bubble::Piece::CallLog;
    // A call log row keeps only its call view and builds no body blocks; the layout and the
    // painting branch on callLog_.
    if (callLog_) {
        call_ = cards::buildCallLogView(this->message(), metadata(), senderName, now);
        return;
    }
    view_ = cards::buildCardView(this->message(), metadata(), dispatch().card.value_or(CardKind::Unknown),
        {.own = flags.own, .senderName = senderName, .userId = e.currentUserId, .dark = dark, .now = now});
    // blocks_ gets exactly one entry per body item, null for items without text, so it shares its
    // indices with view_.body and the layout items.
    for (const CardItem& item : view_.body) {
        std::unique_ptr<list::TextBlock> b;
        switch (item.type) {
        case Type::Title:
        case Type::Text:
        case Type::Quote:
        case Type::Pill:
            b = std::make_unique<list::TextBlock>(item.text, itemFont(item), itemLineHeight(item));
            break;
        default:
            break;
        }
        blocks_.push_back(std::move(b));
    }
}

CardRow::~CardRow()
{
    // The cached picture goes with the row; its key is unique, so no other row's entry is removed.
    frames().remove(frameKey_);
}

bool CardRow::barBusy() const
{
    // Without a bar-state holder, no bar is ever busy.
    return bars_ && bars_->busy(message().id);
}

QSize CardRow::computeNaturalSize() const
{
    return {int(kMaxCard), 160};
}

int CardRow::computeHeight(int width) const
{
    return layoutFor(width).height;
}

QRectF CardRow::cardRect(int width) const
{
    return layoutFor(width).card;
}

QRectF CardRow::itemRect(int width, int item) const
{
    const Layout& l = layoutFor(width);
    // An index out of range gives an empty rectangle.
    return item >= 0 && item < int(l.items.size()) ? l.items[size_t(item)].box : QRectF();
}

QRectF CardRow::barButtonRect(int width, int index) const
{
    const Layout& l = layoutFor(width);
    // Returns the index-th button of the first item that has that many; only Bar items have
    // buttons, so with a single bar this is that bar's button.
    for (const auto& item : l.items)
        if (index >= 0 && index < item.buttons.size())
            return item.buttons[index];
    return {};
}

QRectF CardRow::openButtonRect(int width) const
{
    // The box of the first OpenButton or SmallOpen item; empty when there is none.
    for (int i = 0; i < view_.body.size(); ++i)
        if (view_.body[i].type == Type::OpenButton || view_.body[i].type == Type::SmallOpen)
            return itemRect(width, i);
    return {};
}

QString CardRow::shownText(int width, int item) const
{
    const Layout& l = layoutFor(width);
    if (item < 0 || item >= int(l.items.size()))
        return {};
    // A cut item shows its ellipsis text. Otherwise the block's full text is shown, or, for items
    // without a block, the elided line (an open button's label or a document's name).
    if (l.items[size_t(item)].cut)
        return l.items[size_t(item)].cut->text();
    const auto* b = blocks_[size_t(item)].get();
    return b ? b->text() : l.items[size_t(item)].line;
}

const CardRow::Layout& CardRow::layoutFor(int width) const
{
    // Only the layout for the last width is kept. A call with another width rebuilds it, so a
    // returned reference stays valid only until such a call.
    if (layout_ && layout_->width == width)
        return *layout_;
    layout_ = std::make_unique<Layout>();
    Layout& l = *layout_;
    l.width = width;
    const bool own = flags().own;
    // The first bubble of a run gets 8 px above it, later ones 2.
    const qreal top = flags().firstOfRun ? 8 : 2;
    if (callLog_) {
        const QFont f1 = appFont(14, 600), f2 = appFont(12);
        // Another member's call log starts 40 px in (8+26+6); an own one is placed 14 px from the
        // right edge.
        const qreal left = own ? 8 : 8 + 26 + 6;
        const qreal textW = std::max(
            QFontMetricsF(f1).horizontalAdvance(call_.first), QFontMetricsF(f2).horizontalAdvance(call_.second));
        // The box fits its text: 12+38+12 around the disc, the wider line, and 16 right padding,
        // but no more than the row less its margins, with a floor of 120. For example, a 150 px
        // text wants 228; in a 200 px row for another member the cap is max(120, 200-40-14) = 146.
        const qreal w = std::min<qreal>(12 + 38 + 12 + textW + 16, std::max<qreal>(120, width - left - 14));
        const qreal h = 8 + 38 + 8;
        l.card = QRectF(own ? width - 14 - w : left, top, w, h);
        // The text width is taken from the clamped box, so a clamped box elides its lines to fit.
        const qreal tw = l.card.width() - 12 - 38 - 12 - 16;
        l.first = elided(call_.first, f1, tw);
        l.second = elided(call_.second, f2, tw);
        // For example, top 8 and height 54 give a bottom of 62 and a row height of 63.
        l.height = int(std::ceil(l.card.bottom() + 1));
        return l;
    }
    const qreal left = own ? 8 : 40;
    // The card width is the row less its margins, clamped to [120, 340]. For example, a 400 px row
    // for another member gives min(346, 340) = 340, and a 150 px row gives 120.
    const qreal cw = std::clamp<qreal>(width - left - 14, 120, kMaxCard);
    l.card = QRectF(own ? width - 14 - cw : left, top, cw, 0);
    const qreal x = l.card.left() + kPad, inner = cw - 2 * kPad;
    qreal y = top + kPad;
    l.tile = QRectF(x, y, kTile, kTile);
    // The label and subtitle sit to the right of the tile with a 12 px gap, stacked 14 and 18 high
    // within the tile's 38 px height.
    l.label = QRectF(x + kTile + 12, y + 2, inner - kTile - 12, 14);
    l.subtitle = QRectF(l.label.left(), l.label.bottom() + 2, l.label.width(), 18);
    l.labelText = elided(view_.label, labelFont(), l.label.width());
    l.subtitleText = elided(view_.subtitle, appFont(12.5, 600), l.subtitle.width());
    // Body items start below the tile, each one after a 14 px gap.
    y += kTile;
    l.items.resize(size_t(view_.body.size()));
    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        Layout::Item& out = l.items[size_t(i)];
        y += kGap;
        qreal h = 0;
        const auto* b = blocks_[size_t(i)].get();
        switch (item.type) {
        case Type::Title:
        case Type::Text: {
            // Titles are capped at 2 lines, texts at their own maxLines; 0 or less means no cap,
            // since cutToLines then returns null.
            const int lines = item.type == Type::Title ? 2 : item.maxLines;
            out.cut = cutToLines(*b, itemFont(item), itemLineHeight(item), int(inner), lines);
            h = (out.cut ? out.cut.get() : b)->heightForWidth(int(inner));
            break;
        }
        case Type::Quote:
            // Quote text is inset 12 on each side and padded 10 above and below, matching the
            // offsets in paintCard.
            h = b->heightForWidth(int(inner - 24)) + 20;
            break;
        case Type::Pill:
            // Pill text is inset 12 on each side and padded 9 above and below.
            h = b->heightForWidth(int(inner - 24)) + 18;
            break;
        case Type::Chips: {
            qreal cx = 0, cy = 0;
            const qreal gap = 8;
            for (const cards::Badge& c : item.chips) {
                const qreal w = std::min(chipWidth(c), inner);
                // A chip moves to a new line when it would pass the inner width, unless it is the
                // first on its line. For example, with inner 308 and chips of 150, 150 and 100,
                // the first two fill line one (ending at exactly 308) and the third starts at
                // y+33.
                if (cx > 0 && cx + w > inner) {
                    cx = 0;
                    cy += kChipH + gap;
                }
                out.chips << QRectF(x + cx, y + cy, w, kChipH);
                // The label gets the chip width less its 27 px left part and its 10 px right
                // padding.
                out.chipTexts << elided(c.label, chipFont(), w - 27 - 10);
                cx += w + gap;
            }
            h = item.chips.isEmpty() ? 0 : cy + kChipH;
            break;
        }
        case Type::Bar:
            for (int k = 0; k < item.buttons.size(); ++k) {
                // Bar buttons stack vertically at full width, 8 apart; the item's height drops the
                // trailing gap, so two buttons give 2×48-8 = 88.
                out.buttons << QRectF(x, y + k * (kButtonH + 8), inner, kButtonH);
                out.buttonTexts << elided(item.buttons[k].label, buttonFont(), inner - 60);
            }
            h = item.buttons.size() * (kButtonH + 8) - 8;
            break;
        case Type::OpenButton:
            h = kButtonH;
            out.line = elided(item.text, openFont(item.type), inner - 40);
            break;
        case Type::SmallOpen:
            h = 32;
            out.line = elided(item.text, openFont(item.type), inner - 20);
            break;
        case Type::Doc: {
            h = 42;
            // A document with a link reserves another 24 px on the right for the link icon and its
            // gap; the name starts 40 px in, after the emoji.
            const qreal right = item.doc.url.isEmpty() ? inner - 12 : inner - 12 - 14 - 10;
            out.line = elided(item.doc.name, appFont(14, 700), right - 40);
            break;
        }
        }
        // A SmallOpen box is only as wide as its label plus icon, gap and padding, so only that
        // part takes clicks; every other item spans the inner width.
        const qreal w = item.type == Type::SmallOpen
            ? QFontMetricsF(openFont(item.type)).horizontalAdvance(out.line) + 14 + 6 + 16
            : inner;
        out.box = QRectF(x, y, w, h);
        y += h;
    }
    y += kPad;
    // The card runs from its top to the last item plus the bottom padding.
    l.card.setHeight(y - top);
    l.height = int(std::ceil(l.card.bottom() + 1));
    return l;
}

int CardRow::actionAt(QPoint point, int width) const
{
    const Layout& l = layoutFor(width);
    // A call log offers no actions from its card.
    if (callLog_)
        return 0;
    const QPointF at(point);
    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        const Layout::Item& box = l.items[size_t(i)];
        // Items are stacked without overlap, so the first box that contains the point decides.
        if (!box.box.contains(at))
            continue;
        switch (item.type) {
        case Type::OpenButton:
        case Type::SmallOpen:
            // The open button acts only when it is enabled and the card has a route.
            return item.enabled && !view_.route.isEmpty() ? encodeBubbleAction(BubbleAction::Content, Open) : 0;
        case Type::Doc:
            // A document encodes its body index after DocRow, and a bar button encodes its button
            // index after BarButton.
            return item.doc.url.isEmpty() ? 0 : encodeBubbleAction(BubbleAction::Content, DocRow + i);
        case Type::Bar:
            for (int k = 0; k < box.buttons.size(); ++k)
                if (box.buttons[k].contains(at))
                    return encodeBubbleAction(BubbleAction::Content, BarButton + k);
            return 0;
        default:
            return 0;
        }
    }
    return 0;
}

void CardRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const Layout& l = layoutFor(c.width);
    // running is the busy bar button's index, or -1. It is part of the picture key because the
    // busy button is painted without its label and the other buttons are dimmed.
    const int running = !callLog_ && bars_ ? bars_->running(message().id) : -1;
    p.save();
    paintRowTint(p, c);
    // The whole card is one picture per width, pixel ratio and busy button; only the busy ring
    // is drawn live. Dimming applies to the picture, as to one layer.
    const qreal dpr = c.devicePixelRatio > 0 ? c.devicePixelRatio : 1;
    Frame* frame = frames().object(frameKey_);
    // The picture is redrawn when it was evicted or when the width, the ratio or the running index
    // differs.
    if (!frame || frame->width != c.width || frame->dpr != dpr || frame->running != running) {
        const Shadow shadow
            = callLog_ ? callShadow(environment()->theme.isDark()) : cardShadow(environment()->theme.isDark());
        // The picture spans the card and its shadow, cut to the row's own rectangle.
        const QRect region
            = l.card.united(shadow.area(l.card)).toAlignedRect().intersected(QRect(0, 0, c.width, l.height));
        auto made = std::make_unique<Frame>();
        made->image = QImage(region.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        made->image.setDevicePixelRatio(dpr);
        made->image.fill(Qt::transparent);
        made->at = region.topLeft();
        made->width = c.width;
        made->dpr = dpr;
        made->running = running;
        {
            // The shadow goes first, then the box over it in device pixels, then the content
            // through a painter in logical coordinates.
            QPainter q(&made->image);
            q.translate(-region.topLeft());
            paintShadow(q, l.card, shadow);
        }
        const BoxLook box = boxLookOf(callLog_, environment()->theme.isDark(), view_.border);
        // fillRoundedBox works in device pixels, so the card's offset in the image, its radius and
        // its border are all scaled by dpr.
        fillRoundedBox(made->image, QRectF((l.card.topLeft() - region.topLeft()) * dpr, l.card.size() * dpr),
            {box.radius * dpr, box.border * dpr, box.fill, box.edge});
        {
            QPainter q(&made->image);
            q.translate(-region.topLeft());
            q.setRenderHint(QPainter::Antialiasing);
            if (callLog_)
                paintCallLog(q, l);
            else
                paintCard(q, l, running);
        }
        frame = made.get();
        // The cost is the image's byte size, which is what the byte budget counts.
        const qsizetype cost = made->image.sizeInBytes();
        // QCache owns the object even when insert fails, deleting it at once, so the pointer is
        // cleared rather than used.
        if (!frames().insert(frameKey_, made.release(), cost))
            frame = nullptr;
        if (!frame) { // larger than the whole budget: paint it directly
            // This path draws the box with paths and no shadow, and applies the view's opacity to
            // each shape instead of to one layer.
            p.setOpacity(callLog_ ? 1 : view_.opacity);
            p.setRenderHint(QPainter::Antialiasing);
            paintBox(p, l.card, boxLookOf(callLog_, environment()->theme.isDark(), view_.border));
            if (callLog_)
                paintCallLog(p, l);
            else
                paintCard(p, l, running);
        }
    }
    if (frame) {
        // A call log is never dimmed; a card's view opacity dims the whole picture at once.
        p.setOpacity(callLog_ ? 1 : view_.opacity);
        p.drawImage(frame->at, frame->image);
    }
    if (running >= 0) {
        for (int i = 0; i < view_.body.size(); ++i) {
            const auto& buttons = l.items[size_t(i)].buttons;
            // The busy ring is drawn over the running button of each bar that has that many
            // buttons, in the colour of that button's text.
            if (view_.body[i].type == Type::Bar && running < buttons.size()) {
                p.setOpacity(view_.opacity);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF br = buttons[running];
                paintBusyRing(p, QRectF(br.center() - QPointF(8, 8), QSizeF(16, 16)),
                    buttonText(view_.body[i].buttons[running].style));
            }
        }
    }
    p.restore();
}

void CardRow::paintCallLog(QPainter& p, const Layout& l) const
{
    const bool dark = environment()->theme.isDark();
    const QRectF box = l.card;
    p.setPen(Qt::NoPen);
    // A 38 px disc placed 12 in and 8 down; layoutFor's 12+38+12 widths and 8+38+8 height are
    // built around it.
    const QRectF disc(box.left() + 12, box.top() + 8, 38, 38);
    p.setBrush(AppColors::withOpacity(call_.accent, dark ? 0.22 : 0.14));
    p.drawEllipse(disc);
    AppIcons::paint(&p, disc.adjusted(9.5, 9.5, -9.5, -9.5), call_.icon, call_.accent);
    const qreal tx = disc.right() + 12, tw = box.right() - 16 - tx;
    // The first line takes the sender's colour when the view asks for it, otherwise the theme's
    // title colour.
    const QColor first = call_.firstInSenderColor ? bubble::senderColor(message().senderId)
                                                  : (dark ? QColor(Qt::white) : QColor(0xFF0F172A));
    drawLine(p, QRectF(tx, box.top() + 9, tw, 18), l.first, appFont(14, 600), first);
    drawLine(p, QRectF(tx, box.top() + 28, tw, 16), l.second, appFont(12), secondary(dark));
}

void CardRow::paintCard(QPainter& p, const Layout& l, int running) const
{
    const bool dark = environment()->theme.isDark();
    p.setPen(Qt::NoPen);
    p.setBrush(tint(view_.accent, dark));
    p.drawRoundedRect(l.tile, 12, 12);
    AppIcons::paint(&p, l.tile.adjusted(10, 10, -10, -10), view_.icon, view_.iconColor);
    drawLine(p, l.label, l.labelText, labelFont(), view_.accent);
    drawLine(p, l.subtitle, l.subtitleText, appFont(12.5, 600), secondary(dark));

    for (int i = 0; i < view_.body.size(); ++i) {
        const CardItem& item = view_.body[i];
        const Layout::Item& box = l.items[size_t(i)];
        const QRectF r = box.box;
        const auto* b = blocks_[size_t(i)].get();
        switch (item.type) {
        case Type::Title:
        case Type::Text:
            // A cut block, when there is one, is drawn instead of the full one.
            drawBlock(p, box.cut ? *box.cut : *b, r.topLeft(), int(r.width()),
                item.type == Type::Title ? titleColor(dark) : secondary(dark));
            break;
        case Type::Quote:
            p.setPen(Qt::NoPen);
            p.setBrush(tint(view_.accent, dark));
            p.drawRoundedRect(r, 12, 12);
            drawBlock(p, *b, r.topLeft() + QPointF(12, 10), int(r.width() - 24), titleColor(dark));
            break;
        case Type::Pill:
            p.setPen(Qt::NoPen);
            p.setBrush(tint(item.color, dark));
            p.drawRoundedRect(r, 10, 10);
            drawBlock(p, *b, r.topLeft() + QPointF(12, 9), int(r.width() - 24), item.color);
            break;
        case Type::Chips:
            for (int k = 0; k < item.chips.size(); ++k) {
                const QRectF cr = box.chips[k];
                const cards::Badge& chip = item.chips[k];
                p.setPen(Qt::NoPen);
                p.setBrush(tint(chip.color, dark));
                p.drawRoundedRect(cr, kChipH / 2, kChipH / 2);
                AppIcons::paint(&p, QRectF(cr.left() + 10, cr.center().y() - 6, 12, 12), chip.icon, chip.color);
                drawLine(p, cr.adjusted(27, 0, -10, 0), box.chipTexts[k], chipFont(), chip.color);
            }
            break;
        case Type::Bar:
            for (int k = 0; k < item.buttons.size(); ++k) {
                const cards::CardButton& btn = item.buttons[k];
                const QRectF br = box.buttons[k];
                const QColor fg = buttonText(btn.style);
                p.save();
                // While one button runs, the others are drawn at half opacity; the running one
                // keeps its outline but loses its icon and label, because the live ring takes
                // their place.
                if (running >= 0 && running != k)
                    p.setOpacity(p.opacity() * 0.5);
                if (btn.style == BtnStyle::Primary) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(AppColors::brandColor);
                } else {
                    p.setPen(QPen(AppColors::withOpacity(fg, 0.5), 1));
                    p.setBrush(Qt::NoBrush);
                }
                // Inset by half a pixel so the 1 px outline falls on whole pixels.
                p.drawRoundedRect(br.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                if (running != k) { // the running one's ring is drawn live
                    const QFont f = buttonFont();
                    const QString& label = box.buttonTexts[k];
                    const qreal tw = QFontMetricsF(f).horizontalAdvance(label);
                    // The icon and label are centred as a group: a 16 px icon, a 6 px gap, then
                    // the label.
                    const qreal sx = br.center().x() - (16 + 6 + tw) / 2;
                    AppIcons::paint(&p, QRectF(sx, br.center().y() - 8, 16, 16), btn.icon, fg);
                    drawLine(p, QRectF(sx + 22, br.top(), tw + 1, br.height()), label, f, fg);
                }
                p.restore();
            }
            break;
        case Type::OpenButton:
        case Type::SmallOpen: {
            p.save();
            // A disabled open button is drawn at 45% of the current opacity.
            if (!item.enabled)
                p.setOpacity(p.opacity() * 0.45);
            const bool filled = item.filled;
            const QColor fg = filled ? QColor(Qt::white) : item.color;
            // Only OpenButton gets a frame; SmallOpen is drawn as a bare icon and label.
            if (item.type == Type::OpenButton) {
                if (filled) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(item.color);
                } else {
                    p.setPen(QPen(AppColors::withOpacity(item.color, 0.5), 1));
                    p.setBrush(Qt::NoBrush);
                }
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            }
            const QFont f = openFont(item.type);
            const qreal tw = QFontMetricsF(f).horizontalAdvance(box.line);
            // SmallOpen starts at its box's left edge, since its box already fits the label;
            // OpenButton centres its 14 px icon, 6 px gap and label.
            const qreal sx = item.type == Type::SmallOpen ? r.left() : r.center().x() - (14 + 6 + tw) / 2;
            AppIcons::paint(&p, QRectF(sx, r.center().y() - 7, 14, 14), u"arrow-square-out"_s, fg);
            drawLine(p, QRectF(sx + 20, r.top(), tw + 1, r.height()), box.line, f, fg);
            p.restore();
            break;
        }
        case Type::Doc: {
            p.setPen(QPen(AppColors::withOpacity(item.color, dark ? 0.25 : 0.15), 1));
            p.setBrush(tint(item.color, dark));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            drawLine(p, QRectF(r.left() + 12, r.top(), 24, r.height()), item.doc.emoji, appFont(18), titleColor(dark));
            // Same reserve as in layoutFor: a linked document keeps 24 px more on the right for
            // its link icon.
            const qreal right = item.doc.url.isEmpty() ? r.right() - 12 : r.right() - 12 - 14 - 10;
            drawLine(p, QRectF(r.left() + 40, r.top(), right - r.left() - 40, r.height()), box.line, appFont(14, 700),
                titleColor(dark));
            if (!item.doc.url.isEmpty())
                AppIcons::paint(
                    &p, QRectF(r.right() - 26, r.center().y() - 7, 14, 14), u"arrow-square-out"_s, item.color);
            break;
        }
        }
    }
}

} // namespace tl
