#include "src/core/models/leave_request.h"

#include "src/core/models/json_reader.h"

#include <QLocale>

#include <cmath>

namespace tl {

using namespace Qt::StringLiterals;

QString LeaveType::label(const QString& type)
{
    static const QHash<QString, QString> labels{
        {u"annual"_s, u"Nghỉ phép năm"_s},
        {u"unpaid"_s, u"Nghỉ không lương"_s},
        {u"sick"_s, u"Nghỉ ốm"_s},
        {u"regime"_s, u"Nghỉ chế độ"_s},
        {u"maternity"_s, u"Nghỉ thai sản"_s},
        {u"comp_off"_s, u"Nghỉ bù"_s},
        {u"late"_s, u"Đi muộn"_s},
        {u"early_leave"_s, u"Về sớm"_s},
        {u"out"_s, u"Ra ngoài"_s},
        {u"business_trip"_s, u"Công tác"_s},
        {u"remote"_s, u"Làm từ xa (WFH)"_s},
        {u"other"_s, u"Khác"_s},
    };
    return labels.value(type, u"Xin phép"_s);
}

bool LeaveType::isHourly(const QString& type)
{
    return type == "late"_L1 || type == "early_leave"_L1 || type == "out"_L1;
}

QString LeaveStatus::label(const QString& status)
{
    if (status == "pending"_L1)
        return u"Chờ duyệt"_s;
    if (status == "approved"_L1)
        return u"Đã duyệt"_s;
    if (status == "rejected"_L1)
        return u"Bị từ chối"_s;
    if (status == "cancelled"_L1)
        return u"Đã huỷ"_s;
    return status;
}

LeaveRequest LeaveRequest::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "LeaveRequest");
    LeaveRequest l;
    l.id = r.requiredText("id");
    l.requesterId = r.requiredText("requester_id");
    l.type = r.text("type", l.type);
    l.startAt = r.requiredDate("start_at");
    l.endAt = r.requiredDate("end_at");
    l.totalDays = r.real("total_days", 0);
    l.reason = r.text("reason", QString());
    l.handoverTo = r.optionalText("handover_to");
    l.attachmentUrl = r.optionalText("attachment_url");
    l.approverId = r.requiredText("approver_id");
    l.dmGroupId = r.optionalText("dm_group_id");
    l.cardMessageId = r.optionalText("card_message_id");
    l.status = r.text("status", l.status);
    l.decidedAt = r.date("decided_at");
    l.decisionNote = r.optionalText("decision_note");
    l.createdAt = r.dateOrNow("created_at");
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
    if (std::isfinite(days) && days == std::trunc(days) && std::fabs(days) < 1e15)
        number = QString::number(qint64(days));
    else
        number = QString::number(days, 'g', QLocale::FloatingPointShortest);
    return u" ("_s + number + u" ngày)"_s;
}

} // namespace

QString LeaveRequest::rangeText() const
{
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
