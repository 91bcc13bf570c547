#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/state/providers.h"
#include "src/core/services/realtime_guard.h"

namespace tl {

class TrayService;

// What the last-seen writer and the reminder scan take from outside; tests drive it by hand.
struct BackgroundEnvironment {
    std::function<std::unique_ptr<GuardTimer>(
        std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)>
        startTimer;
    std::function<QDateTime()> now;
    // Calls the backend procedure `name` without parameters; failures are the caller's to ignore.
    std::function<QCoro::Task<>(QString name)> callRpc;
    TrayService* tray = nullptr;

    // Qt timers, the clock, the window's backend client and the process's tray.
    static BackgroundEnvironment forWindow(state::Ref& ref);
};

inline const state::Provider<BackgroundEnvironment> backgroundEnvironmentProvider {
    [](state::Ref& ref) { return BackgroundEnvironment::forWindow(ref); },
    state::ProviderOptions {.name = "backgroundEnvironmentProvider"}};

// Stamps the signed-in user's last-seen time on entering the foreground, every 300 s there, on
// leaving it, when stopped while running and when the app quits from the tray.
class LastSeenWriter {
public:
    static constexpr std::chrono::seconds kPeriod {300};

    explicit LastSeenWriter(BackgroundEnvironment env);
    ~LastSeenWriter();

    void applyForeground(bool foreground);
    void stop();
    QCoro::Task<> touchNow();

private:
    BackgroundEnvironment env_;
    std::unique_ptr<GuardTimer> timer_;
    bool running_ = false;
};

// Runs the backend's task-deadline and calendar reminders on the first entry into the
// foreground, after more than 300 s away, and every 300 s in the foreground.
class DeadlineScanner {
public:
    static constexpr std::chrono::seconds kPeriod {300};

    explicit DeadlineScanner(BackgroundEnvironment env);

    void applyForeground(bool foreground);
    void stop();

private:
    void scan();

    BackgroundEnvironment env_;
    std::unique_ptr<GuardTimer> timer_;
    bool running_ = false;
    std::optional<QDateTime> pausedAt_;
};

// Effects only: one writer (or scanner) per signed-in user, following the app's visibility.
extern const state::Provider<std::shared_ptr<LastSeenWriter>> lastSeenWriterProvider;
extern const state::Provider<std::shared_ptr<DeadlineScanner>> deadlineScanProvider;

} // namespace tl
