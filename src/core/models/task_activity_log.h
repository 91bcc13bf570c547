#pragma once

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One line of a task's activity history ("task_activity_log").
struct TaskActivityLog {
    QString id;
    QString taskId;
    std::optional<QString> userId;
    QString action; // such as "status_change"
    std::optional<QString> detail;
    QDateTime createdAt;
    MiniProfile actor;

    static TaskActivityLog fromJson(const QJsonObject& row);
};

} // namespace tl
