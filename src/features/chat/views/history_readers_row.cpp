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
    return {int(std::ceil(s.width())) + kPadRight, int(std::ceil(s.height())) + 2 * kPadY};
}

int HistoryReadersRow::computeHeight(int) const
{
    return naturalSize().height();
}

int HistoryReadersRow::actionAt(QPoint point, int width) const
{
    const QSizeF s = avatars_.size();
    const QRectF cluster(width - kPadRight - s.width(), kPadY, s.width(), s.height());
    return cluster.contains(point) ? kSeenByAction : 0;
}

void HistoryReadersRow::paint(QPainter& p, const list::RowPaintContext& c) const
{
    const QSizeF s = avatars_.size();
    avatars_.paint(p, QPointF(c.width - kPadRight - s.width(), kPadY), c.theme, images_, c.devicePixelRatio);
}

} // namespace tl
