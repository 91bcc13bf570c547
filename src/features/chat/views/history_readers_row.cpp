/*
 * Draws the faces of the members who have read up to a message, pinned to the row's right edge.
 * The faces' box is derived from the avatar set's size and the current width by cluster(), and
 * actionAt, tipAt and paint each call it, so clicks, tooltips and painting all use the same box.
 */
#include "src/features/chat/views/history_readers_row.h"

#include <QPainter>

#include <cmath>

namespace tl {

namespace {
constexpr int kMaxFaces = 4;
constexpr qreal kRadius = 7;
constexpr int kPadRight = 16;
constexpr int kPadY = 2;
} // namespace

HistoryReadersRow::HistoryReadersRow(QList<SeenReader> readers, ImageLoader* images)
    : avatars_(std::move(readers), kMaxFaces, kRadius)
    , images_(images)
{
}

QSize HistoryReadersRow::computeNaturalSize() const
{
    const QSizeF s = avatars_.size();
    // Rounded up so fractional faces are not clipped: a 37.2 by 14 cluster gives a 54 by 18 row.
    return {int(std::ceil(s.width())) + kPadRight, int(std::ceil(s.height())) + 2 * kPadY};
}

int HistoryReadersRow::computeHeight(int) const
{
    // The width plays no part: the row's height is its natural one.
    return naturalSize().height();
}

QRectF HistoryReadersRow::cluster(int width) const
{
    const QSizeF s = avatars_.size();
    // The faces end 16 px before the right edge and start 2 px below the top.
    return {width - kPadRight - s.width(), kPadY, s.width(), s.height()};
}

int HistoryReadersRow::actionAt(QPoint point, int width) const
{
    return cluster(width).contains(point) ? kSeenByAction : 0;
}

std::optional<RowTip> HistoryReadersRow::tipAt(QPoint point, int width) const
{
    const QRectF box = cluster(width);
    if (!box.contains(point))
        return std::nullopt;
    // The tooltip is looked up relative to the faces' box; it appears after a 300 ms rest.
    return RowTip {avatars_.tooltipAt(point - box.topLeft()), box, 300, true};
}

void HistoryReadersRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    avatars_.paint(p, cluster(c.width).topLeft(), c.theme, images_, c.devicePixelRatio);
}

} // namespace tl
