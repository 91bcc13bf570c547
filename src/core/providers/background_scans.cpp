/*
 * Runs two per-user background jobs in step with the app's visibility: a writer that stamps
 * last-seen through the touch_last_seen procedure, and a scanner that calls the two reminder
 * procedures. Both take their timers, clock and backend calls from a BackgroundEnvironment, so
 * tests can drive them. Each provider builds its job only while a user id exists, gives it the
 * current visibility and every later change, and stops it on dispose.
 */
#include "src/core/providers/background_scans.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/services/tray_service.h"

#include <QPointer>

namespace tl {

namespace {

template <typename Service> void followVisibility(state::Ref& ref, const std::shared_ptr<Service>& service)
{
    // The current visibility is applied at once because the listener reports only later changes;
    // the weak pointer keeps the listener from holding the service alive.
    service->applyForeground(ref.read(appVisibilityProvider).visibility == AppVisibility::Foreground);
    std::weak_ptr<Service> weak = service;
    ref.listen(appVisibilityProvider, [weak](const std::optional<AppVisibilityState>&, const AppVisibilityState& next) {
        if (auto s = weak.lock())
            s->applyForeground(next.visibility == AppVisibility::Foreground);
    });
}

// An empty call does nothing and any std::exception is swallowed, so a background tick never
// raises.
QCoro::Task<> ignoringFailures(std::function<QCoro::Task<>(QString)> call, QString name)
{
    try {
        if (call)
            co_await call(name);
    } catch (const std::exception&) {
    }
}

} // namespace

BackgroundEnvironment BackgroundEnvironment::forWindow(state::Ref& ref)
{
    BackgroundEnvironment env;
    env.startTimer = startQtTimer;
    env.now = [] { return QDateTime::currentDateTime(); };
    // Guarded by QPointer: once the window's container is gone, the call returns without reaching
    // the backend.
    QPointer<state::ProviderContainer> container(&ref.container());
    env.callRpc = [container](QString name) -> QCoro::Task<> {
        if (!container)
            co_return;
        co_await backendClient(*container).rpc(name);
    };
    env.tray = &TrayService::instance();
    return env;
}

LastSeenWriter::LastSeenWriter(BackgroundEnvironment env)
    : env_(std::move(env))
{
}

LastSeenWriter::~LastSeenWriter() = default;

void LastSeenWriter::applyForeground(bool foreground)
{
    if (foreground) {
        // The running flag turns repeated foreground signals into no-ops; the periodic timer is
        // made once and dropped on leaving the foreground.
        if (running_)
            return;
        running_ = true;
        touchNow();
        if (!timer_)
            timer_ = env_.startTimer(kPeriod, true, [this] { touchNow(); });
        return;
    }
    if (!running_)
        return;
    running_ = false;
    // The timer goes before the final stamp, so the last value written marks when the user left.
    timer_.reset();
    touchNow();
}

void LastSeenWriter::stop()
{
    timer_.reset();
    if (running_) {
        running_ = false;
        touchNow();
    }
}

QCoro::Task<> LastSeenWriter::touchNow()
{
    return ignoringFailures(env_.callRpc, QStringLiteral("touch_last_seen"));
}

DeadlineScanner::DeadlineScanner(BackgroundEnvironment env)
    : env_(std::move(env))
{
}

void DeadlineScanner::applyForeground(bool foreground)
{
    if (foreground) {
        if (running_)
            return;
        running_ = true;
        // Example: paused at 10:00:00 and back at 10:04:00 is 240 s, not over 300, so there is no
        // scan; back at 10:05:01 is 301 s, so it scans. The first entry has no pause time and
        // scans.
        if (!pausedAt_ || pausedAt_->secsTo(env_.now()) > kPeriod.count())
            scan();
        if (!timer_)
            timer_ = env_.startTimer(kPeriod, true, [this] { scan(); });
        return;
    }
    if (!running_)
        return;
    running_ = false;
    pausedAt_ = env_.now();
    timer_.reset();
}

void DeadlineScanner::stop()
{
    timer_.reset();
    running_ = false;
}

void DeadlineScanner::scan()
{
    // The procedures run in turn, each ignoring its own failure, so event reminders still run
    // after a failed deadline run.
    [](std::function<QCoro::Task<>(QString)> call) -> QCoro::Task<> {
        co_await ignoringFailures(call, QStringLiteral("run_deadline_reminders"));
        co_await ignoringFailures(call, QStringLiteral("run_event_reminders"));
    }(env_.callRpc);
}

const state::Provider<std::shared_ptr<LastSeenWriter>> lastSeenWriterProvider {
    [](state::Ref& ref) -> std::shared_ptr<LastSeenWriter> {
        if (!ref.watch(currentUserIdProvider))
            return nullptr;
        const BackgroundEnvironment env = ref.read(backgroundEnvironmentProvider);
        auto writer = std::make_shared<LastSeenWriter>(env);
        QPointer<TrayService> tray(env.tray);
        std::weak_ptr<LastSeenWriter> weak = writer;
        // The quit hook holds only a weak pointer; without a tray the hook id stays 0 and nothing
        // is removed on dispose.
        const int hook = tray ? tray->addBeforeQuit([weak]() -> QCoro::Task<> {
            if (auto w = weak.lock())
                co_await w->touchNow();
        })
                              : 0;
        followVisibility(ref, writer);
        ref.onDispose([tray, hook, writer] {
            if (tray)
                tray->removeBeforeQuit(hook);
            writer->stop();
        });
        return writer;
    },
    state::ProviderOptions {.name = "lastSeenWriterProvider"}};

const state::Provider<std::shared_ptr<DeadlineScanner>> deadlineScanProvider {
    [](state::Ref& ref) -> std::shared_ptr<DeadlineScanner> {
        if (!ref.watch(currentUserIdProvider))
            return nullptr;
        auto scanner = std::make_shared<DeadlineScanner>(ref.read(backgroundEnvironmentProvider));
        followVisibility(ref, scanner);
        ref.onDispose([scanner] { scanner->stop(); });
        return scanner;
    },
    state::ProviderOptions {.name = "deadlineScanProvider"}};

} // namespace tl
