#pragma once

// What a task card shows, decided from the task and the clock; the card only paints it.

#include "src/core/models/task.h"

#include <QColor>
#include <QDateTime>
#include <QString>

namespace tl {

enum class TaskDueKind { None, Later, Today, Overdue };

struct TaskTileLook {
    QString title;
    bool struck = false; // a finished task is marked by its struck-through title alone
    bool overdue = false;
    TaskDueKind due = TaskDueKind::None;
    QString dueText;
    bool hasPreview = false; // a comment preview, rather than the description
    bool hasUnread = false;
    QString badge; // empty: no badge
    QString previewLine;
    QString checklist; // "done/total", empty without subtasks

    bool operator==(const TaskTileLook&) const = default;
};

TaskTileLook taskTileLook(const Task& task, const QDateTime& now);

QColor priorityColor(const Task& task);
QColor priorityColor(TaskPriority priority);
// The red, amber, green and grey that carry meaning on the task screens.
inline constexpr QRgb kTaskRed = 0xFFDC2626;
inline constexpr QRgb kTaskGreen = 0xFF0E9F5D;
inline constexpr QRgb kTaskBadgeRed = 0xFFFA3E3E;

} // namespace tl
