/*
 * Runs the main window's tray: an icon whose image carries an unread badge, a close filter that
 * hides the window instead of closing it, and an ordered quit. `init` wires the icon's clicks and
 * menu to `bringAppWindowToFront` and `quit`, follows TaskbarBadgeService to repaint the badge,
 * and installs itself as the window's event filter. `eventFilter` and `bringAppWindowToFront` keep
 * the shared `windowVisible` flag up to date. `quit` runs the registered hooks concurrently under
 * a time limit, then hides the icon and calls the exit function.
 */
#include "src/core/services/tray_service.h"

#include "platform/os/tray_icon.h"
#include "src/core/services/taskbar_badge_service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <QCoro/QCoroTimer>

namespace tl {

namespace {

void log(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace

void WindowVisibleFlag::set(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    emit changed(value);
}

WindowVisibleFlag& TrayService::windowVisible()
{
    static WindowVisibleFlag flag;
    return flag;
}

TrayService& TrayService::instance()
{
    static TrayService service;
    return service;
}

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    return count > 9 ? QStringLiteral("9+") : QString::number(count);
}

QString trayToolTip(int count)
{
    if (count <= 0)
        return QStringLiteral("TeamLume");
    return QStringLiteral("TeamLume\n%1 thông báo chưa đọc").arg(count);
}

QImage paintBadge(const QImage& base, int count)
{
    const QString text = badgeText(count);
    if (text.isEmpty() || base.isNull())
        return base;
    QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle spans half the icon's width for one digit and 0.62 of it for "9+". On a 32-pixel
    // icon that is 16 pixels or about 19.8 pixels, set in the top right corner.
    const qreal side = out.width() * (text.size() > 1 ? 0.62 : 0.5);
    const QRectF badge(out.width() - side, 0, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDC, 0x26, 0x26));
    p.drawEllipse(badge);
    QFont font = p.font();
    font.setBold(true);
    // The font scales with the circle, 0.66 of it for one digit and 0.5 for two, but never below 6
    // pixels. For example, a 16-pixel circle gives int(10.56) = 10.
    font.setPixelSize(qMax(6, int(side * (text.size() > 1 ? 0.5 : 0.66))));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
    return out;
}

TrayService::TrayService() = default;

TrayService::~TrayService()
{
    if (window_)
        window_->removeEventFilter(this);
}

int TrayService::addBeforeQuit(QuitHook hook)
{
    const int id = nextHookId_++;
    hooks_.emplace(id, std::move(hook));
    return id;
}

void TrayService::removeBeforeQuit(int id)
{
    hooks_.erase(id);
}

void TrayService::init(std::unique_ptr<os::TrayIcon> icon, QWidget* window, const QImage& iconImage, ExitProcess exit)
{
    if (initialised_)
        return;
    initialised_ = true;
    // An empty exit function falls back to ending the Qt event loop with the given code.
    exit_ = exit ? std::move(exit) : ExitProcess([](int code) { QCoreApplication::exit(code); });
    iconImage_ = iconImage;
    // The two try blocks are independent. If the tray cannot be set up, the window filter is still
    // installed but with `preventClose_` false, so closing the window really closes it rather than
    // hiding it where no icon could bring it back.
    bool traySetUp = false;
    try {
        if (!icon)
            throw std::runtime_error("không có biểu tượng khay");
        if (!icon->isAvailable())
            throw std::runtime_error("màn hình không có khay hệ thống");
        icon_ = std::move(icon);
        icon_->setMenu({{QStringLiteral("show"), QStringLiteral("Mở TeamLume")}, {},
            {QStringLiteral("quit"), QStringLiteral("Thoát hẳn")}});
        connect(icon_.get(), &os::TrayIcon::clicked, this, [this] { bringAppWindowToFront(window_); });
        connect(icon_.get(), &os::TrayIcon::menuTriggered, this, [this](const QString& key) {
            if (key == QStringLiteral("show"))
                bringAppWindowToFront(window_);
            else if (key == QStringLiteral("quit"))
                quit();
        });
        connect(&TaskbarBadgeService::instance(), &TaskbarBadgeService::countChanged, this,
            [this](int count) { showCount(count); });
        // This paints the count that was current before the connection existed, because
        // `countChanged` fires only on a later change.
        showCount(TaskbarBadgeService::instance().count());
        icon_->show();
        traySetUp = true;
    } catch (const std::exception& error) {
        icon_.reset();
        log(QStringLiteral("TrayService: dựng khay lỗi (bỏ qua): ") + QString::fromUtf8(error.what()));
    }
    try {
        if (!window)
            throw std::runtime_error("không có cửa sổ chính");
        window_ = window;
        preventClose_ = traySetUp;
        window->installEventFilter(this);
    } catch (const std::exception& error) {
        log(QStringLiteral("TrayService: chặn đóng cửa sổ lỗi (bỏ qua): ") + QString::fromUtf8(error.what()));
    }
}

void TrayService::showCount(int count)
{
    if (!icon_)
        return;
    icon_->setIcon(QIcon(QPixmap::fromImage(paintBadge(iconImage_, count))));
    icon_->setToolTip(trayToolTip(count));
}

bool TrayService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Close:
            // Ignoring the close and returning true keeps the event from reaching the window.
            // Without close prevention the event falls through and the window closes normally.
            if (preventClose_) {
                event->ignore();
                window_->hide();
                windowVisible().set(false);
                return true;
            }
            break;
        case QEvent::WindowActivate:
        case QEvent::Show:
            windowVisible().set(true);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> TrayService::quit(std::chrono::milliseconds limit)
{
    // The guard shows whether this service was destroyed during the awaits below; if so, nothing
    // more of it is touched.
    QPointer<TrayService> self(this);
    std::vector<QuitHook> hooks;
    // The hooks are copied first, so a hook that adds or removes hooks while it runs cannot
    // disturb this loop.
    for (const auto& [id, hook] : hooks_)
        hooks.push_back(hook);
    if (!hooks.empty()) {
        auto pending = std::make_shared<int>(int(hooks.size()));
        for (const QuitHook& hook : hooks) {
            // Each hook is wrapped in its own coroutine and invoked here without being awaited, so
            // the hooks run concurrently. The shared counter drops as each one ends, and a thrown
            // exception counts as ended.
            [](QuitHook h, std::shared_ptr<int> left) -> QCoro::Task<> {
                try {
                    co_await h();
                } catch (const std::exception&) {
                }
                --*left;
            }(hook, pending);
        }
        // For example, with the 2000 ms limit and a hook that never ends, the loop checks every 10
        // ms and gives up after about 2000 ms.
        QElapsedTimer clock;
        clock.start();
        // Polled: a hook that never ends must not hold the quit beyond the limit.
        while (*pending > 0 && clock.elapsed() < limit.count())
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    if (!self)
        co_return;
    if (icon_)
        icon_->hide();
    // Close prevention is turned off before exiting, so a close that reaches the window during
    // shutdown is not turned into a hide.
    preventClose_ = false;
    exit_(0);
}

void bringAppWindowToFront(QWidget* window)
{
    // The flag is set before any check, so it reads true even when `window` is null.
    TrayService::windowVisible().set(true);
    try {
        if (!window)
            throw std::runtime_error("không có cửa sổ chính");
        // `show()` alone does not undo minimizing, so `showNormal()` restores the window first.
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    } catch (const std::exception& error) {
        log(QStringLiteral("bringAppWindowToFront lỗi (bỏ qua): ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tl
