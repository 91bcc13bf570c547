/*
 * Supplies the colours that sit outside the built theme, each picked by a dark flag from two fixed
 * values. Most functions build a fresh value on each call, while the sign-in palette is built once
 * per brightness and returned by reference. Values come from ARGB constants, from white at a given
 * alpha, or from AppColors constants softened with withOpacity.
 */
#include "src/core/theme/app_tokens.h"

#include "src/core/theme/app_colors.h"

namespace tl::AppTokens {

namespace {

// Reads the constant as ARGB, so its top byte sets the alpha; a constant written without that byte
// would come out fully transparent.
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

// White at a given alpha (0..255), the ink drawn over dark surfaces and the brand gradient.
QColor white(int alpha)
{
    return QColor(255, 255, 255, alpha);
}

// Fills every login role for one brightness. The brand gradient, the ink drawn on it and the
// backdrop get the same values in both builds, and the card border is transparent in the light
// build.
LoginColors buildLogin(bool dark)
{
    LoginColors c;
    c.strongText = dark ? rgb(0xFFF1F5F3) : rgb(0xFF101828);
    c.mutedText = dark ? rgb(0xFF9AABA3) : rgb(0xFF667085);
    c.bodyText = dark ? rgb(0xFFC9D5CF) : rgb(0xFF344054);
    c.cardFill = dark ? rgb(0xFF111C17) : rgb(0xFFFFFFFF);
    c.cardBorder = dark ? white(16) : QColor(Qt::transparent);
    c.cardShadow = QColor(0, 0, 0, dark ? 150 : 90);
    c.errorIcon = dark ? rgb(0xFFF87171) : rgb(AppColors::danger);
    c.errorText = dark ? rgb(0xFFFCA5A5) : rgb(0xFFB42318);
    c.brandLight = rgb(0xFF14B26C);
    c.brandDeep = rgb(0xFF0B8A50);
    c.onBrand = QColor(Qt::white);
    c.onBrandSheen = white(34);
    c.onBrandFocus = white(150);
    c.onBrandTrack = white(60);
    c.backdrop = rgb(0xFF14331F);
    c.backdropInk = QColor(Qt::white);
    c.menuFill = dark ? rgb(0xFF1B2722) : rgb(0xFFFFFFFF);
    c.menuBorder = dark ? white(18) : QColor(16, 24, 40, 14);
    c.rowHover = dark ? AppColors::withOpacity(0xFFFFFFFF, 0.06) : AppColors::withOpacity(AppColors::brand, 0.07);
    return c;
}

} // namespace

QColor searchHighlight(bool dark)
{
    return dark ? AppColors::withOpacity(0xFFF59E0B, 0.28) : AppColors::withOpacity(0xFFFBBF24, 0.35);
}

QColor searchHighlightFaint(bool dark)
{
    return dark ? AppColors::withOpacity(0xFFF59E0B, 0.1) : AppColors::withOpacity(0xFFFBBF24, 0.15);
}

ToastColors toast(ToastTone tone, bool dark)
{
    ToastColors c;
    // Starts as the Info surface. Success and Error overwrite it in the switch, and Info keeps it.
    QRgb lightSurface = 0xFFDBEAFE;
    switch (tone) {
    case ToastTone::Success:
        c.accent = rgb(AppColors::brand);
        lightSurface = 0xFFE6F7EE;
        break;
    case ToastTone::Error:
        c.accent = rgb(AppColors::danger);
        lightSurface = 0xFFFEE2E2;
        break;
    case ToastTone::Info:
        c.accent = rgb(AppColors::info);
        break;
    }
    // Only the light surface follows the tone. All three tones share the dark surface and differ
    // there only by accent and the accent-tinted border.
    c.surface = dark ? rgb(0xFF1A2332) : rgb(lightSurface);
    c.border = dark ? AppColors::withOpacity(c.accent, 0.55) : QColor(Qt::transparent);
    c.text = dark ? QColor(Qt::white) : rgb(0xFF1F2937);
    c.shadow = QColor(0, 0, 0, dark ? 90 : 40);
    return c;
}

HintFieldColors hintField(bool dark)
{
    HintFieldColors c;
    c.fill = dark ? rgb(0xFF1A2621) : rgb(0xFFF7F9F8);
    c.focusFill = dark ? rgb(0xFF1C2A24) : rgb(0xFFFFFFFF);
    c.border = dark ? rgb(0xFF2C3B34) : rgb(0xFFE3E8E5);
    c.text = dark ? rgb(0xFFF1F5F3) : rgb(0xFF101828);
    c.placeholder = dark ? rgb(0xFF7D8C85) : rgb(0xFF98A2B3);
    c.icon = dark ? rgb(0xFF8A9A92) : rgb(0xFF8C96A3);
    return c;
}

// Function-local statics are built once, on the first call, with thread-safe initialisation, so
// the returned reference stays valid for the rest of the program.
const LoginColors& login(bool dark)
{
    static const LoginColors light = buildLogin(false);
    static const LoginColors darkColors = buildLogin(true);
    return dark ? darkColors : light;
}

} // namespace tl::AppTokens

namespace tl::AppTokens {

ShellColors shell(bool dark)
{
    // The braces fill ShellColors in declaration order: frame, itemSelected, itemHover.
    if (dark)
        return {QColor::fromRgba(0xFF1F2C34), AppColors::withOpacity(AppColors::brand, 0.15),
            AppColors::withOpacity(0xFFFFFFFF, 0.07)};
    return {QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFE6F7EE), QColor::fromRgba(0xFFF1F3F5)};
}

QColor notifAccent(NotifAccent accent)
{
    switch (accent) {
    case NotifAccent::Task:
        return QColor::fromRgba(AppColors::brand);
    case NotifAccent::Comment:
        return QColor::fromRgba(0xFF2563EB);
    case NotifAccent::GroupAdded:
        return QColor::fromRgba(0xFF7C3AED);
    case NotifAccent::Other:
        break;
    }
    // Other, and any value outside the enum, reach this shared colour.
    return QColor::fromRgba(0xFFF59E0B);
}

} // namespace tl::AppTokens
