/*
 * Builds the two ChatDataEnvironment variants the chat layer runs on. system() maps timers to Qt's
 * QTimer, the clock to QDateTime, randomness to the global QRandomGenerator, and resume state to
 * QGuiApplication's application state. forWindow() starts from system() and replaces only the two
 * resume hooks, so they follow appVisibilityProvider in the ref's provider container. Timers are
 * handed back as GuardTimer owners, and destroying one stops its QTimer. Resume watchers return a
 * type-erased shared handle that keeps the subscription alive until the last copy is released.
 */
#include "src/features/chat/providers/chat_data_environment.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/app_visibility.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace tl {

namespace {

// GuardTimer backed by a parentless heap QTimer, so the QTimer's lifetime depends only on this
// object's destructor.
class QtGuardTimer final : public GuardTimer {
public:
    QtGuardTimer(std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)
    {
        timer_->setSingleShot(!periodic);
        // PreciseTimer keeps the requested millisecond delay instead of letting Qt coarsen it.
        timer_->setTimerType(Qt::PreciseTimer);
        // The callback is moved into the slot; with a periodic timer it runs on every timeout
        // until the owner is destroyed.
        QObject::connect(timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer_->start(delay);
    }
    // Owners often drop a timer from inside its own call: the QTimer goes once that call returned.
    ~QtGuardTimer() override
    {
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_ = new QTimer;
};

// Only Qt::ApplicationActive counts as resumed; inactive, hidden and suspended states all read as
// not resumed.
bool qtResumed()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

ChatDataEnvironment ChatDataEnvironment::system()
{
    ChatDataEnvironment env;
    env.startTimer = [](std::chrono::milliseconds delay, bool periodic, std::function<void()> fire) {
        return std::make_unique<QtGuardTimer>(delay, periodic, std::move(fire));
    };
    env.now = [] { return QDateTime::currentDateTime(); };
    // bounded(bound) returns a value below bound, so the cast back to int cannot overflow.
    env.random = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
    env.isResumed = [] { return qtResumed(); };
    env.watchResumed = [](std::function<void(bool)> onChange) -> std::shared_ptr<void> {
        // Without a QGuiApplication there is no state signal to follow: the handle is null and
        // onChange is never called.
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return nullptr;
        auto connection
            = std::make_shared<QMetaObject::Connection>(QObject::connect(app, &QGuiApplication::applicationStateChanged,
                [onChange = std::move(onChange)](Qt::ApplicationState s) { onChange(s == Qt::ApplicationActive); }));
        // The handle aliases the connection, and its deleter captures the owning shared_ptr. The
        // connection therefore lives until the last copy of the handle dies, and is then
        // disconnected.
        return std::shared_ptr<void>(connection.get(), [connection](void*) { QObject::disconnect(*connection); });
    };
    return env;
}

ChatDataEnvironment ChatDataEnvironment::forWindow(state::Ref& ref)
{
    ChatDataEnvironment env = system();
    // The environment outlives this build (its holders keep copies), so it reaches the container
    // itself rather than the ref.
    QPointer<state::ProviderContainer> container = &ref.container();
    // A container that has already been destroyed makes isResumed report true.
    env.isResumed = [container] {
        return !container || container->read(appVisibilityProvider).visibility == AppVisibility::Foreground;
    };
    env.watchResumed = [container](std::function<void(bool)> onChange) -> std::shared_ptr<void> {
        // A destroyed container gives a null handle, and no changes are reported.
        if (!container)
            return nullptr;
        auto sub
            = std::make_shared<state::ProviderSubscription<AppVisibilityState>>(container->listen(appVisibilityProvider,
                [onChange = std::move(onChange)](
                    const std::optional<AppVisibilityState>& previous, const AppVisibilityState& next) {
                    const bool resumed = next.visibility == AppVisibility::Foreground;
                    // Background ↔ hidden, or new stamps within the foreground, change nothing here.
                    if (previous && (previous->visibility == AppVisibility::Foreground) == resumed)
                        return;
                    onChange(resumed);
                }));
        // The subscription's lifetime follows the returned handle and its copies.
        return sub;
    };
    return env;
}

} // namespace tl
