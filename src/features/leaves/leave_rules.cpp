/*
 * Holds the leave screens' rules without widgets: form checks and measuring, labels and icons, tab
 * membership, date-filter windows, list sections and per-request permissions. computeRange turns a
 * FormInput into a day count and start and end times, with hourly types on one date, half days for
 * a single date with a day part, and whole calendar days from 8:00 to 17:00 otherwise. canSubmit,
 * missingHint and hintIsError share timeInvalid and dateInvalid, so the hint shown matches what
 * blocks submission. filterRange builds the window that inDateRange then tests each request
 * against.
 */
#include "src/features/leaves/leave_rules.h"

#include "src/core/models/mini_profile.h"

namespace tl::leaves {

using namespace Qt::StringLiterals;

namespace {
int minutes(QTime t)
{
    return t.hour() * 60 + t.minute();
}

QDateTime at(QDate day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute));
}

QDate lastDay(const FormInput& in)
{
    // Callers must have checked startDate: with no endDate this dereferences it.
    return in.endDate.value_or(*in.startDate);
}
} // namespace

bool isSingleDay(const FormInput& in)
{
    return in.startDate && lastDay(in) == *in.startDate;
}

bool dateInvalid(const FormInput& in)
{
    // Hourly types use only the start date, so their end date is never checked; a missing date is
    // not invalid here.
    return !isHourlyLeave(in.type) && in.startDate && in.endDate && *in.endDate < *in.startDate;
}

bool timeInvalid(const FormInput& in)
{
    // Equal times count as invalid, so 09:00 to 09:00 is refused; seconds are ignored.
    return isHourlyLeave(in.type) && minutes(in.from) >= minutes(in.to);
}

std::optional<LeaveSpan> computeRange(const FormInput& in)
{
    if (!in.startDate)
        return std::nullopt;
    const QDate start = *in.startDate;
    if (isHourlyLeave(in.type)) {
        const QDateTime s(start, QTime(in.from.hour(), in.from.minute()));
        const QDateTime e(start, QTime(in.to.hour(), in.to.minute()));
        // Hourly spans count 0 days: 13:30 to 15:00 on the start date gives {0, 13:30, 15:00}.
        if (e > s)
            return LeaveSpan {0.0, s, e};
        return std::nullopt;
    }
    // Day 3 to day 5 of a month gives daysTo 2 + 1 = 3 days, from 08:00 on day 3 to 17:00 on day
    // 5; a day part is used only when both dates are the same.
    const QDate last = lastDay(in);
    if (last == start && in.dayPart == DayPart::Morning)
        return LeaveSpan {0.5, at(start, 8), at(start, 12)};
    if (last == start && in.dayPart == DayPart::Afternoon)
        return LeaveSpan {0.5, at(start, 13), at(start, 17)};
    // Calendar days, not 24-hour periods: a span over a daylight-saving change still counts whole days.
    return LeaveSpan {double(start.daysTo(last) + 1), at(start, 8), at(last, 17)};
}

bool canSubmit(const FormInput& in, bool hasApprover, const QString& reason, bool submitting)
{
    // Every condition must hold; hourly and date order errors block submission just as missing
    // fields do.
    return !submitting && in.startDate && hasApprover && !reason.trimmed().isEmpty() && !timeInvalid(in)
        && !dateInvalid(in);
}

QString missingHint(const FormInput& in, bool hasApprover)
{
    // Errors come before missing fields; when none of the checks match, the hint falls back to
    // asking for the reason.
    if (timeInvalid(in))
        return u"Giờ kết thúc phải sau giờ bắt đầu."_s;
    if (dateInvalid(in))
        return u"Ngày kết thúc phải bằng hoặc sau ngày bắt đầu."_s;
    if (!in.startDate)
        return u"Hãy chọn thời gian nghỉ."_s;
    if (!hasApprover)
        return u"Hãy chọn người duyệt."_s;
    return u"Hãy nhập lý do xin phép."_s;
}

