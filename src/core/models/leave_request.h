#pragma once

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

namespace LeaveType {
// The Vietnamese label of a leave type word; "Xin phép" for any other word.
QString label(const QString& type);
// True exactly for "late", "early_leave" and "out", which are counted in hours.
bool isHourly(const QString& type);
} // namespace LeaveType

namespace LeaveStatus {
// "Chờ duyệt", "Đã duyệt", "Bị từ chối", "Đã huỷ"; any other word is shown as itself.
QString label(const QString& status);
} // namespace LeaveStatus

// One row of "leave_requests".
struct LeaveRequest {
    QString id;
    QString requesterId;
    QString type = QStringLiteral("other");
    QDateTime startAt;
    QDateTime endAt;
    double totalDays = 0; // 0.5 for a half day; 0 for types counted in hours
    QString reason;
    std::optional<QString> handoverTo;
    std::optional<QString> attachmentUrl;
    QString approverId;
    std::optional<QString> dmGroupId;
    std::optional<QString> cardMessageId;
    QString status = QStringLiteral("pending"); // "pending", "approved", "rejected", "cancelled"
    std::optional<QDateTime> decidedAt;
    std::optional<QString> decisionNote;
    QDateTime createdAt;
    std::optional<MiniProfile> requester;
    std::optional<MiniProfile> approver;
    std::optional<MiniProfile> handover;

    static LeaveRequest fromJson(const QJsonObject& row);

    QString typeLabel() const { return LeaveType::label(type); }
    QString statusLabel() const { return LeaveStatus::label(status); }
    bool isHourly() const { return LeaveType::isHourly(type); }
    bool isPending() const { return status == QLatin1StringView("pending"); }
    bool isApproved() const { return status == QLatin1StringView("approved"); }
    // Rejected or withdrawn; an approved request is not final by this test.
    bool isFinal() const { return status == QLatin1StringView("rejected") || status == QLatin1StringView("cancelled"); }
    // "08:00–09:30 05/03", "16:00 05/03 – 09:00 06/03", "05/03 (0.5 ngày)", "05/03 – 07/03 (3 ngày)".
    QString rangeText() const;
};

} // namespace tl
