#pragma once

#include "src/core/models/profile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tl {

// A subtask being composed: what the subtask editor hands back, and what the task form keeps
// until it saves the new task.
struct SubtaskDraft {
    QString title;
    std::optional<QString> description;
    std::optional<Profile> assignee;
    std::optional<QDateTime> due;
};

} // namespace tl
