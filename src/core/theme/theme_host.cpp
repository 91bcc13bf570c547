#include "src/core/theme/theme_host.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "src/core/theme/app_assets.h"
#include "src/core/theme/app_style.h"

static void initAssetResources()
{
    Q_INIT_RESOURCE(assets);
}

namespace tl {

namespace {

constexpr const char* kHostName = "tl_theme_host";

// The desktop's own palette, taken before the first theme replaces the application palette.
QPalette& desktopPalette()
{
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

const AppTheme& fallbackTheme()
{
    static const AppTheme theme = AppTheme::light();
    return theme;
}

} // namespace

namespace {

void installAppStyle()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
}

} // namespace

void ensureAppAssets()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Stylesheets otherwise stop the window's palette and font from reaching its widgets.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    desktopPalette();
    initAssetResources();
    const QDir fonts(QStringLiteral(":/teamlume/fonts"));
    for (const QString& f : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(f));
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) {
        const QString system = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
        if (QFile::exists(system))
            QFontDatabase::addApplicationFont(system);
    }
    // The first icon is often drawn from inside the current style (a tool button's label):
    // replacing the style there would delete it while it draws. The style waits for the loop.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &installAppStyle, Qt::QueuedConnection);
}

void ensureAppResources()
{
    ensureAppAssets();
    installAppStyle();
}

bool systemPrefersDark()
{
    const QPalette& p = desktopPalette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

ThemeHost::ThemeHost(QWidget* window, ThemeMode mode, qreal textScale, ThemeReach reach)
    : QObject(window)
    , window_(window)
    , mode_(mode)
    , textScale_(textScale)
    , reach_(reach)
{
    setObjectName(QLatin1String(kHostName));
}

ThemeHost* ThemeHost::install(QWidget* window, ThemeMode mode, qreal textScale, ThemeReach reach)
{
    Q_ASSERT(window);
    ensureAppResources();
    window = window->window();
    if (auto* existing = window->findChild<ThemeHost*>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly)) {
        existing->mode_ = mode;
        existing->textScale_ = textScale;
        existing->reach_ = reach;
        existing->rebuild();
        return existing;
    }
    auto* host = new ThemeHost(window, mode, textScale, reach);
    host->rebuild();
    return host;
}

ThemeHost* ThemeHost::of(const QWidget* widget)
{
    const QWidget* w = widget ? widget->window() : nullptr;
    while (w) {
        if (auto* host = w->findChild<ThemeHost*>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly))
            return host;
        const QWidget* parent = w->parentWidget();
        w = parent ? parent->window() : nullptr;
    }
    return nullptr;
}

const AppTheme& AppTheme::of(const QWidget* widget)
{
    if (ThemeHost* host = ThemeHost::of(widget))
        return host->theme();
    return fallbackTheme();
}

void ThemeHost::setMode(ThemeMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    rebuild();
}

void ThemeHost::setTextScale(qreal scale)
{
    if (scale <= 0 || qFuzzyCompare(scale, textScale_))
        return;
    textScale_ = scale;
    rebuild();
}

void ThemeHost::rebuild()
{
    const bool dark = mode_ == ThemeMode::Dark || (mode_ == ThemeMode::System && systemPrefersDark());
    theme_ = AppTheme::build(dark ? Brightness::Dark : Brightness::Light, textScale_);
    if (window_) {
        // The stylesheet first: polishing under a new sheet resets palettes, so the palette and
        // font applied after it are the ones that propagate to the window's widgets.
        window_->setStyleSheet(theme_.styleSheet());
        window_->setPalette(theme_.palette());
        window_->setFont(theme_.defaultFont());
        // Popups, tooltips and widgets polished before they joined the window take the
        // application's palette: keep it on the main window's theme.
        if (reach_ == ThemeReach::Application) {
            QApplication::setPalette(theme_.palette());
            QApplication::setFont(theme_.defaultFont());
        }
        window_->setAutoFillBackground(true);
    }
    emit themeChanged();
}

} // namespace tl
