#pragma once

// Zoom and pan of a picture as one QTransform in widget coordinates, shared by the picture
// viewers: the media window's and the full view of a pending comment picture.

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace tl {

// The largest scale factor of `m` on either axis.
qreal transformScale(const QTransform& m);

// `current` zoomed by `factor` about `focal`, its scale kept within [minScale, maxScale]; a zoom
// that lands on 1 gives the identity (no leftover pan).
QTransform zoomedTransform(const QTransform& current, qreal factor, QPointF focal, qreal minScale, qreal maxScale);

// `m` with its pan limited for a view of `size`: above scale 1 the zoomed view keeps covering the
// whole area; at 1 or below the picture stays centred.
QTransform clampedPan(const QTransform& m, QSizeF size);

} // namespace tl
