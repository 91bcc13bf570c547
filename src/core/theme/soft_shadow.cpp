/*
 * Draws drop shadows by rendering the rounded shape into a small black mask, blurring its alpha,
 * scaling it up and tinting it. The finished image goes into a process-wide cache keyed by
 * everything that changes its pixels, so a cache hit costs one drawImage. paintDevicePixelRatio
 * supplies the scale, which makes the cached image match the target's physical pixels.
 */
#include "src/core/theme/soft_shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

namespace tl {

namespace {

// Three box blurs approximate a Gaussian; done on the alpha channel only.
void boxBlurAlpha(QImage& img, int r)
{
    // With r = 0 the window is a single pixel and averaging changes nothing, so radii below 1
    // leave the image untouched.
    if (r < 1)
        return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(qMax(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            // Sliding window of 2r + 1 pixels with clamped edges. The sum starts over -r..r,
            // reading the edge pixel for indices out of range. Each step adds the pixel entering
            // on the right and drops the one leaving on the left, so a row costs O(w) for any r.
            int sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += line[qBound(0, x, w - 1)];
            for (int x = 0; x < w; ++x) {
                // Black with the averaged alpha is valid premultiplied ARGB, which the SourceIn
                // tint later relies on.
                row[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[qMin(x + r + 1, w - 1)] - line[qMax(x - r, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]);
            int sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += line[qBound(0, y, h - 1)];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[qMin(y + r + 1, h - 1)] - line[qMax(y - r, 0)];
            }
        }
    }
}

} // namespace

qreal paintDevicePixelRatio(const QPainter* painter)
{
    // Prefers the paint engine's device, which is the final target when painting is redirected. It
    // falls back to the painter's own device, and to 1.0 when there is neither.
    const QPaintDevice* device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : painter->device();
    if (!device)
        device = painter->device();
    return device ? device->devicePixelRatioF() : 1.0;
}

void paintSoftShadow(QPainter* painter, const QRectF& rect, qreal radius, qreal elevation, const QColor& color)
{
    if (elevation <= 0 || rect.isEmpty() || color.alpha() == 0)
        return;
    // Cost is counted in bytes, so up to 16 MiB of shadow images are kept. QCache owns what it
    // holds and deletes the images it evicts.
    static QCache<QString, QImage> cache(16 * 1024 * 1024);
    const qreal dpr = paintDevicePixelRatio(painter);
    // Example: elevation 8 gives blur 12 and pad 24, so a 200×100 rect needs a 248×148 image. The
    // mask is then 62×37, and the box radius is qRound(12 × 0.25 / 1.7) = 2.
    const qreal blur = elevation * 1.5;
    const int pad = qCeil(blur * 2);
    const QSize logical(qCeil(rect.width()) + 2 * pad, qCeil(rect.height()) + 2 * pad);
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(logical.width())
                            .arg(logical.height())
                            .arg(radius)
                            .arg(elevation)
                            .arg(color.rgba())
                            .arg(dpr);
    QImage* img = cache.object(key);
    if (!img) {
        // Blur at a quarter of the resolution: a shadow has no detail and the blur is linear.
        const qreal k = 0.25;
        QImage small(qMax(1, qCeil(logical.width() * k)), qMax(1, qCeil(logical.height() * k)),
            QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        {
            QPainter p(&small);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.scale(k, k);
            p.drawRoundedRect(QRectF(pad, pad, rect.width(), rect.height()), radius, radius);
        }
        boxBlurAlpha(small, qMax(1, qRound(blur * k / 1.7)));
        QImage big = small.scaled(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr), Qt::IgnoreAspectRatio,
            Qt::SmoothTransformation);
        {
            QPainter p(&big);
            // SourceIn keeps each pixel's blurred alpha and replaces its colour, which tints the
            // black mask without redoing the blur.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(big.rect(), color);
        }
        big.setDevicePixelRatio(dpr);
        img = new QImage(big);
        cache.insert(key, img, int(qMin<qint64>(big.sizeInBytes(), INT_MAX)));
    }
    // The image reaches pad beyond the rect on every side and is moved down by half the elevation,
    // so the shadow shows mostly below the surface.
    const QPointF at(rect.left() - pad, rect.top() - pad + elevation * 0.5);
    painter->drawImage(QRectF(at, QSizeF(logical)), *img);
}

} // namespace tl
