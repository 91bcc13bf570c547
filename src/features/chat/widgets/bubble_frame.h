#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QImage;
class QPainter;
class QPainterPath;
class QPoint;
class QPointF;

namespace tl::bubble {

// Corner radii of a box, clockwise from the top-left.
struct Corners {
    qreal topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static Corners all(qreal r) { return {r, r, r, r}; }
    bool operator==(const Corners&) const = default;
};

// A rounded box in up to three layers: a shadow (the box's shape one pixel lower) under a fill,
// and a 1-px border inside the edge (the fill then stops inside the border). An invalid colour
// leaves its layer out.
struct FrameLook {
    Corners corners;
    QColor fill, border, shadow;
    // When positive, the shadow is QPainterPath::addRoundedRect's shape of this radius instead,
    // whose corners turn elliptic where the radius passes half a side.
    qreal shadowRadius = 0;
};

QPainterPath roundedPath(const QRectF& r, const Corners& c);

// Paints the box as the painter would fill its paths, but from a small picture of its corners
// and one stretch of its sides, kept per look, pixel ratio and sub-pixel position in a bounded
// process-wide cache: antialiased fills of tall or wide rounded paths go through the raster
// engine's threaded spans, which cost far more than copying those pixels. Boxes it cannot copy
// exactly (a rotated or scaled painter, an opacity, a box too small to stretch) are filled.
void paintFrame(QPainter& p, const QRectF& box, const FrameLook& look);

// Draws a picture made at the painter's pixel ratio with its top-left corner at `at`, pixel for
// pixel and in bands of rows (a tall picture copied at once goes to the thread pool too).
void drawPicture(QPainter& p, QPointF at, const QImage& image);

// Where a point falls in device pixels, when the painter only moves and scales.
std::optional<QPointF> devicePoint(const QPainter& p, QPointF at);
// Copies a picture's pixels to a device pixel, in bands of rows; an opaque picture replaces
// what lies under it without blending. Only for a painter devicePoint accepts.
void drawPixels(QPainter& p, QPoint pixel, const QImage& image, bool opaque = false);

} // namespace tl::bubble
