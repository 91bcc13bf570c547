#pragma once

#include "platform/channels/multi_window.h"

namespace tl {

class WindowContext;

// What the module's entry chose for a window.
enum class WindowKind { Main, Call, Media };

// The module's entry for one window: tells the main window from a sub-window by its argument,
// hands a sub-window to its own entry, and starts the main window. Returns the window's context.
WindowContext* moduleMain(const channels::WindowDefinition& definition);

WindowKind windowKindForArgument(const QString& argument);

}  // namespace tl
