#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace tl {

// The kit's icon set: outline icons with a solid variant, named by what they depict
// ("warning-circle", "bell-slash"). Rendered from vector images, crisp at every pixel ratio;
// tinted pixmaps are cached per name, colour, size and ratio.
namespace AppIcons {

enum class Style { Outline, Solid };

bool exists(const QString& name);
// A tinted pixmap of `logicalSize` logical pixels for a device pixel ratio.
QPixmap pixmap(
    const QString& name, qreal logicalSize, const QColor& color, qreal devicePixelRatio, Style style = Style::Outline);
// Paints the icon centred in `rect` (square side = the smaller dimension) at the painter's ratio.
void paint(
    QPainter* painter, const QRectF& rect, const QString& name, const QColor& color, Style style = Style::Outline);
// A QIcon that renders at whatever size and ratio Qt asks for (buttons, menus, actions).
QIcon icon(const QString& name, const QColor& color, Style style = Style::Outline);

} // namespace AppIcons

} // namespace tl
