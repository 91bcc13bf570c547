/*
 * Builds an attachment record from a row of "task_attachments".
 */
#include "src/core/models/task_attachment.h"

#include "src/core/models/json_reader.h"

namespace tl {

TaskAttachment TaskAttachment::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "TaskAttachment");
    TaskAttachment a;
    a.id = r.requiredText("id");
    a.taskId = r.requiredText("task_id");
    a.userId = r.text("user_id", QString());
    // The member's own default is passed as fallback, so a row without file_name keeps the name
    // "file".
    a.fileName = r.text("file_name", a.fileName);
    a.fileSize = r.integer("file_size", 0);
    a.mimeType = r.optionalText("mime_type");
    a.url = r.text("url", QString());
    a.createdAt = r.date("created_at");
    return a;
}

} // namespace tl
