#pragma once

#include "src/core/models/closed.h"

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

enum class LeaveType {
    Annual,
    Unpaid,
    Sick,
    Regime,
    Maternity,
    CompOff,
    Late,
    EarlyLeave,
    Out,
    BusinessTrip,
    Remote,
    Other,
    Unknown
};

template <> struct ClosedWords<LeaveType> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("annual"), QLatin1StringView("unpaid"), QLatin1StringView("sick"),
            QLatin1StringView("regime"), QLatin1StringView("maternity"), QLatin1StringView("comp_off"),
            QLatin1StringView("late"), QLatin1StringView("early_leave"), QLatin1StringView("out"),
            QLatin1StringView("business_trip"), QLatin1StringView("remote"), QLatin1StringView("other")};
};

// The Vietnamese label of a leave type; "Xin phép" for an unknown one.
QString leaveTypeLabel(LeaveType type);
// True exactly for late arrival, early leave and going out, which are counted in hours.
bool isHourlyLeave(LeaveType type);

enum class LeaveStatus { Pending, Approved, Rejected, Cancelled, Unknown };

template <> struct ClosedWords<LeaveStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("pending"), QLatin1StringView("approved"),
        QLatin1StringView("rejected"), QLatin1StringView("cancelled")};
};

// "Chờ duyệt", "Đã duyệt", "Bị từ chối", "Đã huỷ"; an unknown status is shown as its word.
QString leaveStatusLabel(const Closed<LeaveStatus>& status);

// One row of "leave_requests".
struct LeaveRequest {
    QString id;
    QString requesterId;
    Closed<LeaveType> type = LeaveType::Other;
    QDateTime startAt;
    QDateTime endAt;
    double totalDays = 0; // 0.5 for a half day; 0 for types counted in hours
    QString reason;
    std::optional<QString> handoverTo;
    std::optional<QString> attachmentUrl;
    QString approverId;
    std::optional<QString> dmGroupId;
    std::optional<QString> cardMessageId;
    Closed<LeaveStatus> status = LeaveStatus::Pending;
    std::optional<QDateTime> decidedAt;
    std::optional<QString> decisionNote;
    QDateTime createdAt;
    std::optional<MiniProfile> requester;
    std::optional<MiniProfile> approver;
    std::optional<MiniProfile> handover;

    static LeaveRequest fromJson(const QJsonObject& row);

    QString typeLabel() const { return leaveTypeLabel(type.value()); }
    QString statusLabel() const { return leaveStatusLabel(status); }
    bool isHourly() const { return isHourlyLeave(type.value()); }
    bool isPending() const { return status == LeaveStatus::Pending; }
    bool isApproved() const { return status == LeaveStatus::Approved; }
    // Rejected or withdrawn; an approved request is not final by this test.
    bool isFinal() const { return status == LeaveStatus::Rejected || status == LeaveStatus::Cancelled; }
    // "08:00–09:30 05/03", "16:00 05/03 – 09:00 06/03", "05/03 (0.5 ngày)", "05/03 – 07/03 (3 ngày)".
    QString rangeText() const;
};

} // namespace tl
