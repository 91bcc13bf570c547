#pragma once

// What the task screens share with the shell: the task of the wide detail pane and the wide
// task form's save action for the top bar.

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "platform/state/providers.h"

class QWidget;

namespace tl {

// The task shown in the detail pane of the wide task list.
inline const state::StateProvider<std::optional<QString>> selectedTaskProvider {
    [](state::Ref&) { return std::optional<QString> {}; }, state::ProviderOptions {.name = "selectedTaskProvider"}};

// What the wide task form publishes for the top bar's save action while it is shown.
struct TaskFormHeaderState {
    bool saving = false;
    std::function<void()> onSave; // none while saving
    QPointer<QWidget> form;
};

inline const state::StateProvider<std::optional<TaskFormHeaderState>> taskFormHeaderProvider {
    [](state::Ref&) { return std::optional<TaskFormHeaderState> {}; },
    state::ProviderOptions {.name = "taskFormHeaderProvider"}};

} // namespace tl
