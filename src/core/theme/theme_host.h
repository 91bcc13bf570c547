#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "src/core/theme/app_theme.h"

namespace tl {

enum class ThemeMode { System, Light, Dark };
// Whether a window's theme is also the application's (the palette and font that popups and
// widgets polished outside any window take). Only the main window's is: a window with a fixed
// look of its own (the dark media window) must not recolour the others.
enum class ThemeReach { Application, WindowOnly };

// The theme of one window. Installed on a top-level widget, it applies the theme's palette,
// default font and generated stylesheet to it and swaps them at run time (light/dark, text
// scale) without a restart; widgets of the window read it through `AppTheme::of(widget)` and
// repaint on QEvent::PaletteChange, which every switch sends down the tree.
class ThemeHost : public QObject {
    Q_OBJECT
public:
    // Themes `window` and returns its host (the existing one when already installed).
    static ThemeHost* install(QWidget* window, ThemeMode mode = ThemeMode::System, qreal textScale = 1.0,
        ThemeReach reach = ThemeReach::Application);
    // The host of the window that holds `widget`; popups and sub-dialogs find the host of the
    // window they belong to. Null outside any themed window.
    static ThemeHost* of(const QWidget* widget);

    const AppTheme& theme() const { return theme_; }
    ThemeMode mode() const { return mode_; }
    void setMode(ThemeMode mode);
    qreal textScale() const { return textScale_; }
    void setTextScale(qreal scale);
    QWidget* window() const { return window_; }

signals:
    void themeChanged();

private:
    ThemeHost(QWidget* window, ThemeMode mode, qreal textScale, ThemeReach reach);
    void rebuild();

    QPointer<QWidget> window_;
    ThemeMode mode_;
    qreal textScale_;
    ThemeReach reach_;
    AppTheme theme_;
};

// True when the desktop asks for dark colours (its palette as the program started), the choice
// of ThemeMode::System.
bool systemPrefersDark();

// Registers the vendored fonts and images and installs the app's widget style. Idempotent;
// ThemeHost::install calls it, code painting before any window exists (benchmarks) may too.
void ensureAppResources();

} // namespace tl
