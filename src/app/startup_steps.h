#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "platform/state/providers.h"

class QWidget;

namespace tl {

namespace routing {
class Router;
}

// The start-up steps whose services other areas own, by name. The main window's start-up runs
// them in a fixed order (see runMainStartup); an empty entry is skipped. An owner fills its
// entry in the default builder of startupStepsProvider; tests override the provider.
struct StartupSteps {
    // The fragment of the URL the program was started with; desktop starts have none.
    std::function<QString()> startupUrlFragment;
    // The media engine that plays video and audio; a failure is logged and start-up goes on.
    QString mediaEngineName = QStringLiteral("QtMultimedia");
    std::function<void()> initMediaEngine;
    // The backend client (initSupabase unless a test replaces it).
    std::function<QCoro::Task<>()> initBackend;
    // Local notifications; a failure ends the guarded block of the start-up.
    std::function<QCoro::Task<>()> initNotifications;
    // The "what's new" check: started, never awaited.
    std::function<QCoro::Task<>()> checkUpdates;
    std::function<QCoro::Task<>()> initScreenshotService;
    std::function<QCoro::Task<>()> applyAutostartDefault;
    std::function<void()> ensureAutostartUpToDate;
    std::function<QCoro::Task<>()> initTray;
    // Waits until the window has shown its first frame (its splash or sign-in page); the steps
    // the first frame does not need (notifications, updates, screenshots, autostart, tray) run
    // after it. Empty: they follow at once.
    std::function<QCoro::Task<>(QPointer<QWidget> window)> afterFirstFrame;
    // Told of every router the routed app is built on (also the same one again), so that the
    // services that navigate from outside the pages (notification taps, the capture hotkey)
    // reach the current one.
    std::function<void(routing::Router& router, state::ProviderContainer& container)> attachRouter;
};

// Until `window` is shown and exposed (its first frame painted), at most `limitMs`; returns at
// once when it has no window any more.
QCoro::Task<> waitForFirstFrame(QPointer<QWidget> window, int limitMs = 1000);

// The notifications, autostart and tray entries and the router hand-over (background_services.cpp).
void fillBackgroundSteps(StartupSteps& steps, state::Ref& ref);

inline const state::Provider<StartupSteps> startupStepsProvider {
    [](state::Ref& ref) {
        StartupSteps steps;
        steps.afterFirstFrame = [](QPointer<QWidget> w) { return waitForFirstFrame(w); };
        fillBackgroundSteps(steps, ref);
        return steps;
    },
    state::ProviderOptions {.name = "startupStepsProvider"}};

// The fragment of the start-up URL, set once by the main window's start-up; the route table
// starts there when it is a path.
inline const state::StateProvider<QString> initialUrlFragmentProvider {
    [](state::Ref&) { return QString(); }, state::ProviderOptions {.name = "initialUrlFragmentProvider"}};

} // namespace tl
