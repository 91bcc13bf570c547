#pragma once

#include "src/features/tasks/providers/task_list.h"

#include <QList>

namespace tl {

// One step from the rows shown to the rows wanted, at indices of the rows as they stand after
// the steps before it. A live change gives one Change, or one Remove and one Insert for a task
// that moved, so the list keeps its scroll position and selection.
struct TaskRowEdit {
    enum class Kind { Remove, Insert, Change };
    Kind kind;
    int index = 0;
    int count = 1;
    bool operator==(const TaskRowEdit&) const = default;
};

QList<TaskRowEdit> taskRowEdits(const QList<TaskList::Entry>& before, const QList<TaskList::Entry>& after);

} // namespace tl
