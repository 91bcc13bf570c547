/*
 * Gives Vietnamese labels for leave types and statuses, classifies hour-based leave, reads a
 * leave_requests row and formats its time range for display. fromJson reads every field through
 * JsonReader. Start, end, id, requester and approver are strict, so they throw RecordReadError
 * when bad. Other fields fall back to defaults. rangeText picks between an hour form and a day
 * form using isHourly().
 */
#include "src/core/models/leave_request.h"

#include "src/core/models/json_reader.h"

#include <QLocale>

#include <cmath>

namespace tl {

using namespace Qt::StringLiterals;

QString leaveTypeLabel(LeaveType type)
{
    switch (type) {
    case LeaveType::Annual:
        return u"Nghỉ phép năm"_s;
    case LeaveType::Unpaid:
        return u"Nghỉ không lương"_s;
    case LeaveType::Sick:
        return u"Nghỉ ốm"_s;
    case LeaveType::Regime:
        return u"Nghỉ chế độ"_s;
    case LeaveType::Maternity:
        return u"Nghỉ thai sản"_s;
    case LeaveType::CompOff:
        return u"Nghỉ bù"_s;
    case LeaveType::Late:
        return u"Đi muộn"_s;
    case LeaveType::EarlyLeave:
        return u"Về sớm"_s;
    case LeaveType::Out:
        return u"Ra ngoài"_s;
    case LeaveType::BusinessTrip:
        return u"Công tác"_s;
    case LeaveType::Remote:
        return u"Làm từ xa (WFH)"_s;
    case LeaveType::Other:
        return u"Khác"_s;
    case LeaveType::Unknown:
        break;
    }
    // Unknown, and any value outside the cases, gets the generic request label.
    return u"Xin phép"_s;
}

bool isHourlyLeave(LeaveType type)
{
    return type == LeaveType::Late || type == LeaveType::EarlyLeave || type == LeaveType::Out;
}

QString leaveStatusLabel(const Closed<LeaveStatus>& status)
{
    switch (status.value()) {
    case LeaveStatus::Pending:
        return u"Chờ duyệt"_s;
    case LeaveStatus::Approved:
        return u"Đã duyệt"_s;
    case LeaveStatus::Rejected:
        return u"Bị từ chối"_s;
    case LeaveStatus::Cancelled:
        return u"Đã huỷ"_s;
    case LeaveStatus::Unknown:
        break;
    }
    // An unrecognised status shows the word it was stored as.
    return status.text();
}

LeaveRequest LeaveRequest::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "LeaveRequest");
    LeaveRequest l;
    l.id = r.requiredText("id");
    l.requesterId = r.requiredText("requester_id");
    // An absent type keeps the field's default, Other.
    l.type = r.closed("type", l.type);
    // Start and end are strict: a missing or unparsable value throws.
    l.startAt = r.requiredDate("start_at");
    l.endAt = r.requiredDate("end_at");
    // The day count is read as a double, so half days like 0.5 survive.
    l.totalDays = r.real("total_days", 0);
    l.reason = r.text("reason", QString());
    l.handoverTo = r.optionalText("handover_to");
    l.attachmentUrl = r.optionalText("attachment_url");
    l.approverId = r.requiredText("approver_id");
    l.dmGroupId = r.optionalText("dm_group_id");
    l.cardMessageId = r.optionalText("card_message_id");
    l.status = r.closed("status", l.status);
    // The decision time is lenient: a bad value gives none instead of failing the row.
    l.decidedAt = r.date("decided_at");
    l.decisionNote = r.optionalText("decision_note");
    // A missing creation time becomes the current time.
    l.createdAt = r.dateOrNow("created_at");
    // Embedded profiles are read only when they are objects. Other kinds are ignored without
    // failing.
    if (const auto requester = r.objectIfAny("requester"))
        l.requester = MiniProfile::fromJson(*requester);
    if (const auto approver = r.objectIfAny("approver"))
        l.approver = MiniProfile::fromJson(*approver);
    if (const auto handover = r.objectIfAny("handover"))
        l.handover = MiniProfile::fromJson(*handover);
    return l;
}

namespace {

QString dayCount(double days)
{
    QString number;
    // Whole values print without a fraction: 3.0 gives "3" and 0.5 gives "0.5". The 1e15 bound
    // keeps the cast inside qint64.
    if (std::isfinite(days) && days == std::trunc(days) && std::fabs(days) < 1e15)
        number = QString::number(qint64(days));
    else
        number = QString::number(days, 'g', QLocale::FloatingPointShortest);
    return u" ("_s + number + u" ngày)"_s;
}

} // namespace

QString LeaveRequest::rangeText() const
{
    // Day boundaries are judged in local time, so sameDay compares local dates.
    const QDateTime start = startAt.toLocalTime();
    const QDateTime end = endAt.toLocalTime();
    const bool sameDay = start.date() == end.date();
    const auto dm = [](const QDateTime& t) { return t.date().toString(u"dd/MM"_s); };
    const auto hm = [](const QDateTime& t) { return t.time().toString(u"HH:mm"_s); };
    if (isHourly()) {
        if (sameDay)
            return hm(start) + u"–"_s + hm(end) + u' ' + dm(end);
        return hm(start) + u' ' + dm(start) + u" – "_s + hm(end) + u' ' + dm(end);
    }
    if (sameDay)
        return dm(start) + dayCount(totalDays);
    return dm(start) + u" – "_s + dm(end) + dayCount(totalDays);
}

} // namespace tl
