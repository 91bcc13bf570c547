/*
 * Implements the cached two-step layout of a row and default hit tests that report nothing, so a
 * row overrides only the tests it supports.
 */
#include "src/core/widgets/list/list_row.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_source.h"

#include <QPainter>

namespace tl::list {

void paintRowState(QPainter& p, const RowPaintContext& c)
{
    const QRect whole(0, 0, c.width, c.height);
    if (c.selected)
        p.fillRect(whole, c.styles.list.selected);
    else if (c.pressed)
        p.fillRect(whole, c.styles.list.pressed);
    else if (c.hovered)
        p.fillRect(whole, c.styles.list.hover);
}

ListRow::~ListRow() = default;

QSize ListRow::naturalSize() const
{
    // Computed once, until invalidateLayout() clears the flag.
    if (!naturalValid_) {
        natural_ = computeNaturalSize();
        naturalValid_ = true;
    }
    return natural_;
}

int ListRow::heightForWidth(int width) const
{
    // Only the last width is remembered, so alternating between two widths recomputes every time.
    if (width != cachedWidth_) {
        cachedHeight_ = computeHeight(width);
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

void ListRow::invalidateLayout()
{
    naturalValid_ = false;
    // No real width equals -1, so the next heightForWidth() recomputes, and lastHeight() reports
    // -1 until then.
    cachedWidth_ = -1;
}

QString ListRow::linkAt(QPoint, int) const
{
    return {};
}

int ListRow::actionAt(QPoint, int) const
{
    return 0;
}

int ListRow::textPositionAt(QPoint, int) const
{
    return -1;
}

RowHit ListRow::hitTest(QPoint point, int width) const
{
    RowHit hit;
    hit.link = linkAt(point, width);
    hit.action = actionAt(point, width);
    hit.textPosition = textPositionAt(point, width);
    return hit;
}

int ListSource::lastHeightOf(int index) const
{
    // The row's last height, read without measuring.
    return rowAt(index).lastHeight();
}

} // namespace tl::list
