#include "src/features/chat/widgets/bubble_frame.h"

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <cmath>

namespace tl::bubble {

namespace {

// Rows per copy: the raster engine hands an operation over more rows to its thread pool.
constexpr int kBandRows = 32;
// The stretch of straight middle kept in the picture, in device pixels.
constexpr int kMiddleColumns = 192;
constexpr int kMiddleRows = kBandRows;
// Positions are taken in 1/64 of a device pixel, which keeps one picture per visible position.
constexpr qreal kSubPixel = 64;

// A 1-px border as a filled ring: stroking an antialiased rounded outline costs twenty times
// more than filling one.
void fillRing(QPainter& p, const QPainterPath& outer, const QPainterPath& inner, const QColor& color)
{
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, color);
}

Corners inset(const Corners& c)
{
    const auto less = [](qreal r) { return std::max<qreal>(0, r - 1); };
    return {less(c.topLeft), less(c.topRight), less(c.bottomRight), less(c.bottomLeft)};
}

void fillFrame(QPainter& p, const QRectF& box, const FrameLook& look)
{
    const QPainterPath outer = roundedPath(box, look.corners);
    QPainterPath inner;
    if (look.border.isValid())
        inner = roundedPath(box.adjusted(1, 1, -1, -1), inset(look.corners));
    if (look.shadow.isValid() && look.shadowRadius > 0) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1), look.shadowRadius, look.shadowRadius);
        p.fillPath(shadow, look.shadow);
    } else if (look.shadow.isValid()) {
        p.fillPath(outer.translated(0, 1), look.shadow);
    }
    if (look.fill.isValid())
        p.fillPath(look.border.isValid() ? inner : outer, look.fill);
    if (look.border.isValid())
        fillRing(p, outer, inner, look.border);
}

// What a picture of a frame depends on; every length in 1/64 device pixel.
struct PatchKey {
    Corners corners;
    QRgb fill = 0, border = 0, shadow = 0;
    qreal shadowRadius = 0;
    int scale = 0, left = 0, right = 0, top = 0, bottom = 0, width = 0, height = 0;
    bool operator==(const PatchKey&) const = default;
};
size_t qHash(const PatchKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.corners.topLeft, k.corners.topRight, k.corners.bottomRight, k.corners.bottomLeft, k.fill,
        k.border, k.shadow, k.scale, k.left, k.right, k.top, k.bottom, k.width, k.height);
}

QCache<PatchKey, QImage>& patches()
{
    static QCache<PatchKey, QImage> cache(8 * 1024); // cost in KiB
    return cache;
}

QRgb rgbaOf(const QColor& c)
{
    return c.isValid() ? c.rgba() : 0;
}

// Whether the painter can be set to draw in whole device pixels.
bool inDevicePixels(const QPainter& p, const QTransform& device)
{
    return device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() == device.m11()
        && !p.viewTransformEnabled();
}

qreal onGrid(qreal v)
{
    return std::round(v * kSubPixel) / kSubPixel;
}

} // namespace