bool hintIsError(const FormInput& in)
{
    return timeInvalid(in) || dateInvalid(in);
}

QTime suggestedToTime(const FormInput& in)
{
    // Only an invalid pair is changed: from 09:15 with to 09:00 suggests 10:15, and a valid to is
    // kept.
    if (timeInvalid(in))
        return QTime((in.from.hour() + 1) % 24, in.from.minute());
    return in.to;
}

QString formDate(QDate date)
{
    return date.toString(u"dd/MM/yyyy"_s);
}

QString formTime(QTime time)
{
    return time.toString(u"HH:mm"_s);
}

bool inTab(const LeaveRequest& r, LeaveTab tab)
{
    switch (tab) {
    case LeaveTab::All:
        return true;
    case LeaveTab::Approved:
        return r.isApproved();
    case LeaveTab::Pending:
        return r.isPending();
    case LeaveTab::Closed:
        // Closed holds every request whose status isFinal.
        return r.isFinal();
    }
    return false;
}

QString tabLabel(LeaveTab tab, bool wide)
{
    switch (tab) {
    case LeaveTab::All:
        return u"Tất cả"_s;
    case LeaveTab::Approved:
        return wide ? u"Đã phê duyệt"_s : u"Đã duyệt"_s;
    case LeaveTab::Pending:
        return wide ? u"Chờ phê duyệt"_s : u"Chờ duyệt"_s;
    case LeaveTab::Closed:
        return wide ? u"Từ chối / Đã huỷ"_s : u"Từ chối/Huỷ"_s;
    }
    return {};
}

QDate weekStart(QDate today)
{
    // Qt counts Monday as 1 and Sunday as 7, so weeks start on Monday: a Wednesday goes back 2
    // days.
    return today.addDays(1 - today.dayOfWeek());
}

std::optional<InstantWindow> filterRange(DateFilter filter, const std::optional<DayRange>& custom, QDate today)
{
    // Calendar days at local midnight: a day across a daylight-saving change is still one day.
    const auto days = [](QDate first, QDate endExclusive) {
        // Each window runs from local midnight of the first day up to, not including, midnight of
        // endExclusive.
        return InstantWindow {QDateTime(first, QTime(0, 0)), QDateTime(endExclusive, QTime(0, 0))};
    };
    switch (filter) {
    case DateFilter::All:
        return std::nullopt;
    case DateFilter::Today:
        return days(today, today.addDays(1));
    case DateFilter::ThisWeek:
        return days(weekStart(today), weekStart(today).addDays(7));
    case DateFilter::ThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // addMonths rolls the year over, so the window for December ends at the first of January.
        return days(first, first.addMonths(1));
    }
    case DateFilter::Custom:
        if (!custom)
            return std::nullopt;
        // The custom end day is inclusive, hence one day is added to make the exclusive end.
        return days(custom->start, custom->end.addDays(1));
    }
    return std::nullopt;
}

bool inDateRange(const LeaveRequest& r, const std::optional<InstantWindow>& window)
{
    if (!window)
        return true;
    // Overlap test: a request ending exactly at the window's start is kept, one starting exactly
    // at its end is not.
    return r.startAt < window->end && !(r.endAt < window->start);
}

QString dateFilterLabel(DateFilter filter, const std::optional<DayRange>& custom)
{
    switch (filter) {
    case DateFilter::All:
        return u"Tất cả thời gian"_s;
    case DateFilter::Today:
        return u"Hôm nay"_s;
    case DateFilter::ThisWeek:
        return u"Tuần này"_s;
    case DateFilter::ThisMonth:
        return u"Tháng này"_s;
    case DateFilter::Custom: {
        if (!custom)
            return u"Khoảng ngày"_s;
        const QString a = custom->start.toString(u"dd/MM"_s);
        const QString b = custom->end.toString(u"dd/MM"_s);
        // A one-day custom range shows a single date.
        return a == b ? a : a + u" – "_s + b;
    }
    }
    return {};
}

