/*
 * A list row that draws one centred text inside a rounded pill. The text is measured once in the
 * constructor, and the row's height is always that measurement plus padding and margins, whatever
 * the width.
 */
#include "src/features/chat/views/history_header_row.h"

#include <QFontMetrics>
#include <QPainter>

namespace tl {

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 3;
constexpr int kMarginY = 8;
} // namespace

HistoryHeaderRow::HistoryHeaderRow(QString text, QFont font)
    : text_(std::move(text))
    , font_(std::move(font))
{
    const QFontMetrics metrics(font_);
    textWidth_ = metrics.horizontalAdvance(text_);
    textHeight_ = metrics.height();
}

QSize HistoryHeaderRow::computeNaturalSize() const
{
    // With a 16-pixel font height, the row is 16 + 2 × (3 + 8) = 38 pixels tall. The pill itself
    // is 22 pixels tall, with 8 pixels above and below.
    return {textWidth_ + 2 * kPadX, textHeight_ + 2 * (kPadY + kMarginY)};
}

int HistoryHeaderRow::computeHeight(int) const
{
    return naturalSize().height();
}

void HistoryHeaderRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    // The pill is centred in the given width. If the width is narrower than the pill, the pill's
    // left edge goes negative.
    const QRectF pill((c.width - textWidth_) / 2.0 - kPadX, kMarginY, textWidth_ + 2 * kPadX, textHeight_ + 2 * kPadY);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 0x55));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(font_);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text_);
}

} // namespace tl
