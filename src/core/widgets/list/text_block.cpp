#include "src/core/widgets/list/text_block.h"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace tl::list {

namespace {
constexpr int kUnbounded = 1 << 20;
}

TextBlock::TextBlock(const QString& text, const QFont& font, qreal lineHeight, QList<Link> links)
    : text_(text)
    , font_(font)
    , lineHeight_(lineHeight)
    , links_(std::move(links))
{
    // QTextLayout breaks lines only at a line separator.
    QString laid = text_;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_.setText(laid);
    layout_.setFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
}

void TextBlock::layoutFor(int width) const
{
    if (width == width_)
        return;
    width_ = width;
    qreal y = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(std::max(1, width));
        const qreal natural = line.height();
        const qreal step = lineHeight_ > 0 ? lineHeight_ : natural;
        // Extra leading is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (step - natural) / 2));
        y += step;
    }
    layout_.endLayout();
    height_ = int(std::ceil(y));
}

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
    if (!links_.isEmpty() && formatsColor_ != linkColor) {
        formatsColor_ = linkColor;
        linkFormats_.clear();
        for (const Link& link : links_) {
            QTextLayout::FormatRange range;
            range.start = link.start;
            range.length = link.length;
            range.format.setForeground(linkColor);
            range.format.setFontUnderline(true);
            linkFormats_.append(range);
        }
    }
    painter.setPen(color);
    layout_.draw(&painter, topLeft, linkFormats_);
}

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
            return line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        }
    }
    return -1;
}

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

} // namespace tl::list
