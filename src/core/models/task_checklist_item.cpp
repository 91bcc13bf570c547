/*
 * Builds a checklist item from a row, with its assignee profile when the row embeds one.
 */
#include "src/core/models/task_checklist_item.h"

#include "src/core/models/json_reader.h"

namespace tl {

TaskChecklistItem TaskChecklistItem::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "TaskChecklistItem");
    TaskChecklistItem i;
    i.id = r.requiredText("id");
    i.taskId = r.requiredText("task_id");
    i.title = r.text("title", QString());
    i.done = r.flag("done");
    i.sortOrder = r.integer("sort_order", 0);
    i.description = r.optionalText("description");
    i.status = r.optionalText("status");
    i.dueDate = r.date("due_date");
    i.assigneeId = r.optionalText("assignee_id");
    // The profile is parsed only when an "assignee" object is present; otherwise assignee stays
    // none even if assigneeId is set.
    if (const auto assignee = r.object("assignee"))
        i.assignee = MiniProfile::fromJson(*assignee);
    i.createdBy = r.optionalText("created_by");
    return i;
}

} // namespace tl
