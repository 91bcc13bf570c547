/*
 * Derives whether the app is in the foreground, in the background or hidden from two inputs: the
 * tray service's window-visible flag and a lifecycle state that WindowLifecycle reads from the
 * main window's events. provideAppLifecycle installs that source in a provider container.
 * AppVisibilityNotifier reads it in build, then recomputes on every lifecycle change or tray flag
 * change. It publishes only when the visibility value changes, stamping the times the foreground
 * was entered and left.
 */
#include "src/core/providers/app_visibility.h"

#include <QEvent>
#include <QWidget>

#include "platform/state/provider_container.h"
#include "src/core/services/tray_service.h"

namespace tl {

AppVisibility computeAppVisibility(bool windowVisible, std::optional<AppLifecycleState> lifecycle)
{
    if (!windowVisible)
        return AppVisibility::Hidden;
    if (!lifecycle)
        return AppVisibility::Foreground;
    // Example: a visible window that is Paused gives Background, while an Inactive one still
    // counts as Foreground.
    switch (*lifecycle) {
    case AppLifecycleState::Resumed:
    case AppLifecycleState::Inactive:
        return AppVisibility::Foreground;
    case AppLifecycleState::Hidden:
        return AppVisibility::Hidden;
    case AppLifecycleState::Paused:
    case AppLifecycleState::Detached:
        return AppVisibility::Background;
    }
    return AppVisibility::Foreground;
}

void AppLifecycle::setState(AppLifecycleState state)
{
    // An empty initial state differs from any value, so the first report always notifies.
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

WindowLifecycle::WindowLifecycle(QWidget* window)
    : AppLifecycle()
    , window_(window)
{
    // Parenting to the window makes the window delete this object along with itself.
    setParent(window);
    window->installEventFilter(this);
    if (window->isVisible())
        update();
}

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    // The base filter passes every event on, so the window still handles them.
    return AppLifecycle::eventFilter(watched, event);
}

void WindowLifecycle::update()
{
    if (!window_)
        return;
    if (!window_->isVisible() || window_->isMinimized())
        setState(AppLifecycleState::Hidden);
    else if (window_->isActiveWindow())
        setState(AppLifecycleState::Resumed);
    else
        setState(AppLifecycleState::Inactive);
}

void provideAppLifecycle(state::ProviderContainer& container, QWidget* window)
{
    // The guarded pointer turns null once the window destroys its child, so the provider then
    // yields null.
    QPointer<AppLifecycle> lifecycle = new WindowLifecycle(window);
    container.overrideWith(appLifecycleProvider, [lifecycle](state::Ref&) -> AppLifecycle* { return lifecycle; });
}

AppVisibilityState AppVisibilityNotifier::build()
{
    lifecycle_ = ref().read(appLifecycleProvider);
    if (lifecycle_) {
        lastLifecycle_ = lifecycle_->state();
        connect(lifecycle_, &AppLifecycle::stateChanged, this, [this](AppLifecycleState next) {
            lastLifecycle_ = next;
            recompute();
        });
    }
    connect(&TrayService::windowVisible(), &WindowVisibleFlag::changed, this, [this] { recompute(); });
    const AppVisibility visibility = computeAppVisibility(TrayService::windowVisible().value(), lastLifecycle_);
    AppVisibilityState initial {.visibility = visibility};
    if (visibility == AppVisibility::Foreground)
        initial.foregroundSince = QDateTime::currentDateTime();
    return initial;
}

void AppVisibilityNotifier::recompute()
{
    if (!mounted())
        return;
    const AppVisibilityState current = state();
    const AppVisibility next = computeAppVisibility(TrayService::windowVisible().value(), lastLifecycle_);
    if (next == current.visibility)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    AppVisibilityState changed = current;
    changed.visibility = next;
    // Example: Foreground to Background stamps only lastBackgroundAt, and Background to Hidden
    // stamps neither.
    if (next == AppVisibility::Foreground)
        changed.foregroundSince = now;
    if (current.visibility == AppVisibility::Foreground)
        changed.lastBackgroundAt = now;
    setState(changed);
}

} // namespace tl
