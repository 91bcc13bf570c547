/*
 * Builds the app's light and dark themes from fixed colour values and the brand hue, and turns a
 * finished theme into Qt's palette, default font and application stylesheet. AppTheme::build runs
 * in a fixed order: the colour scheme, then the page tokens, then the fifteen typography slots
 * scaled by textScale, then the component tokens, and last the painted list styles, which copy the
 * already built text slots, tokens and component divider. TextStyle turns a slot into a QFont
 * through appFont, whose sizes are logical pixels. palette() and styleSheet() only read a built
 * theme, and the stylesheet picks widgets by dynamic properties such as kind, surface, dialog and
 * destructive.
 */
#include "src/core/theme/app_theme.h"

#include <QFontInfo>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_tokens.h"

namespace tl {

namespace {

// Reads a packed QRgb with alpha in the top byte, so values written with a leading 0xFF byte are
// opaque.
QColor rgb(QRgb v)
{
    return QColor::fromRgba(v);
}

// A tone (0 = black, 100 = white) of a hue at a given saturation: the tonal steps of the scheme.
QColor tone(int hue, qreal saturation, qreal lightness)
{
    // Hue goes from degrees to Qt's 0–1 range and lightness from 0–100 to 0–1, so tone(hue, 0.70,
    // 90) gives an HSL lightness of 0.9, a pale tint of the hue.
    return QColor::fromHslF(hue / 360.0, saturation, lightness / 100.0);
}

// Returns the colour roles for one brightness. Only the primary containers, plus the light variant
// text and light outline, come from the brand hue; every other role is a fixed value.
ColorScheme buildScheme(Brightness b)
{
    const bool dark = b == Brightness::Dark;
    const int hue = rgb(AppColors::brand).hslHue(); // ~153: the brand green
    ColorScheme s;
    // Primary and secondary are both the brand colour, with white content on both.
    s.primary = s.secondary = rgb(AppColors::brand);
    s.onPrimary = s.onSecondary = Qt::white;
    s.primaryContainer = dark ? tone(hue, 0.60, 20) : tone(hue, 0.70, 90);
    s.onPrimaryContainer = dark ? tone(hue, 0.60, 90) : tone(hue, 0.80, 12);
    s.error = dark ? rgb(0xFFFFB4AB) : rgb(0xFFBA1A1A);
    s.onError = dark ? rgb(0xFF690005) : Qt::white;
    s.errorContainer = dark ? rgb(0xFF93000A) : rgb(0xFFFFDAD6);
    if (dark) {
        // Neutral steps follow the dark surface's blue-grey rather than the green seed, so the
        // containers sit between 0xFF0B141A and the line colour 0xFF2A3942.
        s.surface = rgb(0xFF121B22);
        s.onSurface = rgb(0xFFE9EDEF);
        s.onSurfaceVariant = rgb(0xFFC3CDD4);
        s.surfaceContainerLowest = rgb(0xFF0B141A);
        s.surfaceContainerLow = rgb(0xFF1F2C34);
        s.surfaceContainer = rgb(0xFF1A252D);
        s.surfaceContainerHigh = rgb(0xFF202D36);
        s.surfaceContainerHighest = rgb(0xFF2A3942);
        s.outline = rgb(0xFF8696A0);
        s.outlineVariant = rgb(0xFF3B4A54);
        s.inverseSurface = rgb(0xFFE9EDEF);
        s.onInverseSurface = rgb(0xFF111827);
    } else {
        s.surface = Qt::white;
        s.onSurface = rgb(0xFF111827);
        s.onSurfaceVariant = tone(hue, 0.08, 30);
        s.surfaceContainerLowest = Qt::white;
        s.surfaceContainerLow = rgb(0xFFF1F3F5);
        s.surfaceContainer = rgb(0xFFECEFF1);
        s.surfaceContainerHigh = rgb(0xFFE7EAED);
        s.surfaceContainerHighest = rgb(0xFFE1E5E8);
        s.outline = tone(hue, 0.06, 50);
        s.outlineVariant = rgb(0xFFE4E7EC);
        s.inverseSurface = rgb(0xFF1F2937);
        s.onInverseSurface = rgb(0xFFF3F4F6);
    }
    s.shadow = Qt::black;
    s.scrim = Qt::black;
    return s;
}

// Packs one typography slot. height is a multiple of size, and a height of 0 makes lineHeight fall
// back to 1.3 × size.
TextStyle slot(qreal size, int weight, qreal spacing, qreal height, const QColor& color, bool even = false)
{
    TextStyle t;
    t.size = size;
    t.weight = weight;
    t.letterSpacing = spacing;
    t.height = height;
    t.color = color;
    t.evenLeading = even;
    return t;
}

// Multiplies each of the fifteen slots' sizes by k, so at textScale 1.2 bodyMedium goes from 14 to
// 16.8. Styles built later with their own size are not in this list and must apply textScale
// themselves.
void scaleAll(TextTheme& t, qreal k)
{
    for (TextStyle* s : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
             &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium, &t.bodySmall,
             &t.labelLarge, &t.labelMedium, &t.labelSmall})
        s->size *= k;
}

using AppColors::css;

// Formats a length for the stylesheet with one decimal place: a scaled 16.8 becomes "16.8px" and
// 14 becomes "14.0px".
QString px(qreal v)
{
    return QString::number(v, 'f', 1) + QStringLiteral("px");
}

// The painted lists' styles, from the tokens above.
void buildListStyles(AppTheme& t)
{
    // Must run after the scheme, page tokens, text slots and components are set, since it copies
    // from all of them. Inside it, list.selected and message.link are assigned before the chat and
    // comment rows that reuse them.
    const bool dark = t.isDark();
    const QColor brand = rgb(AppColors::brand);
    ListStyles& l = t.lists;
    l.list.background = t.panel;
    l.list.hover = AppColors::withOpacity(t.strongText, 0.04);
    l.list.pressed = AppColors::withOpacity(t.strongText, 0.08);
    l.list.selected = AppColors::withOpacity(brand, 0.10);
    l.list.highlight = AppTokens::searchHighlight(dark);
    l.list.divider = t.components.divider;

    MessageRowStyle& m = l.message;
    m.bubbleMine = dark ? rgb(0xFF1F3A2E) : rgb(0xFFEFFDDE);
    m.bubbleOther = dark ? rgb(0xFF1A2B3C) : QColor(Qt::white);
    m.textMine = dark ? QColor(Qt::white) : QColor(Qt::black);
    m.textOther = dark ? t.scheme.onSurface : QColor(Qt::black);
    m.link = dark ? rgb(0xFF6EB4F7) : rgb(0xFF1A73E8);
    m.text = t.text.bodyLarge.withColor(m.textOther);
    // withSize replaces the slot's already scaled size, so the fixed 12 is multiplied by textScale
    // again to keep following the text scale.
    m.sender = t.text.labelMedium.withSize(12 * t.textScale).withWeight(700).withColor(brand);
    m.time = t.text.bodySmall.withSize(11 * t.textScale).withColor(t.mutedText);
    m.dayPillBackground = AppColors::withOpacity(0xFF000000, dark ? 0.45 : 0.35);
    m.dayPillText = Qt::white;
    m.dayPill = t.text.labelMedium.withColor(Qt::white);
    m.mediaPlaceholder = t.scheme.surfaceContainerHigh;
    m.gridTile = dark ? rgb(0xFF25303B) : rgb(0xFFE0E0E0);
    m.gridTileFailed = dark ? rgb(0xFF2B3440) : rgb(0xFFEEEEEE);
    m.gridTileIcon = dark ? rgb(0xFF8A96A3) : rgb(0xFF9E9E9E);
    m.cardText = dark ? rgb(0xFFE9EDEF) : rgb(0xFF111827);
    m.textSelection = AppColors::withOpacity(brand, dark ? 0.45 : 0.30);

    ChatRowStyle& c = l.chat;
    c.name = t.text.titleSmall.withColor(t.strongText);
    c.preview = t.text.bodyMedium.withColor(t.mutedText);
    c.time = t.text.bodySmall.withColor(t.mutedText);
    c.unreadAccent = brand;
    c.selectedBackground = l.list.selected;
    c.draftPrefix = dark ? rgb(0xFFF87171) : rgb(AppColors::danger);
    c.onlineDot = rgb(AppColors::speaking);

    CommentRowStyle& k = l.comment;
    k.author = t.text.titleSmall.withWeight(700).withColor(t.strongText);
    k.text = t.text.bodyMedium.withSize(14 * t.textScale).withColor(t.strongText);
    // Set after withSize so the comment body uses a 1.4 line-height factor in place of
    // bodyMedium's 1.45.
    k.text.height = 1.4;
    k.meta = t.text.bodySmall.withColor(t.mutedText);
    k.action = t.text.labelSmall.withSize(11 * t.textScale).withWeight(600);
    k.link = m.link;
    k.boxBackground = t.scheme.surfaceContainerLow;
    k.highlight = AppColors::withOpacity(brand, dark ? 0.22 : 0.14);
    k.actionColor = AppColors::withOpacity(t.mutedText, 0.65);
    k.danger = AppColors::withOpacity(AppColors::danger, 0.8);

    PeopleRowStyle& p = l.people;
    p.name = t.text.titleSmall.withColor(t.strongText);
    p.subtitle = t.text.bodySmall.withColor(t.mutedText);
}
} // namespace

