/*
 * Turns update state into banner texts and runs the desktop update sequence. build takes the
 * environment and the updater and starts the check timers. A check that finds a release that was
 * not dismissed starts a download. A finished download starts a per-second countdown that runs
 * install when it reaches zero. downloading_ stops checks and retries from overlapping.
 * dismissedCode_ keeps a dismissed release from coming back on later checks.
 */
#include "src/features/updates/providers/desktop_update_notifier.h"

#include <QPointer>
#include <QUrl>

#include <cmath>

#include "src/core/services/realtime_guard.h"
#include "src/features/updates/providers/update_providers.h"
#include "src/features/updates/services/windows_updater.h"

namespace tl {

QString updateBannerTitle(const DesktopUpdateState& state)
{
    switch (state.phase) {
    case DesktopUpdatePhase::Failed:
        return QStringLiteral("Không cập nhật được");
    case DesktopUpdatePhase::Installing:
        return QStringLiteral("Đang cập nhật");
    default:
        return QStringLiteral("Đã có phiên bản cập nhật mới");
    }
}

QString updateBannerSubtitle(const DesktopUpdateState& state)
{
    // Empty when the state carries no release.
    const QString v = state.release ? state.release->versionName : QString();
    switch (state.phase) {
    case DesktopUpdatePhase::Downloading:
        if (!state.progress)
            return QStringLiteral("Đang tải bản ") + v + QStringLiteral("…");
        // The fraction is scaled and rounded, e.g. 0.426 shows as "43%"; with no fraction the
        // percentage is left off.
        return QStringLiteral("Đang tải bản ") + v + QStringLiteral("… ")
            + QString::number(qRound64(*state.progress * 100)) + QStringLiteral("%");
    case DesktopUpdatePhase::Ready:
        // secondsLeft is cleared while a call holds the countdown, which selects the "after the
        // call" text.
        if (state.secondsLeft)
            return QStringLiteral("Phiên bản ") + v + QStringLiteral(" đã sẵn sàng — tự cài sau ")
                + QString::number(*state.secondsLeft) + QStringLiteral(" giây.");
        return QStringLiteral("Phiên bản ") + v + QStringLiteral(" đã tải xong — sẽ cài sau khi kết thúc cuộc gọi.");
    case DesktopUpdatePhase::Installing:
        return QStringLiteral("Đang cài đặt, app sẽ tự mở lại…");
    case DesktopUpdatePhase::Failed:
        return state.message ? *state.message : QStringLiteral("Cập nhật thất bại.");
    case DesktopUpdatePhase::Hidden:
        break;
    }
    return {};
}

DesktopUpdateNotifier::~DesktopUpdateNotifier() = default;

DesktopUpdateState DesktopUpdateNotifier::build()
{
    env_ = std::make_shared<UpdateEnvironment>(ref().read(updateEnvironmentProvider));
    updater_ = ref().read(windowsUpdaterProvider);
    // Without a timer factory nothing is scheduled, and checks never run on their own.
    if (env_->startTimer) {
        // The first-check timer fires once; the periodic one repeats.
        firstCheckTimer_ = env_->startTimer(kFirstCheck, false, [this] { check(); });
        checkTimer_ = env_->startTimer(kCheckPeriod, true, [this] { check(); });
    }
    return {};
}

bool DesktopUpdateNotifier::inCall() const
{
    return env_->inCall && env_->inCall();
}

QCoro::Task<> DesktopUpdateNotifier::check()
{
    // Skipped while a download is running or a call is active.
    if (downloading_ || inCall())
        co_return;
    // The lifetime token and the updater copy are taken before the await; a dead token afterwards
    // means no member is touched.
    auto life = lifetime();
    std::shared_ptr<WindowsUpdater> updater = updater_;
    const std::optional<AppUpdateInfo> release = co_await checkDesktopUpdate(updater);
    // downloading_ is checked again because a retry may have started a download while this check
    // was waiting.
    if (!life || !release || downloading_)
        co_return;
    // Only the dismissed release is skipped; a release with a different code downloads as usual.
    if (dismissedCode_ && *dismissedCode_ == UpdateInfoService::codeOf(*release))
        co_return;
    co_await download(*release);
}

QCoro::Task<> DesktopUpdateNotifier::download(AppUpdateInfo release)
{
    // Set before the first await, so a check that starts meanwhile backs off.
    downloading_ = true;
    setState({.phase = DesktopUpdatePhase::Downloading, .release = release});
    auto life = lifetime();
    QPointer<DesktopUpdateNotifier> self(this);
    // Progress that arrives after the phase has left Downloading, for example after dismiss or an
    // error, is dropped.
    auto onProgress = [self, release](std::optional<double> fraction) {
        if (!self || !self->mounted() || self->state().phase != DesktopUpdatePhase::Downloading)
            return;
        self->setState({.phase = DesktopUpdatePhase::Downloading, .release = release, .progress = fraction});
    };
    auto onError = [self, release](QString message) {
        if (!self || !self->mounted())
            return;
        self->setState({.phase = DesktopUpdatePhase::Failed, .release = release, .message = message});
    };
    std::shared_ptr<WindowsUpdater> updater = updater_;
    const bool ready = co_await downloadDesktopUpdate(updater, release, onError, onProgress);
    if (!life)
        co_return;
    downloading_ = false;
    // The countdown starts only if the phase is still Downloading; an error (Failed) or a dismiss
    // (Hidden) prevents it.
    if (ready && state().phase == DesktopUpdatePhase::Downloading)
        startCountdown(release);
}

void DesktopUpdateNotifier::startCountdown(const AppUpdateInfo& release)
{
    remaining_ = kCountdown;
    setState({.phase = DesktopUpdatePhase::Ready, .release = release, .secondsLeft = kCountdown});
    // Any earlier countdown timer is dropped before a new one starts.
    countdownTimer_.reset();
    if (env_->startTimer)
        countdownTimer_ = env_->startTimer(kTick, true, [this, release] { tick(release); });
}

void DesktopUpdateNotifier::tick(const AppUpdateInfo& release)
{
    // A tick that finds the phase is no longer Ready stops its own timer.
    if (state().phase != DesktopUpdatePhase::Ready) {
        countdownTimer_.reset();
        return;
    }
    // During a call, the count resets to 10 and secondsLeft is cleared once. After the call, ticks
    // count down again from 10.
    if (inCall()) {
        remaining_ = kCountdown;
        if (state().secondsLeft)
            setState({.phase = DesktopUpdatePhase::Ready, .release = release});
        return;
    }
    // Ticks go 9, 8 … 1, and the tenth tick reaches 0 and installs, about 10 s after Ready when no
    // call intervenes.
    remaining_ -= 1;
    if (remaining_ <= 0) {
        countdownTimer_.reset();
        installNow();
        return;
    }
    setState({.phase = DesktopUpdatePhase::Ready, .release = release, .secondsLeft = remaining_});
}

void DesktopUpdateNotifier::installNow()
{
    install();
}

QCoro::Task<> DesktopUpdateNotifier::install()
{
    // Stopped so that no tick runs once installing has begun.
    countdownTimer_.reset();
    // The release is kept so a failure card can still show its version.
    const std::optional<AppUpdateInfo> release = state().release;
    setState({.phase = DesktopUpdatePhase::Installing, .release = release});
    QPointer<DesktopUpdateNotifier> self(this);
    auto onError = [self, release](QString message) {
        if (!self || !self->mounted())
            return;
        self->setState({.phase = DesktopUpdatePhase::Failed, .release = release, .message = message});
    };
    std::shared_ptr<WindowsUpdater> updater = updater_;
    co_await installDownloadedDesktopUpdate(updater, onError);
}

void DesktopUpdateNotifier::retry()
{
    const std::optional<AppUpdateInfo> release = state().release;
    // Restarts the whole download of the shown release, and only when no download is running.
    if (release && !downloading_)
        download(*release);
}

void DesktopUpdateNotifier::dismiss()
{
    countdownTimer_.reset();
    // A running download is cancelled in the updater.
    if (state().phase == DesktopUpdatePhase::Downloading)
        updater_->cancelDownload();
    if (state().release)
        dismissedCode_ = UpdateInfoService::codeOf(*state().release);
    // An empty state is the Hidden phase, so the banner goes away.
    setState({});
}

void DesktopUpdateNotifier::openManualDownload()
{
    const std::optional<AppUpdateInfo> release = state().release;
    // Does nothing without a release URL or a way to open it.
    if (!release || !release->url || !env_->openExternal)
        return;
    const QUrl url(*release->url);
    const QString scheme = url.scheme().toLower();
    // Only web addresses leave the program; any other scheme in a manifest is ignored.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        env_->openExternal(url);
}

const state::NotifierProvider<DesktopUpdateNotifier> desktopUpdateProvider {
    state::ProviderOptions {.name = "desktopUpdateProvider"}};

} // namespace tl
