/*
 * Performs the writes of a task save. Description images are uploaded and folded into the text.
 * The values then become a task row for insert or update, the drafts become subtask rows bound to
 * the new id, and an edit may add one activity log row. The row builders are pure and share one
 * helper for the common columns. Each awaiting function sends one query and lets its errors
 * through, except the log writer.
 */
#include "src/features/tasks/task_form_save.h"

#include <QJsonArray>

#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/utils/task_description.h"

namespace tl {

namespace {

QJsonArray ids(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// Create and edit both write every shared column, so absent values go out as JSON null.
// assigned_by takes the first owner id, or an empty string with none. assigned_to takes the first
// assignee, or null.
void putPeopleAndDue(QJsonObject& row, const TaskRowValues& v)
{
    row.insert(QStringLiteral("title"), v.title);
    row.insert(QStringLiteral("description"), v.description ? QJsonValue(*v.description) : QJsonValue());
    row.insert(QStringLiteral("priority"), v.priority);
    row.insert(QStringLiteral("assigned_by"), v.ownerIds.value(0));
    row.insert(QStringLiteral("assigned_by_ids"), ids(v.ownerIds));
    row.insert(QStringLiteral("assigned_to"), v.assigneeIds.isEmpty() ? QJsonValue() : QJsonValue(v.assigneeIds[0]));
    row.insert(QStringLiteral("assigned_to_ids"), ids(v.assigneeIds));
    row.insert(QStringLiteral("due_date"), v.due ? QJsonValue(toIsoUtc(*v.due)) : QJsonValue());
}

} // namespace

QCoro::Task<std::optional<QString>> uploadDescriptionImages(
    DescUpload upload, QString text, QList<DescImage> images, qint64 stamp)
{
    QStringList urls;
    // Uploads run one after another in list order, so the URLs keep the images' positions. An
    // upload error ends the whole call.
    for (int i = 0; i < images.size(); ++i) {
        const DescImage& image = images[i];
        if (image.isRemote()) {
            urls.append(image.url);
            continue;
        }
        // The index counts every image, stored ones included. With stamp 42, a second image
        // "a.png" is named "desc_42_1_a.png" even when the first was already stored.
        const QString name
            = QStringLiteral("desc_") + QString::number(stamp) + u'_' + QString::number(i) + u'_' + image.name;
        const QString url = co_await upload(image.bytes, name, image.mimeType);
        urls.append(url);
    }
    std::optional<QString> out = composeTaskDescription(text, urls);
    co_return out;
}

QJsonObject taskRowForCreate(const TaskRowValues& v, const QString& userId)
{
    QJsonObject row;
    putPeopleAndDue(row, v);
    // New tasks start "in_progress"; the edit row carries no status, so an edit leaves the stored
    // status as it is.
    row.insert(QStringLiteral("status"), QStringLiteral("in_progress"));
    row.insert(QStringLiteral("created_by"), userId);
    return row;
}

QJsonObject taskRowForEdit(const TaskRowValues& v, const QDateTime& now)
{
    QJsonObject row;
    putPeopleAndDue(row, v);
    row.insert(QStringLiteral("updated_at"), toIsoUtc(now));
    return row;
}

QJsonArray subtaskRows(const QString& taskId, const QList<SubtaskDraft>& drafts, const QString& userId)
{
    QJsonArray rows;
    for (int i = 0; i < drafts.size(); ++i) {
        const SubtaskDraft& d = drafts[i];
        // sort_order is the draft's list position, so subtasks keep their drafted order. Optional
        // fields are left out rather than sent as null.
        QJsonObject row {{"task_id", taskId}, {"title", d.title}, {"status", "in_progress"}, {"sort_order", i},
            {"created_by", userId}};
        if (d.description)
            row.insert(QStringLiteral("description"), *d.description);
        if (d.assignee)
            row.insert(QStringLiteral("assignee_id"), d.assignee->id);
        if (d.due)
            row.insert(QStringLiteral("due_date"), toIsoUtc(*d.due));
        rows.append(row);
    }
    return rows;
}

QCoro::Task<CreatedTask> insertTask(supabase::SupabaseClient* client, QJsonObject row)
{
    // The row is inserted and read back as one object to get its server-assigned id; the code is
    // kept only when it comes back as a string.
    const QJsonValue stored = co_await client->from(QStringLiteral("tasks")).insert(row).select().single();
    const QJsonObject o = stored.toObject();
    CreatedTask created;
    created.id = o.value(QLatin1String("id")).toString();
    if (o.value(QLatin1String("code")).isString())
        created.code = o.value(QLatin1String("code")).toString();
    co_return created;
}

QCoro::Task<> insertSubtasks(supabase::SupabaseClient* client, QJsonArray rows)
{
    // All subtask rows go in a single insert request.
    const QJsonValue ignored = co_await client->from(QStringLiteral("task_checklist")).insert(rows);
    Q_UNUSED(ignored);
}

QCoro::Task<> updateTask(supabase::SupabaseClient* client, QString taskId, QJsonObject row)
{
    const QJsonValue ignored
        = co_await client->from(QStringLiteral("tasks")).update(row).eq(QStringLiteral("id"), taskId);
    Q_UNUSED(ignored);
}

QCoro::Task<> logTaskEdited(supabase::SupabaseClient* client, QString taskId, QString userId, QString detail)
{
    // When nothing changed, no log row is written.
    if (detail.isEmpty())
        co_return;
    // Failures of any type are swallowed, so this call completes normally even when the insert
    // fails.
    try {
        QJsonObject row {{"task_id", taskId}, {"user_id", userId}, {"action", "task_edited"}, {"detail", detail}};
        const QJsonValue ignored = co_await client->from(QStringLiteral("task_activity_log")).insert(row);
        Q_UNUSED(ignored);
    } catch (...) {
        // The edit itself is stored; a missing log line does not undo it.
    }
}

} // namespace tl
