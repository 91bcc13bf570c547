#pragma once

#include "platform/channels/multi_window.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace tl {

class WindowContext;
namespace state {
class ProviderContainer;
}

// What the module's entry chose for a window.
enum class WindowKind { Main, Call, Media };

// The module's entry for one window: tells the main window from a sub-window by its argument,
// hands a sub-window to its own entry, and starts the main window. Returns the window's context.
WindowContext* moduleMain(const channels::WindowDefinition& definition);

WindowKind windowKindForArgument(const QString& argument);

// Steps 3 to 13 of the main window's start-up, each logged: the start-up URL, the media engine,
// the UI error handler, formatting and the backend client, then the root component in `window`;
// after its first frame (StartupSteps::afterFirstFrame) the notifications, the update check (not
// awaited), screenshots, autostart and tray, in that order. The services come from
// startupStepsProvider of `container`.
QCoro::Task<> runMainStartup(state::ProviderContainer& container, QPointer<QWidget> window);

} // namespace tl
