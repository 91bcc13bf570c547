#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tl {

// Paints a soft drop shadow under a rounded rectangle, as raised surfaces (dialogs, toasts,
// menus) cast it. `elevation` in logical pixels sets the blur and the downward offset. The
// blurred image is cached by size, so repainting a surface that did not resize costs one blit.
void paintSoftShadow(QPainter* painter, const QRectF& rect, qreal radius, qreal elevation, const QColor& color);

}  // namespace tl
