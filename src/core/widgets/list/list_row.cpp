#include "src/core/widgets/list/list_row.h"
#include "src/core/widgets/list/list_source.h"

namespace tl::list {

ListRow::~ListRow() = default;

QSize ListRow::naturalSize() const
{
    if (!naturalValid_) {
        natural_ = computeNaturalSize();
        naturalValid_ = true;
    }
    return natural_;
}

int ListRow::heightForWidth(int width) const
{
    if (width != cachedWidth_) {
        cachedHeight_ = computeHeight(width);
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

void ListRow::invalidateLayout()
{
    naturalValid_ = false;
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
    return rowAt(index).lastHeight();
}

} // namespace tl::list
