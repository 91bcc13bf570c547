#include "src/features/chat/widgets/chat_wallpaper.h"

#include <QHash>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl {

namespace {
QImage rasterize()
{
    QSvgRenderer svg(QStringLiteral(":/teamlume/patterns/pattern-6.svg"));
    if (!svg.isValid())
        return {};
    const QSizeF natural = svg.defaultSize();
    const QSize size(int(std::ceil(natural.width() * ChatWallpaper::kRasterScale)),
        int(std::ceil(natural.height() * ChatWallpaper::kRasterScale)));
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Below this many pixels a copy stays on the painting thread.
constexpr qsizetype kBandPixels = 1 << 20;

// Copies `source` (the composed wallpaper, opaque 32-bit) into the pixels of the image the painter
// draws on, wherever the painter would have drawn `part` from it pixel for pixel: the device is an
// image of a 32-bit format, the painter has no clip or opacity of its own, and its transform is the
// whole-number pixel ratio and whole pixels. The engine's system clip (the part of a window being
// repainted) is kept to. A frame's background is then a plain copy, and a large one runs in bands
// across the thread pool, since one thread alone does not fill the memory's bandwidth. False when
// the painter must draw it instead.
bool copyIntoDevice(QPainter& p, const QRect& part, const QImage& source, const QPoint& sourceAt, qreal dpr)
{
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || p.hasClipping() || p.opacity() < 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || dpr != std::round(dpr)
        || source.format() != QImage::Format_RGB32)
        return false;
    auto* target = static_cast<QImage*>(device);
    // A shared image would be detached by bits(), and the copy would miss the engine's buffer.
    if ((target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
        || !target->isDetached())
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr)
        return false;
    const QPointF mapped = t.map(QPointF(part.topLeft()));
    const QPoint at(int(std::round(mapped.x())), int(std::round(mapped.y())));
    if (QPointF(at) != mapped)
        return false;
    const int scale = int(dpr);
    QRegion region(QRect(at, part.size() * scale));
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        region &= system;
    region &= target->rect();
    const QPoint shift = sourceAt - at; // a device pixel's place in the source
    region &= source.rect().translated(-shift);
    QList<QRect> bands;
    qsizetype pixels = 0;
    for (const QRect& r : region)
        pixels += qsizetype(r.width()) * r.height();
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int pieces = int(std::clamp<qsizetype>(pixels / kBandPixels, 1, threads));
    for (const QRect& r : region) {
        const int n = std::clamp(int(qsizetype(pieces) * r.height() * r.width() / std::max<qsizetype>(1, pixels)), 1,
            std::max(1, r.height()));
        for (int i = 0; i < n; ++i) {
            const int top = r.top() + r.height() * i / n, bottom = r.top() + r.height() * (i + 1) / n;
            bands.append(QRect(r.left(), top, r.width(), bottom - top));
        }
    }
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    const auto copy = [bits, stride, &source, shift](const QRect& band) {
        const size_t bytes = size_t(band.width()) * 4;
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memcpy(bits + y * stride + band.left() * 4,
                source.constScanLine(y + shift.y()) + (band.left() + shift.x()) * 4, bytes);
    };
    if (bands.size() == 1)
        copy(bands.first());
    else
        QtConcurrent::blockingMap(bands, copy);
    return true;
}
} // namespace

QList<QColor> ChatWallpaper::gradient(bool dark)
{
    if (dark)
        return {QColor(0x1F, 0x2C, 0x28), QColor(0x16, 0x20, 0x1D)};
    return {QColor(0xCB, 0xD9, 0xA6), QColor(0xA7, 0xC7, 0x92), QColor(0x82, 0xAE, 0x88), QColor(0x6B, 0xA5, 0x8C)};
}

QColor ChatWallpaper::tint(bool dark)
{
    return dark ? QColor(255, 255, 255, 26) : QColor::fromRgba(0x383A5A38);
}

QFuture<QImage> ChatWallpaper::tile()
{
    // Process-wide: one rasterisation for every room and window.
    static const QFuture<QImage> future = QtConcurrent::run(&rasterize);
    return future;
}

QImage ChatWallpaper::tintedTile(bool dark, qreal dpr)
{
    const QFuture<QImage> f = tile();
    if (!f.isFinished() || f.result().isNull())
        return {};
    // Tinted and scaled once per look and ratio: a frame then costs one plain pattern fill.
    static QHash<QString, QImage> cache;
    const QString key = QString::number(dark) + QLatin1Char('/') + QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QImage source = f.result();
    const int w = int(std::round(kTileWidth * dpr));
    const int h = int(std::round(kTileWidth * dpr * source.height() / source.width()));
    QImage out = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), tint(dark));
    }
    out.setDevicePixelRatio(dpr);
    cache.insert(key, out);
    return out;
}

void ChatWallpaper::paint(QPainter& p, const QRect& area, const QRect& clip, bool dark)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage t = tintedTile(dark, dpr);
    // The composed wallpaper of the last few viewports, each kept as one opaque image: a frame then
    // copies the part it repaints. Several, because a room and its open thread show side by side;
    // one is composed again only when its size, ratio, theme or tile changes.
    struct Composed {
        QSize size;
        qreal dpr = 0;
        bool dark = false;
        bool tiled = false;
        QImage image;
    };
    static QList<Composed> recent; // most recently used first
    constexpr qsizetype kKept = 3;
    const auto same = [&](const Composed& c) {
        return c.size == area.size() && c.dpr == dpr && c.dark == dark && c.tiled == !t.isNull();
    };
    const auto found = std::find_if(recent.begin(), recent.end(), same);
    if (found == recent.end()) {
        QImage image(area.size() * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        QPainter ip(&image);
        const QRect local(QPoint(0, 0), area.size());
        const QList<QColor> colours = gradient(dark);
        QLinearGradient g(local.topLeft(), local.bottomRight());
        for (int i = 0; i < colours.size(); ++i)
            g.setColorAt(colours.size() == 1 ? 0 : qreal(i) / (colours.size() - 1), colours[i]);
        ip.fillRect(local, g);
        if (!t.isNull())
            ip.fillRect(local, QBrush(t));
        ip.end();
        recent.prepend({area.size(), dpr, dark, !t.isNull(), std::move(image)});
        if (recent.size() > kKept)
            recent.removeLast();
    } else if (found != recent.begin()) {
        recent.move(found - recent.begin(), 0);
    }
    const QImage& composed = recent.first().image;
    const QRect part = clip.intersected(area);
    if (part.isEmpty())
        return;
    const QRect source((part.topLeft() - area.topLeft()) * dpr, part.size() * dpr);
    if (!copyIntoDevice(p, part, composed, source.topLeft(), dpr))
        p.drawImage(part, composed, source);
}

} // namespace tl