QPainterPath roundedPath(const QRectF& r, const Corners& c)
{
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.arcTo(
        QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0,
        -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

std::optional<QPointF> devicePoint(const QPainter& p, QPointF at)
{
    const QTransform device = p.deviceTransform();
    if (!inDevicePixels(p, device))
        return std::nullopt;
    return device.map(at);
}

void drawPixels(QPainter& p, QPoint pixel, const QImage& image, bool opaque)
{
    p.save();
    p.setWorldTransform((p.worldTransform().inverted() * p.deviceTransform()).inverted());
    if (opaque)
        p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = 0; row < image.height(); row += kBandRows) {
        const QRect band(0, row, image.width(), std::min(kBandRows, image.height() - row));
        p.drawImage(band.translated(pixel), image, band);
    }
    p.restore();
}

void drawPicture(QPainter& p, QPointF at, const QImage& image)
{
    const auto d = devicePoint(p, at);
    if (!d || image.isNull()) {
        p.drawImage(at, image);
        return;
    }
    drawPixels(p, QPoint(qRound(d->x()), qRound(d->y())), image);
}

void paintFrame(QPainter& p, const QRectF& box, const FrameLook& look)
{
    const QTransform device = p.deviceTransform();
    const qreal s = device.m11();
    const bool copyable = inDevicePixels(p, device) && p.opacity() == 1
        && p.compositionMode() == QPainter::CompositionMode_SourceOver && !box.isEmpty();
    const auto fallback = [&] {
        p.save();
        p.setPen(Qt::NoPen);
        fillFrame(p, box, look);
        p.restore();
    };
    if (!copyable)
        return fallback();

    // The box in device pixels, and the columns and rows where its sides are straight.
    const Corners& c = look.corners;
    const qreal drop = look.shadow.isValid() ? s : 0;
    const QRectF d = device.mapRect(box);
    const qreal x0 = onGrid(d.left()), x1 = onGrid(d.right()), y0 = onGrid(d.top()), y1 = onGrid(d.bottom());
    const int X0 = int(std::floor(x0)), X1 = int(std::ceil(x1));
    const int Y0 = int(std::floor(y0)), Y1 = int(std::ceil(y1 + drop));
    // Boxes too small for a straight stretch are kept whole in that direction.
    const qreal rx = drop > 0 ? std::min(look.shadowRadius, box.width() / 2) : 0;
    const qreal ry = drop > 0 ? std::min(look.shadowRadius, box.height() / 2) : 0;
    int cl = int(std::ceil(x0 + std::max({c.topLeft, c.bottomLeft, rx}) * s));
    int cr = int(std::floor(x1 - std::max({c.topRight, c.bottomRight, rx}) * s));
    int rt = int(std::ceil(y0 + std::max({c.topLeft, c.topRight, ry}) * s + drop));
    int rb = int(std::floor(y1 - std::max({c.bottomLeft, c.bottomRight, ry}) * s));
    if (cr - cl < 1)
        cl = cr = X1;
    if (rb - rt < 1)
        rt = rb = Y1;
    const int midCols = cr > cl ? kMiddleColumns : 0, midRows = rb > rt ? kMiddleRows : 0;

    // The picture: the same box with its straight middle shortened to a fixed stretch, at the
    // same sub-pixel position, so its corners are the box's own pixels.
    const int leftW = cl - X0, rightW = X1 - cr, topH = rt - Y0, bottomH = Y1 - rb;
    const int W = leftW + midCols + rightW, H = topH + midRows + bottomH;
    const qreal px0 = x0 - X0, py0 = y0 - Y0;
    const qreal px1 = leftW + midCols + (x1 - cr), py1 = topH + midRows + (y1 - rb);
    const PatchKey key {c, rgbaOf(look.fill), rgbaOf(look.border), rgbaOf(look.shadow), look.shadowRadius,
        int(std::round(s * kSubPixel)), int(std::round(px0 * kSubPixel)), int(std::round(px1 * kSubPixel)),
        int(std::round(py0 * kSubPixel)), int(std::round(py1 * kSubPixel)), W, H};
    QImage* patch = patches().object(key);
    if (!patch) {
        auto image = std::make_unique<QImage>(W, H, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter q(image.get());
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.scale(s, s);
        fillFrame(q, QRectF(px0 / s, py0 / s, (px1 - px0) / s, (py1 - py0) / s), look);
        q.end();
        patch = image.get();
        const int cost = std::max(1, int(image->sizeInBytes() / 1024));
        if (!patches().insert(key, image.release(), cost))
            return fallback(); // larger than the whole cache
    }

    // Copy it back in device pixels: corners whole, the middle repeated, in bands of rows.
    p.save();
    p.setWorldTransform((p.worldTransform().inverted() * device).inverted());
    p.setRenderHint(QPainter::Antialiasing, false);
    const QImage& img = *patch;
    const int m = cr - cl;
    const int a = std::min((m + 1) / 2, midCols), b = std::min(m / 2, midCols);
    struct Span {
        int to, from, size;
    };
    QVarLengthArray<Span, 8> columns;
    columns.append({X0, 0, leftW + a});
    for (int x = cl + a; x < cr - b; x += midCols)
        columns.append({x, leftW, std::min(midCols, cr - b - x)});
    if (b + rightW > 0)
        columns.append({cr - b, leftW + midCols - b, b + rightW});
    const QRgb centre = midCols && midRows ? img.pixel(leftW, topH) : 0;
    const bool plainCentre = qAlpha(centre) == 0xFF || qAlpha(centre) == 0;
    const auto copyRows = [&](int to, int from, int rows, bool middle) {
        for (int done = 0; done < rows; done += kBandRows) {
            const int h = std::min(kBandRows, rows - done);
            const int src = middle ? from : from + done;
            if (!middle || !plainCentre) {
                for (const Span& col : columns)
                    p.drawImage(QPoint(col.to, to + done), img, QRect(col.from, src, col.size, h));
                continue;
            }
            // Straight sides beside a plain middle: only the sides are copied.
            p.drawImage(QPoint(X0, to + done), img, QRect(0, src, leftW, h));
            p.drawImage(QPoint(cr, to + done), img, QRect(leftW + midCols, src, rightW, h));
            if (qAlpha(centre) == 0xFF)
                p.fillRect(QRect(cl, to + done, m, h), QColor::fromRgba(centre));
        }
    };
    copyRows(Y0, 0, topH, false);
    copyRows(rt, topH, rb - rt, true);
    copyRows(rb, topH + midRows, bottomH, false);
    p.restore();
}

} // namespace tl::bubble
