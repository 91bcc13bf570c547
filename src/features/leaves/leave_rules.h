#pragma once

// The decisions of the leave screens as pure functions: the form's span and hints, the list's
// tabs, search text, date filter and sections, the detail page's permissions and the colours and
// icons of types and statuses.

#include "src/core/models/leave_request.h"
#include "src/core/widgets/pickers/calendar_math.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace tl::leaves {

// ---- the form ----

enum class DayPart { Full, Morning, Afternoon };

struct FormInput {
    LeaveType type = LeaveType::Annual;
    std::optional<QDate> startDate;
    std::optional<QDate> endDate;
    DayPart dayPart = DayPart::Full;
    QTime from = QTime(9, 0);
    QTime to = QTime(10, 0);
};

// What the form sends: days (0 for hourly types) and local start and end instants.
struct LeaveSpan {
    double days = 0;
    QDateTime start;
    QDateTime end;
    bool operator==(const LeaveSpan&) const = default;
};

bool isSingleDay(const FormInput& in);
bool dateInvalid(const FormInput& in);
bool timeInvalid(const FormInput& in);
// Half days 08:00–12:00 and 13:00–17:00, whole days 08:00–17:00 counted in calendar days,
// hourly types on the start date; nothing without a start date or for an empty hourly span.
std::optional<LeaveSpan> computeRange(const FormInput& in);
bool canSubmit(const FormInput& in, bool hasApprover, const QString& reason, bool submitting);
// The first missing or wrong thing, for the line under the send button while it is disabled
// (after the span and the approver, what remains is the reason).
QString missingHint(const FormInput& in, bool hasApprover);
// Whether the hint is an error (red) rather than a to-do (muted).
bool hintIsError(const FormInput& in);
// Where the "Đến" picker opens: an hour after "Từ" (wrapping past 23) while the span is empty.
QTime suggestedToTime(const FormInput& in);
// "05/03/2026" and "09:00".
QString formDate(QDate date);
QString formTime(QTime time);

// ---- the list ----

// Tabs in the order of the tab bar.
enum class LeaveTab { All, Approved, Pending, Closed };
constexpr int kLeaveTabCount = 4;
bool inTab(const LeaveRequest& r, LeaveTab tab);
QString tabLabel(LeaveTab tab, bool wide);

enum class DateFilter { All, Today, ThisWeek, ThisMonth, Custom };

// Instants from `start` (included) to `end` (excluded), at local midnights.
struct InstantWindow {
    QDateTime start;
    QDateTime end;
    bool operator==(const InstantWindow&) const = default;
};

std::optional<InstantWindow> filterRange(DateFilter filter, const std::optional<DayRange>& custom, QDate today);
bool inDateRange(const LeaveRequest& r, const std::optional<InstantWindow>& window);
QString dateFilterLabel(DateFilter filter, const std::optional<DayRange>& custom);
// This week's Monday (weekday 1) for `today`.
QDate weekStart(QDate today);

// The text a search looks through: type label, reason, status label, range, requester, approver.
QString searchText(const LeaveRequest& r);

struct LeaveSection {
    QString title;
    QList<int> rows; // positions in the tab's list
    bool showsRequester = true; // else the row names the approver
    bool operator==(const LeaveSection&) const = default;
};

// The tab's sections in order, each only when it holds a request.
QList<LeaveSection> sections(
    const QList<const LeaveRequest*>& tabRequests, LeaveTab tab, const QString& me, bool boardMember);

// ---- the detail ----

struct Permissions {
    bool canDecide = false;
    bool canWithdraw = false;
    bool operator==(const Permissions&) const = default;
};
Permissions permissions(const LeaveRequest& r, const std::optional<QString>& me, const QDateTime& now);

// ---- look ----

QColor leaveStatusColor(const Closed<LeaveStatus>& status, bool dark);
QString leaveTypeIcon(LeaveType type);

} // namespace tl::leaves
