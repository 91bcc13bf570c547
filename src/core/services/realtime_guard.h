#pragma once

#include "platform/supabase/realtime_channel.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tl::supabase {
class RealtimeClient;
}

namespace tl {

// A running timer of the guard; destroying it cancels it.
class GuardTimer {
public:
    virtual ~GuardTimer() = default;
};

// A QTimer behind GuardTimer: fires `fire` after `delay` (every `delay` when periodic) until it is
// destroyed; may be destroyed from its own `fire`.
std::unique_ptr<GuardTimer> startQtTimer(std::chrono::milliseconds delay, bool periodic, std::function<void()> fire);

// What the guard needs from outside: timers, a random source and the realtime client.
// Tests replace the timers and the random source to drive the back-off by hand.
struct GuardEnvironment {
    std::function<std::unique_ptr<GuardTimer>(
        std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)>
        startTimer;
    // A whole number uniformly drawn from [0, bound).
    std::function<int(int bound)> random;
    // The window's backend client's realtime (backendClient(ref).realtime()); without one the
    // guard opens nothing.
    supabase::RealtimeClient* realtime = nullptr;
};

// Keeps one long-lived realtime channel alive for its owner: subscribes it, rebuilds it with
// back-off after any status but subscribed, checks every 45 s that the client still holds it,
// and tells the owner after every reconnection but the first.
class RealtimeGuard : public QObject {
    Q_OBJECT

public:
    using BuildChannel = std::function<std::shared_ptr<supabase::RealtimeChannel>(const QString& topic)>;

    static constexpr std::chrono::milliseconds kHealthInterval {45000};

    RealtimeGuard(QString topic, BuildChannel buildChannel, std::function<void()> onReconnected = {},
        bool uniqueTopic = true, GuardEnvironment environment = {});
    ~RealtimeGuard() override;

    void start();
    void dispose();

    std::shared_ptr<supabase::RealtimeChannel> channel() const { return channel_; }
    qint64 attempt() const { return attempt_; }

private:
    void open();
    void onSubscribeStatus(supabase::SubscribeStatus status);
    std::chrono::milliseconds nextDeadDelay();
    void rebuild();
    void remove(const std::shared_ptr<supabase::RealtimeChannel>& channel);
    void healthCheck();
    void runGuarded(void (RealtimeGuard::*step)());
    supabase::RealtimeClient* realtime() const;

    QString topic_;
    BuildChannel buildChannel_;
    std::function<void()> onReconnected_;
    bool uniqueTopic_;
    GuardEnvironment env_;
    std::shared_ptr<supabase::RealtimeChannel> channel_;
    std::unique_ptr<GuardTimer> deadTimer_;
    std::unique_ptr<GuardTimer> healthTimer_;
    bool disposed_ = false;
    bool firstSubscriptionPending_ = true;
    qint64 topicSequence_ = 0;
    qint64 attempt_ = 0;
};

} // namespace tl
