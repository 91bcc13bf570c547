#pragma once

#include <QColor>

namespace tl {

// Colours with one meaning across the whole app, the same in both themes.
namespace AppColors {
inline constexpr QRgb brand = 0xFF0E9F5D; // primary and confirm actions, focus, selection
inline constexpr QRgb danger = 0xFFDC2626; // destructive actions and error toasts
inline constexpr QRgb counter = 0xFFFA3E3E; // unread counters
inline constexpr QRgb info = 0xFF2563EB; // information toasts
inline constexpr QRgb speaking = 0xFF22C55E; // the ring of a speaking participant
inline constexpr QRgb shadow = 0x42000000; // black at 26 %: dialogs and menus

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
} // namespace AppColors

} // namespace tl
