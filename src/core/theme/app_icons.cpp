/*
 * Turns named SVG icons from the app's resources into tinted images. renderer loads one
 * QSvgRenderer per name and style and keeps it, remembering a missing icon as null; render draws
 * it into a transparent square and recolours what was drawn; pixmap caches those images by name,
 * style, colour and pixel side. paint and the QIcon engine both go through pixmap, so they share
 * that cache.
 */
#include "src/core/theme/app_icons.h"
#include "src/core/theme/soft_shadow.h"

#include <QCache>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include "src/core/theme/app_assets.h"

namespace tl::AppIcons {

namespace {

QString path(const QString& name, Style style)
{
    return QStringLiteral(":/teamlume/icons/%1/%2.svg")
        .arg(style == Style::Solid ? QStringLiteral("fill") : QStringLiteral("regular"), name);
}

// A missing or invalid icon is stored as null too, so its warning is logged once per key.
// ensureAppAssets runs before the first load so the resource files can be found.
QSvgRenderer* renderer(const QString& name, Style style)
{
    static QHash<QString, QSvgRenderer*> renderers; // a few hundred small documents at most
    const QString key = path(name, style);
    auto it = renderers.constFind(key);
    if (it != renderers.constEnd())
        return it.value();
    ensureAppAssets();
    QSvgRenderer* r = nullptr;
    if (QFile::exists(key)) {
        r = new QSvgRenderer(key);
        if (!r->isValid()) {
            delete r;
            r = nullptr;
        }
    }
    if (!r)
        qWarning().noquote() << "[theme] icon missing:" << key;
    renderers.insert(key, r);
    return r;
}

// SourceIn keeps each pixel's coverage and replaces its colour: an edge pixel the SVG covered by
// half comes out as `color` at half its alpha.
QImage render(const QString& name, int pixelSide, const QColor& color, Style style)
{
    QImage img(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer* r = renderer(name, style);
    if (!r)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(0, 0, pixelSide, pixelSide));
    // The set paints in one colour; tint what it painted.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), color);
    return img;
}

class TintedEngine final : public QIconEngine {
public:
    TintedEngine(QString name, QColor color, Style style)
        : name_(std::move(name))
        , color_(color)
        , style_(style)
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = color_;
        // Disabled icons are drawn at 38 % of the colour's alpha.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38);
        AppIcons::paint(painter, rect, name_, c, style_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Example: 40×24 asked at scale 2 gives a glyph of 12 logical pixels, 24 device pixels square,
    // drawn at x 8, y 0 of a 40×24 canvas.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Qt asks in device pixels, with the ratio they are for.
        QColor c = color_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38);
        const qreal k = scale > 0 ? scale : 1.0;
        const QPixmap glyph
            = AppIcons::pixmap(name_, qMin(size.width(), size.height()) / k, c, k, style_);
        if (size.width() == size.height())
            return glyph;
        // A wider or taller size asked for (room beside a button's label): the glyph centred in it.
        QPixmap padded(size);
        padded.fill(Qt::transparent);
        {
            QPainter p(&padded);
            // In device pixels: the glyph carries its pixel ratio, the canvas not yet.
            p.drawPixmap(QRect((padded.width() - glyph.width()) / 2, (padded.height() - glyph.height()) / 2,
                             glyph.width(), glyph.height()),
                glyph, glyph.rect());
        }
        // The ratio is set only after drawing, so the drawing coordinates above stay in device
        // pixels.
        padded.setDevicePixelRatio(k);
        return padded;
    }
    QIconEngine* clone() const override { return new TintedEngine(name_, color_, style_); }
    QString key() const override { return QStringLiteral("tl-tinted"); }

private:
    QString name_;
    QColor color_;
    Style style_;
};

} // namespace

bool exists(const QString& name)
{
    // Only the outline style is checked.
    return renderer(name, Style::Outline) != nullptr;
}

QPixmap pixmap(const QString& name, qreal logicalSize, const QColor& color, qreal dpr, Style style)
{
    // The cache budget is 4 MiB; each entry costs side²·4 bytes of ARGB32, e.g. a 48-px side costs
    // 9216.
    static QCache<QString, QPixmap> cache(4 * 1024 * 1024); // cost in bytes
    const int side = qMax(1, qRound(logicalSize * dpr));
    // The key holds the device-pixel side, not the ratio, so 24 logical at ratio 2 and 48 at ratio
    // 1 share one entry; the ratio is therefore set on the copy handed out.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(int(style)).arg(color.rgba()).arg(side);
    if (QPixmap* hit = cache.object(key)) {
        QPixmap pm = *hit;
        pm.setDevicePixelRatio(dpr);
        return pm;
    }
    QPixmap pm = QPixmap::fromImage(render(name, side, color, style));
    cache.insert(key, new QPixmap(pm), side * side * 4);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color, Style style)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal dpr = paintDevicePixelRatio(painter);
    const QPixmap pm = pixmap(name, side, color, dpr, style);
    // The square is centred in `rect`, so a wide rectangle leaves equal room on both sides.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->drawPixmap(target, pm, QRectF(pm.rect()));
}

QIcon icon(const QString& name, const QColor& color, Style style)
{
    return QIcon(new TintedEngine(name, color, style));
}

} // namespace tl::AppIcons
