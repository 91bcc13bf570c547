/*
 * Derives everything a task card displays from a task and the current time, plus the colour for
 * each priority.
 */
#include "src/features/tasks/task_tile_rules.h"

#include "src/core/utils/formatters.h"
#include "src/core/utils/task_description.h"

namespace tl {

TaskTileLook taskTileLook(const Task& task, const QDateTime& now)
{
    TaskTileLook look;
    look.title = task.title;
    look.struck = task.status == TaskStatus::Done;
    look.overdue = task.isOverdue(now);
    if (task.dueDate) {
        const QDateTime due = task.dueDate->toLocalTime();
        const bool today = due.date() == now.toLocalTime().date();
        // Overdue wins over today; today compares local calendar dates, so a task due later the
        // same day reads as today.
        look.due = look.overdue ? TaskDueKind::Overdue : today ? TaskDueKind::Today : TaskDueKind::Later;
        look.dueText = look.overdue ? QStringLiteral("Đã hết hạn")
            : today                 ? QStringLiteral("Hôm nay")
                                    : Formatters::dateTime(due);
    }
    const QString comment = task.lastCommentContent.value_or(QString()).trimmed();
    look.hasPreview = !comment.isEmpty();
    // An unread badge appears only alongside a comment preview; counts above 99, e.g. 150, read
    // "99+".
    look.hasUnread = look.hasPreview && task.commentUnread > 0;
    if (look.hasUnread)
        look.badge = task.commentUnread > 99 ? QStringLiteral("99+") : QString::number(task.commentUnread);
    // A non-blank comment, prefixed by its author when known, takes the line; otherwise the
    // description preview does.
    if (look.hasPreview)
        look.previewLine = task.lastCommentAuthor ? *task.lastCommentAuthor + QStringLiteral(": ") + comment : comment;
    else
        look.previewLine = taskDescriptionPreview(task.description);
    // Reads e.g. "3/5", and stays empty when there are no subtasks.
    if (task.checklistTotal > 0)
        look.checklist = QString::number(task.checklistDone) + u'/' + QString::number(task.checklistTotal);
    return look;
}

QColor priorityColor(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::Medium:
        return QColor::fromRgba(0xFFD97706);
    case TaskPriority::High:
        return QColor::fromRgba(kTaskRed);
    // Any priority other than Medium and High gets this colour.
    default:
        return QColor::fromRgba(0xFF6B7280);
    }
}

QColor priorityColor(const Task& task)
{
    return priorityColor(task.priority.value());
}

} // namespace tl