QString searchText(const LeaveRequest& r)
{
    // A missing requester or approver adds an empty string, so the text may hold extra spaces.
    return QStringList {r.typeLabel(), r.reason, r.statusLabel(), r.rangeText(),
        r.requester ? r.requester->displayName : QString(), r.approver ? r.approver->displayName : QString()}
        .join(u' ');
}

QList<LeaveSection> sections(
    const QList<const LeaveRequest*>& tabRequests, LeaveTab tab, const QString& me, bool boardMember)
{
    // Rows are indices into tabRequests, not into the model's full list.
    LeaveSection decide {tab == LeaveTab::Pending ? u"Chờ tôi duyệt"_s : u"Đơn tôi duyệt"_s, {}, true};
    LeaveSection mine {u"Đơn của tôi"_s, {}, false};
    LeaveSection others {u"Đơn khác"_s, {}, true};
    for (int i = 0; i < tabRequests.size(); ++i) {
        const LeaveRequest& r = *tabRequests[i];
        const bool iApprove = r.approverId == me;
        const bool iRequest = r.requesterId == me;
        // The decide section is for board members approving a request, only in the Approved or
        // Pending tab and only when the status matches that tab.
        if (boardMember && iApprove
            && ((tab == LeaveTab::Approved && r.isApproved()) || (tab == LeaveTab::Pending && r.isPending())))
            decide.rows << i;
        if (iRequest)
            mine.rows << i;
        if (boardMember && !iRequest && tab != LeaveTab::Pending && (tab == LeaveTab::All || !iApprove))
            others.rows << i;
    }
    QList<LeaveSection> out;
    // Sections keep this fixed order and empty ones are dropped; a request may sit in both decide
    // and mine.
    for (LeaveSection* s : {&decide, &mine, &others})
        if (!s->rows.isEmpty())
            out << *s;
    return out;
}

Permissions permissions(const LeaveRequest& r, const std::optional<QString>& me, const QDateTime& now)
{
    // Without an identity nothing is allowed, not even on one's own requests.
    if (!me || me->isEmpty())
        return {};
    // An approved request can be withdrawn only while its start is still after now.
    return {.canDecide = r.approverId == *me && r.isPending(),
        .canWithdraw = r.requesterId == *me && (r.isPending() || (r.isApproved() && r.startAt > now))};
}

QColor leaveStatusColor(const Closed<LeaveStatus>& status, bool dark)
{
    // Pending and any status not named below take the last colour; only Cancelled changes with
    // dark.
    if (status == LeaveStatus::Approved)
        return QColor::fromRgba(0xFF0E9F5D);
    if (status == LeaveStatus::Rejected)
        return QColor::fromRgba(0xFFDC2626);
    if (status == LeaveStatus::Cancelled)
        return QColor::fromRgba(dark ? 0xFFC3CDD4 : 0xFF9CA3AF);
    return QColor::fromRgba(0xFFD97706);
}

QString leaveTypeIcon(LeaveType type)
{
    switch (type) {
    case LeaveType::Annual:
        return u"umbrella"_s;
    case LeaveType::Unpaid:
        return u"prohibit"_s;
    case LeaveType::Sick:
        return u"first-aid"_s;
    case LeaveType::Regime:
        return u"heart"_s;
    case LeaveType::Maternity:
        return u"baby"_s;
    case LeaveType::CompOff:
        return u"arrows-left-right"_s;
    case LeaveType::Late:
        return u"clock-countdown"_s;
    case LeaveType::EarlyLeave:
        return u"sign-out"_s;
    case LeaveType::Out:
        return u"hand-waving"_s;
    case LeaveType::BusinessTrip:
        return u"airplane"_s;
    case LeaveType::Remote:
        return u"laptop"_s;
    case LeaveType::Other:
    case LeaveType::Unknown:
        return u"dots-three"_s;
    }
    // Reached only for a value outside the listed types, which gets the same icon as Other.
    return u"dots-three"_s;
}

} // namespace tl::leaves
