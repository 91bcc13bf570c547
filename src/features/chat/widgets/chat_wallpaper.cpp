#include "src/features/chat/widgets/chat_wallpaper.h"

#include <QHash>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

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
    const QRect source((part.topLeft() - area.topLeft()) * dpr, part.size() * dpr);
    p.drawImage(part, composed, source);
}

} // namespace tl
