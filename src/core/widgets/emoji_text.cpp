/*
 * Draws text whose known emoji appear as images among ordinary shaped text. EmojiTextLayout swaps
 * each known emoji for one em-space placeholder, lets QTextLayout wrap and elide the result,
 * caches the shaped runs per width, and at draw time paints the text and then each image over its
 * placeholder. EmojiText owns one layout, rebuilds it when text or style change and answers Qt's
 * size queries through it; EmojiGlyph shows one emoji alone.
 */
#include "src/core/widgets/emoji_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "src/core/theme/soft_shadow.h"
#include "src/core/widgets/emoji.h"

namespace tl {

namespace {

// An em space is exactly one em wide, so in the text's own font it takes the room of a glyph of
// the font's size and lets the line breaker and the ellipsis treat the emoji as one character.
constexpr QChar kPlaceholder(0x2003);

} // namespace

EmojiGlyph::EmojiGlyph(const QString& emoji, qreal size, QWidget* parent)
    : QWidget(parent)
    , emoji_(emoji)
    , size_(size)
{
    // The size is fixed to the rounded-up square: 20.5 gives 21 × 21.
    setFixedSize(sizeHint());
    setAccessibleName(emoji);
}

bool EmojiGlyph::hasImage() const
{
    // Renders at ratio 1 to test for an image; a found image stays in emojiPixmap's cache.
    return !emojiPixmap(emoji_, size_, 1.0).isNull();
}

QSize EmojiGlyph::sizeHint() const
{
    return {qCeil(size_), qCeil(size_)};
}

void EmojiGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap pm = emojiPixmap(emoji_, size_, paintDevicePixelRatio(&p));
    const QRectF box(0, 0, size_, size_);
    if (!pm.isNull()) {
        p.drawPixmap(box, pm, QRectF(pm.rect()));
        return;
    }
    QFont f = appFont(size_);
    f.setPixelSize(qMax(1, qRound(size_)));
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(box, Qt::AlignCenter, emoji_);
}

EmojiTextLayout::EmojiTextLayout(const QString& text, const QFont& font, qreal fontPx, int maxLines)
    : text_(text)
    , font_(font)
    , fontPx_(fontPx)
    , maxLines_(maxLines)
{
    build();
}

EmojiTextLayout::~EmojiTextLayout() = default;

void EmojiTextLayout::build()
{
    display_.clear();
    glyphs_.clear();
    for (const EmojiSpan& span : emojiAwareSpans(text_, fontPx_)) {
        if (span.isGlyph) {
            // pos is the placeholder's index in display_, the string QTextLayout sees; draw turns
            // it into an x position.
            glyphs_.append({int(display_.size()), span.text});
            display_ += kPlaceholder;
        } else {
            display_ += span.text;
        }
    }
    // Line breaks in a one-block preview read as spaces.
    if (maxLines_ == 1)
        display_.replace(u'\n', u' ');
}

qreal EmojiTextLayout::naturalWidth() const
{
    return QFontMetricsF(font_).horizontalAdvance(display_);
}

QSizeF EmojiTextLayout::layout(qreal width)
{
    // The same width with a layout present returns the cached size without reshaping.
    if (qFuzzyCompare(width, width_) && layout_)
        return size_;
    width_ = width;
    elided_ = false;
    lastLine_.reset();
    lastLineStart_ = -1;
    layout_ = std::make_unique<QTextLayout>(display_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    const QFontMetricsF fm(font_);
    // Every line gets the same height, at least 1.25 times the font size: 16 px text with a 19 px
    // font height gets 20 px lines.
    const qreal lineHeight = qMax(fm.height(), fontPx_ * 1.25);
    qreal y = 0;
    visibleLines_ = 0;
    layout_->beginLayout();
    while (true) {
        QTextLine line = layout_->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Only the last allowed line with text left after it is elided; text ending exactly on
        // that line is not. maxLines 0 means no limit.
        if (maxLines_ > 0 && visibleLines_ == maxLines_ - 1 && line.textStart() + line.textLength() < display_.size()) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            lastLineStart_ = line.textStart();
            line.setPosition(QPointF(0, y));
            ++visibleLines_;
            y += lineHeight;
            elided_ = true;
            break;
        }
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        ++visibleLines_;
    }
    layout_->endLayout();
    if (elided_) {
        const QString rest = display_.mid(lastLineStart_);
        // The rest of the text from the last line's start is cut to one line with an ellipsis and
        // laid out alone without wrapping, in the last line's slot.
        QString cut = fm.elidedText(rest, Qt::ElideRight, width);
        lastLine_ = std::make_unique<QTextLayout>(cut, font_);
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::NoWrap);
        lastLine_->setTextOption(noWrap);
        lastLine_->beginLayout();
        QTextLine l = lastLine_->createLine();
        l.setLineWidth(width);
        l.setPosition(QPointF(0, (visibleLines_ - 1) * lineHeight + (lineHeight - l.height()) / 2));
        lastLine_->endLayout();
    }
    qreal w = 0;
    for (int i = 0; i < layout_->lineCount() && i < visibleLines_; ++i) {
        if (elided_ && i == visibleLines_ - 1)
            break;
        w = qMax(w, layout_->lineAt(i).naturalTextWidth());
    }
    if (lastLine_)
        w = qMax(w, lastLine_->lineAt(0).naturalTextWidth());
    // The reported width is the widest visible line, the elided one measured from its own layout,
    // never more than the width asked for.
    size_ = QSizeF(qMin(w, width), visibleLines_ * lineHeight);
    // Painting draws the shaped glyphs directly: lists repaint many rows per frame.
    runs_.clear();
    const int full = elided_ ? visibleLines_ - 1 : visibleLines_;
    for (int i = 0; i < full && i < layout_->lineCount(); ++i)
        runs_ += layout_->lineAt(i).glyphRuns();
    if (lastLine_)
        runs_ += lastLine_->lineAt(0).glyphRuns();
    return size_;
}

