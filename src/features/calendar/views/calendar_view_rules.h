#pragma once

// The pure rules behind the calendar screens: event colours, duty marks, the time grid's layout
// and geometry, period stepping and the texts of the day list. No widget and no provider here,
// so each rule is tested as a table.

#include "src/core/models/calendar_event.h"
#include "src/core/models/duty_roster.h"
#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/features/calendar/providers/calendar_providers.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace tl {

inline constexpr QRgb kCalendarGreen = 0xFF0E9F5D;
inline constexpr QRgb kCalendarRed = 0xFFDC2626;
inline constexpr QRgb kCalendarAmber = 0xFFD97706;

// Palette index 0 … 5 of an event id (31-bit string hash), and its colour.
int eventColorIndex(const QString& eventId);
QColor eventColor(const QString& eventId);

// Green for a confirmed day, red for a missed one, amber for anything else or no log.
QColor dutyStatusColor(const std::optional<DutyLogStatus>& status);

// The duty mark of one day, as the grids, the day list and the time grid show it.
struct DutyDayMark {
    QString assigneeId;
    bool cancelled = false;
    std::optional<DutyLogStatus> logStatus;
    QString name;
    bool operator==(const DutyDayMark&) const = default;
};

// What the duty mark of a day is computed from; loading or failed inputs are empty.
struct DutyMarkInputs {
    std::optional<DutyRoster> roster;
    QHash<QDate, std::optional<QString>> overrides;
    QHash<QString, QString> names; // profile id → display name
    std::optional<QString> currentUserId;
    bool reportAccess = false;
    QHash<QDate, DutyLogStatus> logs; // duty date → status (the later log of a date wins)
};

std::optional<DutyDayMark> dutyMarkFor(QDate day, const DutyMarkInputs& in);

// The marks of one month-grid day: the duty mark first, then the occurrences in start order.
// `full` picks the desktop grid's labels ("📋 Trực nhật: " + name, "HH:MM  title") over the
// compact ones ("📋 " + name, "HH:MM"). Taps are left to the caller.
QList<CalendarDayMark> dayMarks(const std::optional<DutyDayMark>& duty, const QList<EventOccurrence>& occurrences,
    const QHash<QString, CalendarEvent>& events, bool full);

// Whether the day list offers "Xin đổi ca".
bool swapAllowed(const std::optional<DutyRoster>& roster, const std::optional<DutyDayMark>& mark,
    const std::optional<QString>& currentUserId, QDate selectedDay, QDate today);

// One timed occurrence of the time grid as laid out within its cluster of overlapping ones.
struct LaidOccurrence {
    EventOccurrence at;
    int column = 0;
    int columns = 1;
};

// Clusters of overlapping occurrences, each laid out in the fewest columns from the left.
QList<LaidOccurrence> layoutOverlaps(const QList<EventOccurrence>& occurrences);

namespace timegrid {
inline constexpr int kHourHeight = 60;
inline constexpr int kDayHeight = 1440;
inline constexpr int kLabelWidth = 46;
inline constexpr int kMinBlockHeight = 16;
inline constexpr int kBlockGap = 2;
inline constexpr int kLastSlotMinute = 1410;
} // namespace timegrid

// The block of a laid occurrence in its day's column (column-relative, y from the day's 00:00).
QRectF blockRect(const LaidOccurrence& laid, QDate day, qreal columnWidth);
bool blockIsCompact(const QRectF& block);
// The half hour a tap at `y` within a day's column creates.
InstantRange slotAt(QDate day, qreal y);
// "1 SA" … "11 SA", "12 CH", "1 CH" … "11 CH".
QString hourLabel(int hour);
// 8, or the current hour − 2 (0 … 22) when one of the days is today.
int firstVisibleHour(const QList<QDate>& days, const QDateTime& now);

// How many periods a horizontal fling moves: +1 left, −1 right, 0 below 200 px/s.
int flingShift(qreal velocityX);

// "Cả ngày" or "HH:MM – HH:MM".
QString eventTileTimeText(const CalendarEvent& event, const EventOccurrence& at);
// "📍 location · 3 người", parts only when they have content.
QString eventTileDetails(const CalendarEvent& event);

} // namespace tl
