/*
 * Lays out text for painted list rows with QTextLayout, putting one placeholder character in place
 * of each emoji span so the app's emoji images can be drawn there. The constructor builds the
 * laid-out text and toOriginal_, which maps each laid-out position back to the original text, and
 * turns link ranges into laid-out spans. layoutFor lays out again only when the width changes. It
 * then cuts every line into glyph runs at link boundaries and records underlines and emoji boxes.
 * Drawing, hit tests and selection all call it first and then read those caches, while emoji
 * pixmaps are rebuilt only when the painter's pixel ratio changes.
 */
#include "src/core/widgets/list/text_block.h"

#include "src/core/widgets/emoji.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tl::list {

namespace {
// Width used only to measure lines without wrapping; layoutFor skips shaping, underlines and emoji
// boxes at this width.
constexpr int kUnbounded = 1 << 20;
// An em space takes exactly the room of an emoji of the font's size and breaks like a character.
constexpr QChar kPlaceholder(0x2003);

// Takes the ratio from the paint engine's device when there is an engine, else from the painter's
// device, and falls back to 1 when there is neither.
qreal painterDpr(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}
} // namespace

TextBlock::TextBlock(const QString& text, const QFont& font, qreal lineHeight, QList<Link> links)
    : text_(text)
    , font_(font)
    , lineHeight_(lineHeight)
    , links_(std::move(links))
{
    // appFont sizes fonts in points at 0.75 pt per logical pixel.
    fontPx_ = font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF() / 0.75;
    // Builds the laid-out text with one entry in toOriginal_ per laid-out character. Example: "hi"
    // followed by a two-unit emoji gives three laid-out characters and toOriginal_ = [0, 1, 2, 4].
    QString display;
    display.reserve(text_.size());
    toOriginal_.reserve(size_t(text_.size()) + 1);
    int original = 0;
    for (const EmojiSpan& span : emojiAwareSpans(text_, fontPx_)) {
        if (span.isGlyph) {
            // The emoji's box stays empty until layoutFor places it on a line.
            emoji_.push_back({int(display.size()), span.text, {}});
            toOriginal_.push_back(original);
            display += kPlaceholder;
        } else {
            // Plain spans map one to one, and replacing '\n' keeps the length, so the map stays
            // aligned.
            for (int k = 0; k < span.text.size(); ++k)
                toOriginal_.push_back(original + k);
            // QTextLayout breaks lines only at a line separator.
            QString part = span.text;
            part.replace(QLatin1Char('\n'), QChar::LineSeparator);
            display += part;
        }
        original += int(span.text.size());
    }
    // The extra entry maps the laid-out end to the original end, so a position after the last
    // character still resolves.
    toOriginal_.push_back(original);
    for (const Link& link : links_) {
        // toOriginal_ is ascending, so lower_bound finds the first laid-out position at or after
        // each link bound. With [0, 1, 2, 4], a link at 2 of length 2 becomes [2, 3), which covers
        // just the placeholder.
        const auto first = std::lower_bound(toOriginal_.begin(), toOriginal_.end(), link.start);
        const auto last = std::lower_bound(toOriginal_.begin(), toOriginal_.end(), link.start + link.length);
        linkSpans_.emplace_back(int(first - toOriginal_.begin()), int(last - toOriginal_.begin()));
    }
    layout_.setText(display);
    layout_.setFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
}

// Linear scan that reports the end of the first span containing the position.
bool TextBlock::inLink(int displayPos, int* end) const
{
    for (const auto& [from, to] : linkSpans_) {
        if (displayPos >= from && displayPos < to) {
            *end = to;
            return true;
        }
    }
    return false;
}

// The cache is keyed on the width alone, because text, font and line height do not change after
// construction.
void TextBlock::layoutFor(int width) const
{
    if (width == width_)
        return;
    width_ = width;
    runs_.clear();
    underlines_.clear();
    qreal y = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(std::max(1, width));
        const qreal natural = line.height();
        // Example: a natural height of 17 with lineHeight_ 21 puts the glyphs 2 px down in a 21 px
        // slot, and the next line starts 21 lower.
        const qreal step = lineHeight_ > 0 ? lineHeight_ : natural;
        // Extra leading is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (step - natural) / 2));
        y += step;
    }
    layout_.endLayout();
    height_ = int(std::ceil(y));
    if (width == kUnbounded)
        return; // measured for the natural width only: nothing is painted at this width

    // Shape once per width: painting then draws the glyphs as they are.
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const int lineEnd = line.textStart() + line.textLength();
        int at = line.textStart();
        // Cuts the line into single-colour segments. Inside a link a segment ends at the earlier
        // of the line end and the link end; outside, it ends at the nearest link start after `at`.
        // Example: line [0, 20) with link [5, 9) gives [0, 5), [5, 9) and [9, 20).
        while (at < lineEnd) {
            int linkEnd = 0;
            const bool link = inLink(at, &linkEnd);
            int next = lineEnd;
            if (link) {
                next = std::min(lineEnd, linkEnd);
            } else {
                for (const auto& span : linkSpans_) {
                    if (span.first > at && span.first < next)
                        next = span.first;
                }
            }
            for (const QGlyphRun& run : line.glyphRuns(at, next - at))
                runs_.push_back({run, link});
            if (link) {
                // The underline sits 1.5 px below the baseline and spans the segment's x range.
                const qreal base = line.y() + line.ascent() + 1.5;
                underlines_.emplace_back(line.cursorToX(at), base, line.cursorToX(next), base);
            }
            at = next;
        }
        // Each emoji box is a square of the font's pixel size at the placeholder's x, centred
        // vertically in its line.
        for (Emoji& e : emoji_) {
            if (e.pos >= line.textStart() && e.pos < lineEnd)
                e.box = QRectF(line.cursorToX(e.pos), line.y() + (line.height() - fontPx_) / 2, fontPx_, fontPx_);
        }
    }
}