int EmojiTextLayout::lineCount() const
{
    return visibleLines_;
}

void EmojiTextLayout::draw(QPainter* painter, const QPointF& topLeft, const QColor& color) const
{
    if (!layout_)
        return;
    painter->save();
    painter->setPen(color);
    const qreal dpr = paintDevicePixelRatio(painter);
    const int full = elided_ ? visibleLines_ - 1 : visibleLines_;
    for (const QGlyphRun& run : runs_)
        painter->drawGlyphRun(topLeft, run);
    // Images are fetched again only when the pixel ratio changes or the count no longer matches
    // the glyphs; the members are mutable so draw stays const.
    if (pixmapsDpr_ != dpr || glyphPixmaps_.size() != glyphs_.size()) {
        glyphPixmaps_.clear();
        for (const Glyph& g : glyphs_)
            glyphPixmaps_.append(emojiPixmap(g.emoji, fontPx_, dpr));
        pixmapsDpr_ = dpr;
    }
    auto drawGlyphs = [&](const QTextLine& line, int offset, int length, int shift) {
        for (int k = 0; k < glyphs_.size(); ++k) {
            const Glyph& g = glyphs_.at(k);
            // shift turns a display_ index into an index of the layout being drawn: 0 for full
            // lines, lastLineStart_ for the elided line, whose text starts there.
            const int at = g.pos - shift;
            if (g.pos < offset || g.pos >= offset + length)
                continue;
            const qreal x = line.cursorToX(at);
            const QPixmap& pm = glyphPixmaps_.at(k);
            // Each image is a square of the font's pixel size, at the x where its placeholder
            // starts, centred on the line's height.
            const QRectF box(topLeft.x() + x, topLeft.y() + line.y() + (line.height() - fontPx_) / 2, fontPx_, fontPx_);
            if (!pm.isNull())
                painter->drawPixmap(box, pm, QRectF(pm.rect()));
        }
    };
    for (int i = 0; i < full && i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        drawGlyphs(line, line.textStart(), line.textLength(), 0);
    }
    if (lastLine_) {
        const QTextLine line = lastLine_->lineAt(0);
        // The elided text keeps a prefix of the rest; the ellipsis itself is never a placeholder.
        const int kept = lastLine_->text().size() - 1;
        drawGlyphs(line, lastLineStart_, kept, lastLineStart_);
    }
    painter->restore();
}

EmojiText::EmojiText(const QString& text, std::optional<TextStyle> style, int maxLines, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , style_(std::move(style))
    , maxLines_(maxLines)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
}

void EmojiText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    rebuild();
}

void EmojiText::setStyle(std::optional<TextStyle> style)
{
    style_ = std::move(style);
    rebuild();
}

TextStyle EmojiText::resolved() const
{
    // The surrounding default text style (the theme's body text) merged with the given one.
    if (style_)
        return *style_;
    return AppTheme::of(this).text.bodyMedium;
}

void EmojiText::rebuild()
{
    const TextStyle s = resolved();
    // A new layout drops every cached width and pixmap; updateGeometry makes the parent layout ask
    // for sizes again.
    layout_ = std::make_unique<EmojiTextLayout>(text_, s.font(), s.size, maxLines_);
    updateGeometry();
    update();
}

bool EmojiText::isElided() const
{
    // Elision depends on width, so the layout is run at the current width, at least 1, before
    // answering.
    layout_->layout(qMax(1, width()));
    return layout_->isElided();
}

QSize EmojiText::sizeHint() const
{
    // The preferred width is the one-line width plus 1, capped at 640; the height is what wrapping
    // at that width takes.
    const qreal w = qMin<qreal>(layout_->naturalWidth() + 1, 640);
    return {qCeil(w), heightForWidth(qCeil(w))};
}

QSize EmojiText::minimumSizeHint() const
{
    return {0, heightForWidth(qMax(1, width()))};
}

int EmojiText::heightForWidth(int width) const
{
    return qCeil(layout_->layout(qMax(1, width)).height());
}

void EmojiText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    layout_->layout(width());
    const TextStyle s = resolved();
    layout_->draw(&p, QPointF(0, 0), s.color.isValid() ? s.color : palette().color(QPalette::WindowText));
}

void EmojiText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only a widget without its own style follows the theme, so only then does a palette change
    // call for a rebuild.
    if (event->type() == QEvent::PaletteChange && !style_)
        rebuild();
}

} // namespace tl
