#include "src/core/theme/theme_host.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include "src/core/theme/app_style.h"

static void initAssetResources() { Q_INIT_RESOURCE(assets); }

namespace tl {

namespace {

constexpr const char* kHostName = "tl_theme_host";

const AppTheme& fallbackTheme()
{
    static const AppTheme theme = AppTheme::light();
    return theme;
}

}  // namespace

void ensureAppResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initAssetResources();
    const QDir fonts(QStringLiteral(":/teamlume/fonts"));
    for (const QString& f : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(f));
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) {
        const QString system = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
        if (QFile::exists(system))
            QFontDatabase::addApplicationFont(system);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
}

bool systemPrefersDark()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    return window.lightness() < text.lightness();
}

ThemeHost::ThemeHost(QWidget* window, ThemeMode mode, qreal textScale)
    : QObject(window), window_(window), mode_(mode), textScale_(textScale)
{
    setObjectName(QLatin1String(kHostName));
    window->installEventFilter(this);
}

ThemeHost* ThemeHost::install(QWidget* window, ThemeMode mode, qreal textScale)
{
    Q_ASSERT(window);
    ensureAppResources();
    window = window->window();
    if (auto* existing = window->findChild<ThemeHost*>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly)) {
        existing->mode_ = mode;
        existing->textScale_ = textScale;
        existing->rebuild();
        return existing;
    }
    auto* host = new ThemeHost(window, mode, textScale);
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
        window_->setPalette(theme_.palette());
        window_->setFont(theme_.defaultFont());
        window_->setStyleSheet(theme_.styleSheet());
        window_->setAutoFillBackground(true);
    }
    emit themeChanged();
}

bool ThemeHost::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop switched between light and dark: follow it when the mode says so.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == window_ && mode_ == ThemeMode::System) {
        const bool dark = systemPrefersDark();
        if (dark != theme_.isDark())
            rebuild();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tl
