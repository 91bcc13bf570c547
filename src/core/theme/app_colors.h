#pragma once

#include <QColor>
#include <QString>

namespace tl {

// Colours with one meaning across the whole app, the same in both themes.
namespace AppColors {
inline constexpr QRgb brand = 0xFF0E9F5D; // primary and confirm actions, focus, selection
inline constexpr QRgb danger = 0xFFDC2626; // destructive actions and error toasts
inline constexpr QRgb counter = 0xFFFA3E3E; // unread counters
inline constexpr QRgb info = 0xFF2563EB; // information toasts
inline constexpr QRgb speaking = 0xFF22C55E; // the ring of a speaking participant
inline constexpr QRgb shadow = 0x42000000; // black at 26 %: dialogs and menus
inline const QColor brandColor = QColor::fromRgba(brand);
inline const QColor dangerColor = QColor::fromRgba(danger);

// `rgba` with its alpha multiplied by `opacity` (0..1), as "colour at 45 %" means throughout the app.
inline QColor withOpacity(QRgb rgba, qreal opacity)
{
    QColor c = QColor::fromRgba(rgba);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
inline QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor c = color;
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
// Part way (t in 0..1) from one colour to another, channel by channel: the colour of an animated change.
inline QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const float f = float(t < 0 ? 0 : t > 1 ? 1 : t);
    const auto lerp = [f](float a, float b) { return a + (b - a) * f; };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
        lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}
// The colour as a style-sheet value: "#rrggbb" when opaque, else "rgba(r,g,b,a)" with a in 0..255.
inline QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace AppColors

} // namespace tl
