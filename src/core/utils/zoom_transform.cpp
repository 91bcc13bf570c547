/*
 * Zooms a view transform about a point within scale bounds and limits its pan. Both operations
 * measure scale through transformScale and snap to the identity near scale 1.
 */
#include "src/core/utils/zoom_transform.h"

#include <QtMath>

#include <cmath>

namespace tl {

qreal transformScale(const QTransform& m)
{
    return qMax(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

QTransform zoomedTransform(const QTransform& current, qreal factor, QPointF focal, qreal minScale, qreal maxScale)
{
    const qreal now = transformScale(current);
    const qreal target = qBound(minScale, factor * now, maxScale);
    // A change under 0.001, such as a zoom already held at maxScale, returns current unchanged.
    if (std::abs(target - now) < 0.001)
        return current;
    if (std::abs(target - 1) < 0.001)
        return {};
    const qreal step = target / now;
    // Row-vector convention: the current matrix first, then the zoom about the focal point.
    return current * QTransform::fromTranslate(-focal.x(), -focal.y()) * QTransform::fromScale(step, step)
        * QTransform::fromTranslate(focal.x(), focal.y());
}

QTransform clampedPan(const QTransform& m, QSizeF size)
{
    const qreal s = transformScale(m);
    if (std::abs(s - 1) < 0.001)
        return {};
    if (s < 1) {
        // Below 1 the pan is recomputed, not clamped: at s = 0.5 on an 800-pixel width, dx = 200
        // centres the picture.
        const qreal dx = size.width() * (1 - s) / 2;
        const qreal dy = size.height() * (1 - s) / 2;
        return QTransform(s, 0, 0, s, dx, dy);
    }
    // At s = 2 on an 800-pixel width, dx must stay in [-800, 0] so the view stays covered.
    const qreal minX = size.width() * (1 - s);
    const qreal minY = size.height() * (1 - s);
    return QTransform(s, 0, 0, s, qBound(minX, m.dx(), 0.0), qBound(minY, m.dy(), 0.0));
}

} // namespace tl
