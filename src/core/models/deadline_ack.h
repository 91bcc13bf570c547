#pragma once

#include "src/core/models/closed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

enum class AckStatus { Pending, Confirmed, DoneReported, Unknown };

template <> struct ClosedWords<AckStatus> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("pending"), QLatin1StringView("confirmed"), QLatin1StringView("done_reported")};
};

// One member's acknowledgement of one due date of a task ("task_deadline_acks").
struct DeadlineAck {
    QString userId;
    std::optional<QDateTime> dueDate;
    Closed<AckStatus> status = AckStatus::Pending;

    static DeadlineAck fromJson(const QJsonObject& row);
};

} // namespace tl
