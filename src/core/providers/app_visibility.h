#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

#include "platform/state/providers.h"

class QWidget;

namespace tl {

// Whether the user can see the app now.
enum class AppVisibility { Foreground, Background, Hidden };

// The application lifecycle as the main window reports it.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

struct AppVisibilityState {
    AppVisibility visibility = AppVisibility::Foreground;
    std::optional<QDateTime> foregroundSince; // the last entry into the foreground
    std::optional<QDateTime> lastBackgroundAt; // the last time it left the foreground

    bool operator==(const AppVisibilityState&) const = default;
};

// The tray flag wins: a window hidden to the tray is hidden whatever its lifecycle; no known
// lifecycle yet counts as the foreground.
AppVisibility computeAppVisibility(bool windowVisible, std::optional<AppLifecycleState> lifecycle);

// A source of lifecycle states.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    std::optional<AppLifecycleState> state() const { return state_; }
    // Notifies only on a change.
    void setState(AppLifecycleState state);

signals:
    void stateChanged(AppLifecycleState state);

private:
    std::optional<AppLifecycleState> state_;
};

// The lifecycle of one top-level window: active → resumed, shown but inactive → inactive,
// minimised or not shown → hidden.
class WindowLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    explicit WindowLifecycle(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    QPointer<QWidget> window_;
};

// The lifecycle source of the window's container: the main window's start-up provides it.
inline const state::Provider<AppLifecycle*> appLifecycleProvider {
    [](state::Ref&) -> AppLifecycle* { return nullptr; }, state::ProviderOptions {.name = "appLifecycleProvider"}};

// Gives `container` the lifecycle of `window` (owned by the window).
void provideAppLifecycle(state::ProviderContainer& container, QWidget* window);

// Joins the tray's window flag and the lifecycle into one state; publishes only changes of the
// visibility, stamping when the foreground was entered and left.
class AppVisibilityNotifier : public state::Notifier<AppVisibilityState> {
protected:
    AppVisibilityState build() override;

private:
    void recompute();

    QPointer<AppLifecycle> lifecycle_;
    std::optional<AppLifecycleState> lastLifecycle_;
};

inline const state::NotifierProvider<AppVisibilityNotifier> appVisibilityProvider {
    state::ProviderOptions {.name = "appVisibilityProvider"}};

} // namespace tl
