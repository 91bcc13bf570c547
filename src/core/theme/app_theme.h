#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPalette>
#include <QString>

class QWidget;

namespace tl {

enum class Brightness { Light, Dark };

// The colour roles of the scheme the themes are built on. Roles the app's own tables fix keep
// those values exactly; the rest are tonal steps derived from the brand colour.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary;
    QColor error, onError, errorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface;
    QColor shadow, scrim;
};

// One text style in logical pixels. `font()` gives the QFont with family, fallbacks, weight and
// letter spacing; the colour is separate because Qt keeps it in the palette.
struct TextStyle {
    qreal size = 14;
    int weight = 400; // CSS weight, 100..900
    qreal letterSpacing = 0; // logical pixels
    qreal height = 0; // line height as a multiple of size; 0 = the font's own
    bool evenLeading = false; // extra leading split evenly above and below
    QColor color;

    QFont font() const;
    qreal lineHeight() const; // in logical pixels
    TextStyle withSize(qreal px) const
    {
        TextStyle s = *this;
        s.size = px;
        return s;
    }
    TextStyle withWeight(int w) const
    {
        TextStyle s = *this;
        s.weight = w;
        return s;
    }
    TextStyle withColor(const QColor& c) const
    {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

// The slots by name, for code that picks a style at run time (labels, delegates).
enum class TextSlot {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall
};

// Scrollbar look, resolved per interaction state at paint time.
struct ScrollbarTheme {
    qreal thickness(bool hovered, bool dragged) const { return (hovered || dragged) ? 10 : 6; }
    QColor thumb(bool hovered, bool dragged) const;
    QColor thumbBase;
    qreal radius = 8;
    qreal crossMargin = 3; // across the scroll axis
    qreal mainMargin = 6; // along it
    qreal minThumbLength = 48;
};

struct ComponentTheme {
    // App bar
    QColor appBarBackground, appBarForeground, appBarIcon;
    TextStyle appBarTitle;
    // Card
    QColor cardColor;
    qreal cardRadius = 16;
    // Text input
    QColor inputFill, inputBorder, inputFocusBorder;
    qreal inputRadius = 10, inputBorderWidth = 1, inputFocusBorderWidth = 1.6;
    QMarginsF inputPadding {16, 12, 16, 12};
    // Buttons (filled, elevated, outlined, text)
    QColor buttonBackground, buttonForeground, outlinedBorder;
    qreal buttonRadius = 10, buttonMinHeight = 48;
    TextStyle buttonLabel, textButtonLabel;
    // Navigation bar of narrow layouts
    qreal navBarHeight = 64;
    QColor navBarBackground, navSelected, navUnselected;
    // Dialog
    QColor dialogBackground;
    qreal dialogElevation = 8, dialogRadius = 20;
    QColor dialogShadow;
    // Popup menu
    QColor menuBackground, menuText;
    qreal menuRadius = 14, menuElevation = 8;
    // Bottom sheet: top corners rounded, bottom corners square
    QColor sheetBackground;
    qreal sheetTopRadius = 20;
    // Tab bar
    QColor tabIndicator, tabSelected, tabUnselected;
    // Tooltip
    QColor tooltipBackground, tooltipText;
    qreal tooltipRadius = 8;
    // List tile, divider, snack bar
    QColor listTileIcon;
    QColor divider;
    qreal snackRadius = 12;
    ScrollbarTheme scrollbar;
};

// Painted lists: the look shared by every long list, then one struct per kind of row. Rows read
// these at paint time and hard-code no colour or size.
struct ListStyle {
    QColor background, hover, pressed, selected, highlight;
    QColor divider;
    qreal scrollbarGutter = 12; // room kept free for the overlay scroll bar
};
struct MessageRowStyle {
    QMarginsF padding {8, 2, 14, 1};
    qreal runTop = 8; // top padding of the first message of a run
    qreal avatarSize = 26, avatarGap = 6;
    qreal bubbleRadius = 12, bubbleTailRadius = 4; // the tail: the sender's side inside a run
    qreal bubbleMaxWidth = 440, bubbleMaxWidthRatio = 0.68; // the ratio applies to the window's width
    QMarginsF bubblePadding {12, 8, 12, 8};
    QColor bubbleMine, bubbleOther, textMine, textOther, link;
    TextStyle text, sender, time;
    QColor dayPillBackground, dayPillText; // day and time-gap headers
    TextStyle dayPill;
    qreal mediaMaxHeight = 320, mediaRadius = 12;
    QColor mediaPlaceholder;
    QColor gridTile, gridTileFailed, gridTileIcon; // picture tiles of a grid before or without their picture
    QColor cardText; // sticker and buzz cards
    QColor textSelection; // text selected with the pointer
};
struct ChatRowStyle {
    qreal height = 72, avatarSize = 48, accentBarWidth = 3, accentBarHeight = 48;
    QMarginsF padding {12, 12, 12, 12};
    qreal avatarGap = 12, dividerIndent = 72;
    TextStyle name, preview, time;
    QColor unreadAccent, selectedBackground, draftPrefix, onlineDot;
};
struct CommentRowStyle {
    QMarginsF padding {16, 8, 16, 8};
    qreal avatarSize = 30, avatarGap = 10, boxRadius = 12, actionGap = 12, actionIcon = 13;
    TextStyle author, text, meta, action;
    QColor link, boxBackground, highlight, actionColor, danger;
};
struct PeopleRowStyle {
    qreal height = 64, avatarSize = 40, avatarGap = 12;
    QMarginsF padding {16, 12, 16, 12};
    TextStyle name, subtitle;
};
struct ListStyles {
    ListStyle list;
    MessageRowStyle message;
    ChatRowStyle chat;
    CommentRowStyle comment;
    PeopleRowStyle people;
};

// One built theme: scheme, named colours, the twelve text slots and component settings, and
// their translation into Qt (palette, default font, stylesheet). Values; cheap to copy.
struct AppTheme {
    Brightness brightness = Brightness::Light;
    qreal textScale = 1.0;
    ColorScheme scheme;
    // Named colours
    QColor pageBackground, panel, strongText, mutedText, faintText, line, raisedDialog, raisedMenu;
    TextTheme text;
    ComponentTheme components;
    ListStyles lists;

    bool isDark() const { return brightness == Brightness::Dark; }
    // A colour of its own for a component: one of two fixed values by brightness.
    QColor pick(QRgb light, QRgb dark) const { return QColor::fromRgba(isDark() ? dark : light); }
    const TextStyle& style(TextSlot slot) const;

    QPalette palette() const;
    QFont defaultFont() const;
    QString styleSheet() const;

    // Fresh themes, built on every call by one routine.
    static AppTheme light(qreal textScale = 1.0);
    static AppTheme dark(qreal textScale = 1.0);
    static AppTheme build(Brightness brightness, qreal textScale = 1.0);

    // The theme of the window that holds `widget` (the light theme outside any themed window).
    static const AppTheme& of(const QWidget* widget);
};

// The family the theme's "HankenGrotesk" is installed under, and the fallbacks in order.
QStringList appFontFamilies();
// A font of `px` logical pixels with the app's families.
QFont appFont(qreal px, int weight = 400);

} // namespace tl
