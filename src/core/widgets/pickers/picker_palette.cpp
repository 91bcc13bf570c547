/*
 * Derives the pickers' colours from a theme's colour roles, falling back to onSurface, or to
 * surface for the sheet, when a role is invalid.
 */
#include "src/core/widgets/pickers/picker_palette.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"

namespace tl::pickers {

namespace {

QColor alpha(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
} // namespace

Pal Pal::fromRoles(bool dark, const QColor& onSurface, const QColor& onSurfaceVariant, const QColor& outlineVariant,
    const QColor& surface, const QColor& surfaceHigh)
{
    const QColor variant = onSurfaceVariant.isValid() ? onSurfaceVariant : onSurface;
    const QColor outline = outlineVariant.isValid() ? outlineVariant : onSurface;
    Pal p;
    p.dark = dark;
    // Only dark themes take the sheet colour from the scheme; light sheets are white.
    p.sheet = dark ? (surfaceHigh.isValid() ? surfaceHigh : surface) : QColor(Qt::white);
    p.fieldFill = dark ? alpha(Qt::white, 0.05) : QColor::fromRgba(0xFFF1F3F5);
    p.border = alpha(outline, 0.6);
    p.divider = alpha(outline, 0.4);
    p.muted = alpha(variant, 0.55);
    p.strong = onSurface;
    p.dayText = alpha(onSurface, 0.9);
    p.secondary = variant;
    p.accent = QColor::fromRgba(AppColors::brand);
    // Tints are stronger on dark backgrounds: 0.22 against 0.12 for the accent tint, and 0.16
    // against 0.10 for the band.
    p.accentTint = alpha(p.accent, dark ? 0.22 : 0.12);
    p.band = alpha(p.accent, dark ? 0.16 : 0.10);
    p.danger = QColor::fromRgba(AppColors::danger);
    return p;
}

Pal Pal::of(const QWidget* widget)
{
    const AppTheme& theme = AppTheme::of(widget);
    const ColorScheme& s = theme.scheme;
    return fromRoles(
        theme.isDark(), s.onSurface, s.onSurfaceVariant, s.outlineVariant, s.surface, s.surfaceContainerHigh);
}

} // namespace tl::pickers
