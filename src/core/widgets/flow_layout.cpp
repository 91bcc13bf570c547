/*
 * Places items left to right and starts a new line when the next would pass the right edge,
 * centring each item vertically in its line. place does the work both for real geometry and, with
 * measureOnly, for heightForWidth; sizeHint instead assumes all items on one line. The layout owns
 * its items and deletes them when destroyed.
 */
#include "src/core/widgets/flow_layout.h"

#include <QWidget>

namespace tl {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , hSpacing_(hSpacing)
    , vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt removes each item from items_, so the loop ends once the list is empty.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the largest single item's minimum, since an item may end up alone on a line.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    bool first = true;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (first ? 0 : hSpacing_);
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, false);
}

int FlowLayout::place(const QRect& rect, bool measureOnly) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // Items of one line share its height and are centred in it.
    QList<std::pair<QLayoutItem*, QRect>> line;
    const auto flush = [&] {
        if (!measureOnly)
            for (auto& [item, r] : line)
                item->setGeometry(QRect(QPoint(r.x(), r.y() + (lineHeight - r.height()) / 2), r.size()));
        line.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is clamped to the area's width, but never below its own
        // minimum.
        QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        size = size.expandedTo(item->minimumSize());
        // A line breaks only when it already holds an item, so an oversized item still gets a
        // line. With a 100 px area, 8 px spacing and items 60 and 50 wide, the second starts at x
        // = 68, 118 passes 100, and it moves down.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += lineHeight + vSpacing_;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), size)});
        x += size.width() + hSpacing_;
        lineHeight = std::max(lineHeight, size.height());
    }
    flush();
    const QMargins m = contentsMargins();
    // y already includes the top margin through area.y(), so adding the last line and the bottom
    // margin gives the full height.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace tl
