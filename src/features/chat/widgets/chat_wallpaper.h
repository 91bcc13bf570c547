#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRect>

class QPainter;

namespace tl {

// The background behind a chat room's history: the theme's diagonal gradient with the doodle tile
// (assets/patterns/pattern-6.svg) repeated over it in a tint. The tile is rasterised once per
// process, off the UI thread; until it is ready (or for good when it fails) only the gradient shows.
class ChatWallpaper {
public:
    static constexpr qreal kTileWidth = 380;
    static constexpr qreal kRasterScale = 1.6;

    static QList<QColor> gradient(bool dark);
    static QColor tint(bool dark);
    // The shared tile's rasterisation, started by the first call.
    static QFuture<QImage> tile();
    // Paints `clip` of a wallpaper that covers `area`.
    static void paint(QPainter& p, const QRect& area, const QRect& clip, bool dark);
    // The tile tinted and scaled to 380 logical pixels at `dpr`; null while the tile is not ready.
    static QImage tintedTile(bool dark, qreal dpr);
};

} // namespace tl
