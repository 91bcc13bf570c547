#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tl {

// Paints a soft drop shadow under a rounded rectangle, as raised surfaces (dialogs, toasts,
// menus) cast it. `elevation` in logical pixels sets the blur and the downward offset. The
// blurred image is cached by size, so repainting a surface that did not resize costs one blit.
// The pixel ratio of what a painter finally draws on (an image a widget is rendered into, or the
// screen), for caching pictures at their device size.
qreal paintDevicePixelRatio(const QPainter* painter);

void paintSoftShadow(QPainter* painter, const QRectF& rect, qreal radius, qreal elevation, const QColor& color);

} // namespace tl
