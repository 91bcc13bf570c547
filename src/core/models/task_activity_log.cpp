/*
 * Builds an activity-log entry from a row and joins the acting user's profile from the embedded
 * "profiles" object.
 */
#include "src/core/models/task_activity_log.h"

#include "src/core/models/json_reader.h"

namespace tl {

TaskActivityLog TaskActivityLog::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "TaskActivityLog");
    TaskActivityLog l;
    l.id = r.requiredText("id");
    l.taskId = r.requiredText("task_id");
    l.userId = r.optionalText("user_id");
    l.action = r.text("action", QString());
    l.detail = r.optionalText("detail");
    // createdAt is not optional here, unlike the attachment's, so it is read with dateOrNow rather
    // than date.
    l.createdAt = r.dateOrNow("created_at");
    l.actor = MiniProfile::fromJson(r.object("profiles"));
    return l;
}

} // namespace tl
