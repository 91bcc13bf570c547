#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace tl {

namespace os {
class TrayIcon;
}

// A process-wide flag with change notification.
class WindowVisibleFlag : public QObject {
    Q_OBJECT
public:
    bool value() const { return value_; }
    // Notifies only when the value changes.
    void set(bool value);

signals:
    void changed(bool value);

private:
    bool value_ = true;
};

// The badge drawn on the tray icon: "" for 0, "1" to "9", "9+" above; negative counts as 0.
QString badgeText(int count);
// The tooltip: "TeamLume", then "n thông báo chưa đọc" on a second line while n > 0.
QString trayToolTip(int count);
// `base` with the badge of `count` painted in its upper right corner.
QImage paintBadge(const QImage& base, int count);

// The tray of the main window: an icon with "Mở TeamLume" and "Thoát hẳn"; once it is set up, the
// window's close button hides the window to the tray. `windowVisible` tells whether the main
// window is shown: true at start, false while closing it has hidden it to the tray.
class TrayService : public QObject {
    Q_OBJECT
public:
    using QuitHook = std::function<QCoro::Task<>()>;
    using ExitProcess = std::function<void(int code)>;

    static constexpr std::chrono::milliseconds kQuitLimit {2000};

    static WindowVisibleFlag& windowVisible();
    // The process's tray (the main window's).
    static TrayService& instance();

    TrayService();
    ~TrayService() override;

    // Hooks run, all at once and for at most 2 s, before "Thoát hẳn" ends the process.
    int addBeforeQuit(QuitHook hook);
    void removeBeforeQuit(int id);
    int beforeQuitCount() const { return int(hooks_.size()); }

    // Once: the icon, its tooltip and menu; close prevention on `window` only when the icon could be
    // shown. Logs failures and never throws. `exit` ends the process (tests replace it).
    void init(std::unique_ptr<os::TrayIcon> icon, QWidget* window, const QImage& iconImage, ExitProcess exit = {});
    bool preventsClose() const { return preventClose_; }
    os::TrayIcon* icon() const { return icon_.get(); }

    // Shows `count` on the icon and in its tooltip.
    void showCount(int count);
    // "Thoát hẳn": the hooks (2 s at most), the icon removed, close prevention off, exit code 0.
    QCoro::Task<> quit(std::chrono::milliseconds limit = kQuitLimit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool initialised_ = false;
    bool preventClose_ = false;
    std::unique_ptr<os::TrayIcon> icon_;
    QPointer<QWidget> window_;
    QImage iconImage_;
    ExitProcess exit_;
    std::map<int, QuitHook> hooks_;
    int nextHookId_ = 1;
};

// Shows, restores and focuses the main window; marks it visible. Failures only log.
void bringAppWindowToFront(QWidget* window);

} // namespace tl
