#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One member's acknowledgement of one due date of a task ("task_deadline_acks").
struct DeadlineAck {
    QString userId;
    std::optional<QDateTime> dueDate;
    QString status = QStringLiteral("pending"); // "pending", "confirmed" or "done_reported"

    static DeadlineAck fromJson(const QJsonObject& row);
};

} // namespace tl