// Measuring leaves width_ at kUnbounded, so the next call at a real width lays out again.
int TextBlock::naturalWidth() const
{
    if (naturalWidth_ < 0) {
        layoutFor(kUnbounded);
        qreal widest = 0;
        for (int i = 0; i < layout_.lineCount(); ++i)
            widest = std::max(widest, layout_.lineAt(i).naturalTextWidth());
        naturalWidth_ = int(std::ceil(widest));
    }
    return naturalWidth_;
}

int TextBlock::heightForWidth(int width) const
{
    if (text_.isEmpty())
        return 0;
    layoutFor(width);
    return height_;
}

int TextBlock::lineCount(int width) const
{
    layoutFor(width);
    return layout_.lineCount();
}

void TextBlock::draw(QPainter& painter, QPointF topLeft, int width, const QColor& color, const QColor& linkColor) const
{
    if (text_.isEmpty())
        return;
    layoutFor(width);
    for (const Run& run : runs_) {
        painter.setPen(run.link ? linkColor : color);
        painter.drawGlyphRun(topLeft, run.glyphs);
    }
    if (!underlines_.empty()) {
        painter.setPen(QPen(linkColor, 1));
        for (const QLineF& line : underlines_)
            painter.drawLine(line.translated(topLeft));
    }
    if (emoji_.empty())
        return;
    // pixmaps_[k] belongs to emoji_[k]; the whole set is rebuilt when the ratio changes, and null
    // pixmaps are skipped.
    const qreal dpr = painterDpr(painter);
    if (dpr != pixmapsDpr_) {
        pixmaps_.clear();
        for (const Emoji& e : emoji_)
            pixmaps_.push_back(emojiPixmap(e.text, fontPx_, dpr));
        pixmapsDpr_ = dpr;
    }
    for (size_t k = 0; k < emoji_.size(); ++k) {
        if (!pixmaps_[k].isNull())
            painter.drawPixmap(emoji_[k].box.translated(topLeft), pixmaps_[k], QRectF(pixmaps_[k].rect()));
    }
}

// Only a line's natural text rect counts, so points past the end of a line or in the leading
// between lines give -1.
int TextBlock::positionAt(QPointF point, int width) const
{
    if (text_.isEmpty())
        return -1;
    layoutFor(width);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const QRectF r = line.naturalTextRect();
        if (point.y() >= r.top() && point.y() < r.bottom()) {
            if (point.x() < r.left() || point.x() > r.right())
                return -1;
            const int pos = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
            return toOriginal_[size_t(std::clamp(pos, 0, int(toOriginal_.size()) - 1))];
        }
    }
    return -1;
}

// Compares original positions with links_ directly, so an emoji inside a link resolves to that
// link.
QString TextBlock::linkAt(QPointF point, int width) const
{
    if (links_.isEmpty())
        return {};
    const int pos = positionAt(point, width);
    if (pos < 0)
        return {};
    for (const Link& link : links_) {
        if (pos >= link.start && pos < link.start + link.length)
            return link.url;
    }
    return {};
}

// The last line also catches every y below it, and the check inside returns the text length for
// those points.
int TextBlock::cursorAt(QPointF point, int width) const
{
    if (text_.isEmpty())
        return 0;
    layoutFor(width);
    const int lines = layout_.lineCount();
    if (lines == 0 || point.y() < layout_.lineAt(0).y())
        return 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout_.lineAt(i);
        if (point.y() < line.y() + line.height() || i == lines - 1) {
            if (point.y() >= line.y() + line.height())
                return int(text_.size());
            const int pos = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
            return toOriginal_[size_t(std::clamp(pos, 0, int(toOriginal_.size()) - 1))];
        }
    }
    return int(text_.size());
}

// The inverse of toOriginal_: an original position inside an emoji maps forward past its
// placeholder. With [0, 1, 2, 4], original 3 gives 3.
int TextBlock::displayPosition(int original) const
{
    return int(std::lower_bound(toOriginal_.begin(), toOriginal_.end(), original) - toOriginal_.begin());
}

void TextBlock::drawSelection(
    QPainter& painter, QPointF topLeft, int width, int start, int end, const QColor& color) const
{
    if (text_.isEmpty() || start >= end)
        return;
    layoutFor(width);
    const int from = displayPosition(start), to = displayPosition(end);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        const int lineStart = line.textStart(), lineEnd = lineStart + line.textLength();
        const int a = std::max(from, lineStart), b = std::min(to, lineEnd);
        if (a >= b)
            continue;
        // The min and abs keep the rectangle valid when x2 lies left of x1, as on right-to-left
        // lines.
        const qreal x1 = line.cursorToX(a), x2 = line.cursorToX(b);
        painter.fillRect(
            QRectF(topLeft.x() + std::min(x1, x2), topLeft.y() + line.y(), std::abs(x2 - x1), line.height()), color);
    }
}

} // namespace tl::list
