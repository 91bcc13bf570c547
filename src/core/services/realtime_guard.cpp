/*
 * Keeps a realtime channel subscribed, rebuilding it after failures with timers and randomness
 * drawn from a replaceable environment. start opens a channel and a periodic health check. Every
 * status other than Subscribed arms at most one dead timer, whose firing removes the channel and
 * opens a new one after a back-off that grows with attempt_. Subscribed clears that timer and the
 * count and, after the first time, calls onReconnected_. Timer callbacks go through runGuarded so
 * exceptions stay inside, and dispose stops both timers and removes the channel.
 */
#include "src/core/services/realtime_guard.h"

#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace tl {

namespace {

class QtGuardTimer final : public GuardTimer {
public:
    QtGuardTimer(std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)
        : timer_(new QTimer)
    {
        timer_->setSingleShot(!periodic);
        // The timer is the connection's context, so the connection ends with the timer itself.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(delay);
    }
    // The timer may be the one whose timeout is running now.
    ~QtGuardTimer() override
    {
        // Stopped at once so it cannot fire again; the event loop frees it later.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

} // namespace

std::unique_ptr<GuardTimer> startQtTimer(std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)
{
    return std::make_unique<QtGuardTimer>(delay, periodic, std::move(fire));
}

RealtimeGuard::RealtimeGuard(QString topic, BuildChannel buildChannel, std::function<void()> onReconnected,
    bool uniqueTopic, GuardEnvironment environment)
    : topic_(std::move(topic))
    , buildChannel_(std::move(buildChannel))
    , onReconnected_(std::move(onReconnected))
    , uniqueTopic_(uniqueTopic)
    , env_(std::move(environment))
{
    // A missing timer or random source falls back to Qt's timer and global random generator.
    if (!env_.startTimer) {
        env_.startTimer = startQtTimer;
    }
    if (!env_.random)
        env_.random = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
}

RealtimeGuard::~RealtimeGuard()
{
    dispose();
}

supabase::RealtimeClient* RealtimeGuard::realtime() const
{
    return env_.realtime;
}

void RealtimeGuard::start()
{
    if (disposed_)
        return;
    open();
    if (!healthTimer_)
        healthTimer_ = env_.startTimer(kHealthInterval, true, [this] { runGuarded(&RealtimeGuard::healthCheck); });
}

void RealtimeGuard::dispose()
{
    disposed_ = true;
    deadTimer_.reset();
    healthTimer_.reset();
    remove(std::exchange(channel_, nullptr));
}

void RealtimeGuard::open()
{
    QString topic = topic_;
    // Each opening gets a new suffix, e.g. "room:0", then "room:1" after the first rebuild, so a
    // new channel never reuses the removed channel's topic.
    if (uniqueTopic_)
        topic += QLatin1Char(':') + QString::number(topicSequence_++);
    auto channel = buildChannel_(topic);
    QPointer<RealtimeGuard> self(this);
    // The QPointer check makes a status arriving after the guard is destroyed do nothing.
    channel->subscribe([self](supabase::SubscribeStatus status, const QString&) {
        if (self)
            self->onSubscribeStatus(status);
    });
    channel_ = std::move(channel);
}

void RealtimeGuard::onSubscribeStatus(supabase::SubscribeStatus status)
{
    if (disposed_)
        return;
    if (status == supabase::SubscribeStatus::Subscribed) {
        deadTimer_.reset();
        attempt_ = 0;
        const bool wasFirst = std::exchange(firstSubscriptionPending_, false);
        if (!wasFirst && onReconnected_)
            onReconnected_();
        return;
    }
    // An armed dead timer is not restarted, so a run of failure statuses leads to one rebuild.
    if (!deadTimer_)
        deadTimer_ = env_.startTimer(nextDeadDelay(), false, [this] { runGuarded(&RealtimeGuard::rebuild); });
}

std::chrono::milliseconds RealtimeGuard::nextDeadDelay()
{
    // Back-off of 8 s doubled per attempt, capped at attempt 3 and at 60 s (8, 16, 32, 60 s), plus
    // up to 4 s of jitter; e.g. attempt 2 gives 32000 + random(4000) ms.
    const auto n = std::min<qint64>(attempt_, 3);
    const qint64 base = std::min<qint64>(8000LL << n, 60000);
    return std::chrono::milliseconds(base + env_.random(4000));
}

void RealtimeGuard::rebuild()
{
    // Dropped first, so the new channel's first failure can arm a fresh timer.
    deadTimer_.reset();
    if (disposed_)
        return;
    ++attempt_;
    remove(std::exchange(channel_, nullptr));
    open();
}

void RealtimeGuard::runGuarded(void (RealtimeGuard::*step)())
{
    // A channel that cannot be built now leaves the guard without one; the next health check
    // tries again. Nothing may escape into the event loop.
    try {
        (this->*step)();
    } catch (...) {
    }
}

void RealtimeGuard::remove(const std::shared_ptr<supabase::RealtimeChannel>& channel)
{
    if (!channel)
        return;
    try {
        if (auto* client = realtime())
            client->removeChannel(channel);
    } catch (...) {
        // A channel that cannot be left cleanly is gone all the same.
    }
}

void RealtimeGuard::healthCheck()
{
    if (disposed_)
        return;
    // A failed build leaves channel_ null, and the health check opens a new one.
    if (!channel_) {
        open();
        return;
    }
    auto* client = realtime();
    // A channel the client no longer holds is rebuilt at once, without waiting for a status.
    if (client && !client->getChannels().contains(channel_))
        rebuild();
}

} // namespace tl
