#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace tl {
struct AppTheme;
struct ListStyles;
} // namespace tl

namespace tl::list {

// What a row is given to paint itself: the painter is translated so that the row's top-left
// corner is (0, 0). Built once per paint event; nothing in it allocates.
struct RowPaintContext {
    const AppTheme& theme;
    const ListStyles& styles;
    int width = 0;
    int height = 0;
    QRect clip; // the part of the row to repaint, in row coordinates
    qreal devicePixelRatio = 1;
    bool selected = false;
    bool hovered = false;
    bool pressed = false;
    bool highlighted = false;
};

// Fills the whole row with the list's tint for its state: selected, else pressed, else hovered.
void paintRowState(QPainter& p, const RowPaintContext& c);

// What lies under a point of a row. `action` is the row's own closed set cast to int; 0 is none.
struct RowHit {
    QString link;
    int action = 0;
    int textPosition = -1;
    bool isEmpty() const { return link.isEmpty() && action == 0; }
};

// One row of a painted list. Its layout is computed in two passes, as the list needs them: a
// width-independent natural size once, then the height for a width on demand, cached for the
// last width asked. A row that changes its content calls invalidateLayout() and its owner tells
// the list (ListView::rowsChanged).
class ListRow {
public:
    virtual ~ListRow();

    QSize naturalSize() const;
    int heightForWidth(int width) const;
    // The height last computed, whatever the width: the list's estimate before it measures.
    int lastHeight() const { return cachedWidth_ >= 0 ? cachedHeight_ : -1; }
    void invalidateLayout();

    virtual void paint(QPainter& painter, const RowPaintContext& context) const = 0;
    // The part of the row (row coordinates) that paint() covers with opaque colour in this state:
    // the list paints no background under it. Empty by default.
    virtual QRect opaqueRect(const RowPaintContext&) const { return {}; }

    // Hit tests at a point in row coordinates, for the row laid out at `width`; independent of
    // painting. hitTest() gathers the three.
    virtual QString linkAt(QPoint point, int width) const;
    virtual int actionAt(QPoint point, int width) const;
    virtual int textPositionAt(QPoint point, int width) const;
    RowHit hitTest(QPoint point, int width) const;

protected:
    virtual QSize computeNaturalSize() const = 0;
    virtual int computeHeight(int width) const = 0;

private:
    mutable QSize natural_;
    mutable bool naturalValid_ = false;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

} // namespace tl::list
