#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "platform/state/providers.h"
#include "src/features/tasks/providers/task_selection.h"

class QWidget;

namespace tl {

// Sum of the unread comment counts of the user's tasks; 0 until the task list is loaded.
inline const state::Provider<int> myTaskCountProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "myTaskCountProvider"}};

} // namespace tl
