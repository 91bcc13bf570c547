#pragma once

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One subtask: a row of "task_checklist". Its status is kept as stored, not normalised.
struct TaskChecklistItem {
    QString id;
    QString taskId;
    QString title;
    bool done = false;
    qint64 sortOrder = 0;
    std::optional<QString> description;
    std::optional<QString> status;
    std::optional<QDateTime> dueDate;
    std::optional<QString> assigneeId;
    std::optional<MiniProfile> assignee;
    std::optional<QString> createdBy;

    static TaskChecklistItem fromJson(const QJsonObject& row);
    bool isOverdue() const { return isOverdue(QDateTime::currentDateTime()); }
    bool isOverdue(const QDateTime& now) const { return !done && dueDate && *dueDate < now; }
};

} // namespace tl
