#pragma once

// The writes of the task form's save, apart from the page: description uploads, the task row,
// its subtasks and the edit log.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include "src/features/tasks/task_form_rules.h"

namespace tl {

namespace supabase {
class SupabaseClient;
}

// Uploads the images with bytes one after another ("desc_<stamp>_<i>_<name>" in
// "task_descriptions"), keeps the URLs of stored ones, and composes the description.
using DescUpload = std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, QString mimeType)>;
QCoro::Task<std::optional<QString>> uploadDescriptionImages(
    DescUpload upload, QString text, QList<DescImage> images, qint64 stamp);

struct TaskRowValues {
    QString title;
    std::optional<QString> description;
    QString priority;
    QStringList ownerIds;
    QStringList assigneeIds;
    std::optional<QDateTime> due;
};
// The columns written on create (with status and creator) or on edit (with updated_at).
QJsonObject taskRowForCreate(const TaskRowValues& v, const QString& userId);
QJsonObject taskRowForEdit(const TaskRowValues& v, const QDateTime& now);
QJsonArray subtaskRows(const QString& taskId, const QList<SubtaskDraft>& drafts, const QString& userId);

struct CreatedTask {
    QString id;
    std::optional<QString> code;
};
QCoro::Task<CreatedTask> insertTask(supabase::SupabaseClient* client, QJsonObject row);
QCoro::Task<> insertSubtasks(supabase::SupabaseClient* client, QJsonArray rows);
QCoro::Task<> updateTask(supabase::SupabaseClient* client, QString taskId, QJsonObject row);
// Writes the "task_edited" row when something changed; never throws.
QCoro::Task<> logTaskEdited(supabase::SupabaseClient* client, QString taskId, QString userId, QString detail);

} // namespace tl