// Qt tries these families in order for each glyph, so the colour emoji family, listed second,
// supplies emoji before the two system families.
QStringList appFontFamilies()
{
    return {QStringLiteral("Hanken Grotesk"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI"),
        QStringLiteral("Roboto")};
}

// The size is in logical pixels: a 14 px request becomes 10.5 pt, which Qt renders 14 logical
// pixels tall.
QFont appFont(qreal px, int weight)
{
    QFont f;
    f.setFamilies(appFontFamilies());
    // Sizes are logical pixels; Qt turns points into pixels at 96 logical dpi on every platform
    // it scales for, so 0.75 pt is one logical pixel.
    f.setPointSizeF(px * 0.75);
    f.setWeight(QFont::Weight(weight));
    // Snaps only vertical metrics to the pixel grid and leaves horizontal positions unhinted.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QFont TextStyle::font() const
{
    QFont f = appFont(size, weight);
    // Zero keeps the font's default spacing. Other values are absolute pixels, and the negative
    // ones tighten the display, headline and title slots.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

qreal TextStyle::lineHeight() const
{
    // bodyMedium at 14 × 1.45 gives 20.3 px. A slot built with height 0, such as appBarTitle at
    // 20, falls back to 20 × 1.3 = 26 px.
    return height > 0 ? size * height : size * 1.3;
}

// Only the opacity changes with state: 0.24 at rest, 0.4 hovered and 0.55 dragged, all over the
// single thumbBase colour set in build.
QColor ScrollbarTheme::thumb(bool hovered, bool dragged) const
{
    // Dragged is tested first: a dragged thumb under the pointer is at 0.55.
    const qreal o = dragged ? 0.55 : hovered ? 0.4 : 0.24;
    return AppColors::withOpacity(thumbBase, o);
}

AppTheme AppTheme::light(qreal textScale)
{
    return build(Brightness::Light, textScale);
}
AppTheme AppTheme::dark(qreal textScale)
{
    return build(Brightness::Dark, textScale);
}

// light() and dark() both end here. A textScale of zero or below becomes 1.0, so no slot is scaled
// to zero size.
AppTheme AppTheme::build(Brightness b, qreal textScale)
{
    const bool dark = b == Brightness::Dark;
    AppTheme t;
    t.brightness = b;
    t.textScale = textScale > 0 ? textScale : 1.0;
    // The scheme comes first because the display and headline slots read scheme.onSurface.
    t.scheme = buildScheme(b);

    t.pageBackground = dark ? rgb(0xFF121B22) : rgb(0xFFF6F7F9);
    t.panel = dark ? rgb(0xFF1F2C34) : QColor(Qt::white);
    t.strongText = dark ? rgb(0xFFE9EDEF) : rgb(0xFF111827);
    t.mutedText = dark ? rgb(0xFFC3CDD4) : rgb(0xFF6B7280);
    t.faintText = dark ? rgb(0xFFC3CDD4) : rgb(0xFF9CA3AF);
    t.line = dark ? rgb(0xFF2A3942) : rgb(0xFFE4E7EC);
    t.raisedDialog = dark ? rgb(0xFF1A2332) : rgb(0xFFFAFAFC);
    t.raisedMenu = dark ? rgb(0xFF1A2332) : QColor(Qt::white);

    const QColor strong = t.strongText, muted = t.mutedText, faint = t.faintText;
    TextTheme& x = t.text;
    // The slots the app does not replace keep the default typography's sizes.
    x.displayLarge = slot(57, 400, -0.25, 64.0 / 57, t.scheme.onSurface);
    x.displayMedium = slot(45, 400, 0, 52.0 / 45, t.scheme.onSurface);
    x.headlineLarge = slot(32, 400, 0, 40.0 / 32, t.scheme.onSurface);
    // From here on the slots use the app's own sizes and weights, coloured with the strong, muted
    // or faint text tokens.
    x.displaySmall = slot(30, 800, -0.5, 1.15, strong);
    x.headlineMedium = slot(24, 800, -0.4, 1.2, strong);
    x.headlineSmall = slot(20, 700, -0.3, 1.25, strong);
    x.titleLarge = slot(18, 700, -0.25, 1.3, strong);
    x.titleMedium = slot(16, 600, -0.2, 1.35, strong);
    x.titleSmall = slot(14, 600, -0.1, 1.4, strong);
    x.bodyLarge = slot(15, 400, 0, 1.5, strong, true);
    x.bodyMedium = slot(14, 400, 0, 1.45, muted);
    x.bodySmall = slot(12, 400, 0.1, 1.4, faint);
    x.labelLarge = slot(15, 600, 0.1, 1.2, strong);
    x.labelMedium = slot(12, 600, 0.3, 1.2, muted);
    x.labelSmall = slot(11, 700, 0.6, 1.2, muted);
    // Scaling happens once, here. Any style built later with a fixed size multiplies by textScale
    // itself, as the component labels below do.
    scaleAll(x, t.textScale);

    ComponentTheme& c = t.components;
    c.appBarBackground = t.panel;
    c.appBarForeground = strong;
    c.appBarIcon = rgb(AppColors::brand);
    // Built at an already scaled size because scaleAll has run and does not cover component slots;
    // height 0 gives the 1.3 fallback.
    c.appBarTitle = slot(20 * t.textScale, 700, -0.3, 0, strong);
    c.cardColor = t.panel;
    c.inputFill = t.panel;
    c.inputBorder = t.line;
    c.inputFocusBorder = rgb(AppColors::brand);
    c.buttonBackground = rgb(AppColors::brand);
    c.buttonForeground = Qt::white;
    c.outlinedBorder = t.line;
    c.buttonLabel = slot(15 * t.textScale, 600, 0, 0, Qt::white);
    c.textButtonLabel = slot(14 * t.textScale, 600, 0, 0, rgb(AppColors::brand));
    c.navBarBackground = t.panel;
    c.navSelected = rgb(AppColors::brand);
    c.navUnselected = t.scheme.onSurfaceVariant;
    c.dialogBackground = t.raisedDialog;
    c.dialogElevation = dark ? 0 : 8;
    c.dialogShadow = QColor::fromRgba(AppColors::shadow);
    c.menuBackground = t.raisedMenu;
    c.menuText = strong;
    c.sheetBackground = t.panel;
    c.tabIndicator = rgb(AppColors::brand);
    c.tabSelected = rgb(AppColors::brand);
    c.tabUnselected = dark ? rgb(0xFFE9EDEF) : t.scheme.onSurfaceVariant;
    c.tooltipBackground = dark ? rgb(0xFF1A2332) : rgb(0xFF111827);
    c.tooltipText = Qt::white;
    c.listTileIcon = t.scheme.onSurfaceVariant;
    // The light divider is the light line colour at 70% opacity; the dark one is the opaque dark
    // line colour.
    c.divider = dark ? rgb(0xFF2A3942) : AppColors::withOpacity(0xFFE4E7EC, 0.7);
    c.scrollbar.thumbBase = dark ? QColor(Qt::white) : rgb(0xFF111827);
    // Runs last because it reads components.divider and the scaled text slots.
    buildListStyles(t);
    return t;
}

// Maps the enum to its field. A value outside the listed cases falls through to bodyMedium instead
// of failing.
const TextStyle& AppTheme::style(TextSlot s) const
{
    switch (s) {
    case TextSlot::DisplayLarge:
        return text.displayLarge;
    case TextSlot::DisplayMedium:
        return text.displayMedium;
    case TextSlot::DisplaySmall:
        return text.displaySmall;
    case TextSlot::HeadlineLarge:
        return text.headlineLarge;
    case TextSlot::HeadlineMedium:
        return text.headlineMedium;
    case TextSlot::HeadlineSmall:
        return text.headlineSmall;
    case TextSlot::TitleLarge:
        return text.titleLarge;
    case TextSlot::TitleMedium:
        return text.titleMedium;
    case TextSlot::TitleSmall:
        return text.titleSmall;
    case TextSlot::BodyLarge:
        return text.bodyLarge;
    case TextSlot::BodyMedium:
        return text.bodyMedium;
    case TextSlot::BodySmall:
        return text.bodySmall;
    case TextSlot::LabelLarge:
        return text.labelLarge;
    case TextSlot::LabelMedium:
        return text.labelMedium;
    case TextSlot::LabelSmall:
        return text.labelSmall;
    }
    return text.bodyMedium;
}

// All three colour groups get the same roles, except that the Disabled group fades WindowText,
// Text and ButtonText to 38% opacity. PlaceholderText and the rest stay unchanged when disabled.
QPalette AppTheme::palette() const
{
    QPalette p;
    const QColor brand = rgb(AppColors::brand);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const auto dim = [&](const QColor& c) { return disabled ? AppColors::withOpacity(c, 0.38) : c; };
        p.setColor(group, QPalette::Window, pageBackground);
        p.setColor(group, QPalette::WindowText, dim(strongText));
        p.setColor(group, QPalette::Base, panel);
        p.setColor(group, QPalette::AlternateBase, scheme.surfaceContainerLow);
        p.setColor(group, QPalette::Text, dim(strongText));
        p.setColor(group, QPalette::PlaceholderText, faintText);
        p.setColor(group, QPalette::Button, panel);
        p.setColor(group, QPalette::ButtonText, dim(strongText));
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, brand);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, brand);
        // darker(115) divides the brand colour's value by 1.15, so visited links are a slightly
        // deeper brand.
        p.setColor(group, QPalette::LinkVisited, brand.darker(115));
        p.setColor(group, QPalette::ToolTipBase, components.tooltipBackground);
        p.setColor(group, QPalette::ToolTipText, components.tooltipText);
        p.setColor(group, QPalette::Light, panel.lighter(110));
        p.setColor(group, QPalette::Midlight, line.lighter(105));
        p.setColor(group, QPalette::Mid, line);
        p.setColor(group, QPalette::Dark, scheme.outline);
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

QFont AppTheme::defaultFont() const
{
    // Uses bodyMedium, so the application default is 14 × textScale px in the muted-slot weight of
    // 400.
    return text.bodyMedium.font();
}

// Builds one stylesheet, rule group by group. Each block fills its %n markers with one
// multi-argument arg call, and a marker may repeat, as %1 does in the outlined and text button
// rules for the brand colour.
QString AppTheme::styleSheet() const
{
    const ComponentTheme& c = components;
    const QColor brand = rgb(AppColors::brand);
    const QColor danger = rgb(AppColors::danger);
    const QColor hoverTint = AppColors::withOpacity(brand, 0.08);
    const QColor pressTint = AppColors::withOpacity(brand, 0.14);
    QString s;
    // A capacity hint only; the string still grows if the rules need more room.
    s.reserve(6000);
    // Buttons: kinds set with setProperty("kind", ...) by the kit's factories.
    s += QStringLiteral(
        "QPushButton[kind=\"filled\"], QPushButton[kind=\"elevated\"] { background: %1; color: %2; border: none;"
        " border-radius: %3; min-height: %4; padding: 0px 20px; font-size: %5; font-weight: 600; }\n"
        "QPushButton[kind=\"filled\"]:hover, QPushButton[kind=\"elevated\"]:hover { background: %6; }\n"
        "QPushButton[kind=\"filled\"]:pressed, QPushButton[kind=\"elevated\"]:pressed { background: %7; }\n"
        "QPushButton[kind=\"filled\"]:focus, QPushButton[kind=\"elevated\"]:focus { border: 2px solid %8; }\n"
        "QPushButton[kind=\"filled\"]:disabled, QPushButton[kind=\"elevated\"]:disabled { color: %9; }\n")
             .arg(css(c.buttonBackground), css(c.buttonForeground), px(c.buttonRadius), px(c.buttonMinHeight),
                 px(c.buttonLabel.size), css(brand.lighter(108)), css(brand.darker(110)),
                 css(isDark() ? QColor(Qt::white) : brand.darker(150)), css(AppColors::withOpacity(Qt::white, 0.6)));
    // Matches only filled buttons that are also marked destructive. These rules swap in the danger
    // colours, while the filled rules above still supply the shape, padding and font.
    s += QStringLiteral("QPushButton[kind=\"filled\"][destructive=\"true\"] { background: %1; }\n"
                        "QPushButton[kind=\"filled\"][destructive=\"true\"]:hover { background: %2; }\n"
                        "QPushButton[kind=\"filled\"][destructive=\"true\"]:pressed { background: %3; }\n"
                        "QPushButton[kind=\"filled\"][destructive=\"true\"]:focus { border: 2px solid %4; }\n")
             .arg(css(danger), css(danger.lighter(108)), css(danger.darker(110)),
                 css(isDark() ? QColor(Qt::white) : danger.darker(150)));
    // Outlined buttons draw brand text on a transparent fill inside the outlinedBorder line. Focus
    // thickens the border to 2 px in brand, and hover and press use the 8% and 14% brand tints.
    s += QStringLiteral("QPushButton[kind=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2;"
                        " border-radius: %3; min-height: %4; padding: 0px 20px; font-size: %5; font-weight: 600; }\n"
                        "QPushButton[kind=\"outlined\"]:hover { background: %6; }\n"
                        "QPushButton[kind=\"outlined\"]:pressed { background: %7; }\n"
                        "QPushButton[kind=\"outlined\"]:focus { border: 2px solid %1; }\n"
                        "QPushButton[kind=\"outlined\"]:disabled { color: %8; }\n")
             .arg(css(brand), css(c.outlinedBorder), px(c.buttonRadius), px(c.buttonMinHeight), px(c.buttonLabel.size),
                 css(hoverTint), css(pressTint), css(AppColors::withOpacity(strongText, 0.38)));
    // Text buttons use a fixed 36 px minimum height, not buttonMinHeight, and the same rules cover
    // both QPushButton and QToolButton when kind is text.
    s += QStringLiteral(
        "QPushButton[kind=\"text\"], QToolButton[kind=\"text\"] { background: transparent; color: %1; border: none;"
        " border-radius: %2; min-height: 36px; padding: 0px 12px; font-size: %3; font-weight: 600; }\n"
        "QPushButton[kind=\"text\"]:hover, QToolButton[kind=\"text\"]:hover { background: %4; }\n"
        "QPushButton[kind=\"text\"]:pressed, QToolButton[kind=\"text\"]:pressed { background: %5; }\n"
        "QPushButton[kind=\"text\"]:focus, QToolButton[kind=\"text\"]:focus { border: 2px solid %1; }\n"
        "QPushButton[kind=\"text\"]:disabled, QToolButton[kind=\"text\"]:disabled { color: %6; }\n")
             .arg(css(brand), px(c.buttonRadius), px(c.textButtonLabel.size), css(hoverTint), css(pressTint),
                 css(AppColors::withOpacity(strongText, 0.38)));
    // Dialog buttons: one shared shape, 88 × 44 at least, corner radius 12. The cancel form reads
    // in the text colour over a fixed light border; the brand-toned one (the confirmation's
    // cancel) is an ordinary outlined button, its border in the theme's line colour.
    s += QStringLiteral(
        "QPushButton[kind=\"filled\"][dialog=\"true\"] { border-radius: 12px; min-height: 44px; min-width: 88px;"
        " padding: 0px 16px; }\n"
        "QPushButton[kind=\"outlined\"][dialog=\"true\"] { border-radius: 12px; min-height: 44px; min-width: 88px;"
        " padding: 0px 16px; color: %1; border: 1px solid %2; }\n"
        "QPushButton[kind=\"outlined\"][dialog=\"true\"][tone=\"brand\"] { color: %3; border: 1px solid %4; }\n"
        "QPushButton[kind=\"outlined\"][dialog=\"true\"]:focus { border: 2px solid %3; }\n"
        "QPushButton[bold=\"true\"] { font-weight: 700; }\n")
             .arg(css(scheme.onSurface), css(rgb(0xFFE4E7EC)), css(brand), css(c.outlinedBorder));
    // Icon buttons: round, tinted under the pointer, a ring for keyboard focus.
    s += QStringLiteral(
        "QToolButton[kind=\"icon\"] { background: transparent; border: none; border-radius: %1; padding: 6px; }\n"
        "QToolButton[kind=\"icon\"]:hover { background: %2; }\n"
        "QToolButton[kind=\"icon\"]:pressed { background: %3; }\n"
        "QToolButton[kind=\"icon\"]:focus { border: 2px solid %4; }\n")
             .arg(QStringLiteral("18px"), css(AppColors::withOpacity(strongText, 0.08)),
                 css(AppColors::withOpacity(strongText, 0.14)), css(brand));
    // Popup menus, tooltips, tab bars.
    s += QStringLiteral(
        "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: 6px 0px; }\n"
        "QMenu::item { padding: 9px 20px 9px 14px; margin: 0px 6px; border-radius: 8px; font-size: %5; }\n"
        "QMenu::item:selected { background: %6; }\n"
        "QMenu::item:disabled { color: %7; }\n"
        "QMenu::separator { height: 1px; background: %8; margin: 6px 12px; }\n"
        "QMenu::icon { padding-left: 10px; }\n")
             .arg(css(c.menuBackground), css(c.menuText), css(line), px(c.menuRadius), px(text.bodyMedium.size),
                 css(AppColors::withOpacity(strongText, 0.07)), css(AppColors::withOpacity(strongText, 0.38)),
                 css(c.divider));
    // The tooltip font is a fixed 12 px and does not follow textScale.
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: %3; padding: 5px 9px;"
                        " font-size: 12px; }\n")
             .arg(css(c.tooltipBackground), css(c.tooltipText), px(c.tooltipRadius));
    // drawBase 0 removes the tab bar's base line, so the selected tab is marked only by its 2 px
    // bottom border. Unselected tabs keep a transparent 2 px border, so selecting one does not
    // shift its label.
    s += QStringLiteral("QTabBar { qproperty-drawBase: 0; }\n"
                        "QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
                        " padding: 10px 16px; color: %1; font-size: %2; font-weight: 500; }\n"
                        "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %4; font-weight: 600; }\n"
                        "QTabBar::tab:hover:!selected { color: %5; }\n"
                        "QTabWidget::pane { border: none; }\n")
             .arg(css(c.tabUnselected), px(text.titleSmall.size), css(c.tabSelected), css(c.tabIndicator),
                 css(strongText));
    // Surfaces by role, for plain containers: setProperty("surface", "panel") and so on.
    s += QStringLiteral(
        "QWidget[surface=\"page\"] { background: %1; }\n"
        "QWidget[surface=\"panel\"] { background: %2; }\n"
        "QFrame[surface=\"card\"] { background: %2; border-radius: %3; }\n"
        "QFrame[divider=\"true\"] { background: %4; border: none; max-height: 1px; min-height: 1px; }\n")
             .arg(css(pageBackground), css(panel), px(c.cardRadius), css(c.divider));
    // Check boxes and radio buttons use the brand colour for their marks.
    s += QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: 8px; }\n").arg(css(strongText));
    return s;
}

} // namespace tl
