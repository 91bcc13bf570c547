#pragma once

// The update banner's state machine: a check 30 s after the banner first shows and every 1800 s,
// a background download, a 10 s countdown held during calls, then the installer.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/app_update_info.h"

namespace tl {

class GuardTimer;
class WindowsUpdater;
struct UpdateEnvironment;

enum class DesktopUpdatePhase { Hidden, Downloading, Ready, Installing, Failed };

struct DesktopUpdateState {
    DesktopUpdatePhase phase = DesktopUpdatePhase::Hidden;
    std::optional<AppUpdateInfo> release;
    std::optional<double> progress; // none while the total is unknown
    std::optional<QString> message;
    std::optional<int> secondsLeft; // none while the countdown is held
};

// The card's texts for a state.
QString updateBannerTitle(const DesktopUpdateState& state);
QString updateBannerSubtitle(const DesktopUpdateState& state);

class DesktopUpdateNotifier : public state::Notifier<DesktopUpdateState> {
public:
    static constexpr std::chrono::seconds kFirstCheck {30};
    static constexpr std::chrono::seconds kCheckPeriod {1800};
    static constexpr std::chrono::seconds kTick {1};
    static constexpr int kCountdown = 10;

    ~DesktopUpdateNotifier() override;

    void installNow();
    void retry();
    void dismiss();
    void openManualDownload();

    bool isDownloading() const { return downloading_; }
    std::optional<qint64> dismissedCode() const { return dismissedCode_; }

protected:
    DesktopUpdateState build() override;

private:
    QCoro::Task<> check();
    QCoro::Task<> download(AppUpdateInfo release);
    QCoro::Task<> install();
    void startCountdown(const AppUpdateInfo& release);
    void tick(const AppUpdateInfo& release);
    bool inCall() const;

    std::shared_ptr<UpdateEnvironment> env_;
    std::shared_ptr<WindowsUpdater> updater_;
    std::unique_ptr<GuardTimer> firstCheckTimer_;
    std::unique_ptr<GuardTimer> checkTimer_;
    std::unique_ptr<GuardTimer> countdownTimer_;
    int remaining_ = kCountdown;
    bool downloading_ = false;
    std::optional<qint64> dismissedCode_;
};

extern const state::NotifierProvider<DesktopUpdateNotifier> desktopUpdateProvider;

} // namespace tl
