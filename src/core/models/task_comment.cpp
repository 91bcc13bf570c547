/*
 * Reads a comment row with its author profile and applies partial edits through copyWith.
 */
#include "src/core/models/task_comment.h"

#include "src/core/models/json_reader.h"

namespace tl {

TaskComment TaskComment::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "TaskComment");
    TaskComment c;
    c.id = r.requiredText("id");
    c.taskId = r.requiredText("task_id");
    c.userId = r.requiredText("user_id");
    c.content = r.text("content", QString());
    c.createdAt = r.dateOrNow("created_at");
    c.author = MiniProfile::fromJson(r.object("profiles"));
    c.imageUrl = r.optionalText("image_url");
    c.parentId = r.optionalText("parent_id");
    c.likes = r.textList("likes");
    c.edited = r.flag("edited");
    c.editedAt = r.date("edited_at");
    return c;
}

// Each set field of Changes replaces the copy's field and each unset one keeps it. So editedAt
// cannot be cleared: passing none leaves the old timestamp.
TaskComment TaskComment::copyWith(const Changes& ch) const
{
    TaskComment c = *this;
    if (ch.content)
        c.content = *ch.content;
    if (ch.edited)
        c.edited = *ch.edited;
    if (ch.editedAt)
        c.editedAt = ch.editedAt;
    if (ch.likes)
        c.likes = *ch.likes;
    return c;
}

} // namespace tl
