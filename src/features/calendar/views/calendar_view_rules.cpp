/*
 * Implements the calendar's pure rules: colours from event ids, a day's duty mark from roster
 * inputs, month-grid marks, and the time grid's overlap layout and geometry. Every function is
 * stateless and depends only on its arguments (and, for firstVisibleHour, the given `now`).
 * layoutOverlaps produces the column and column count that blockRect turns into a rectangle,
 * blockIsCompact judges that rectangle, and slotAt maps a tap in a column back to a half hour.
 */
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QStringBuilder>

#include <algorithm>
#include <cmath>

namespace tl {

namespace {
constexpr QRgb kPalette[] = {0xFF0E9F5D, 0xFF2563EB, 0xFFD97706, 0xFFDC2626, 0xFF7C3AED, 0xFF0891B2};

// Written by hand: the month grid labels thousands of occurrences per change.
QString hhmm(const QDateTime& t)
{
    const QTime time = t.time();
    if (!time.isValid())
        return {};
    const int h = time.hour();
    const int m = time.minute();
    const QChar text[5]
        = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'), QChar(u'0' + m / 10), QChar(u'0' + m % 10)};
    return QString(text, 5);
}
} // namespace

// A multiply-by-31 string hash, masked to 31 bits after each character so it stays non-negative.
// The modulo 6 matches the six palette entries. Example: "a" (97) gives 97 % 6 = 1.
int eventColorIndex(const QString& eventId)
{
    quint32 h = 0;
    for (const QChar c : eventId)
        h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
    return int(h % 6u);
}

QColor eventColor(const QString& eventId)
{
    return QColor::fromRgba(kPalette[eventColorIndex(eventId)]);
}

QColor dutyStatusColor(const std::optional<DutyLogStatus>& status)
{
    // An empty optional equals neither status, so a day with no log falls through to amber.
    if (status == DutyLogStatus::ConfirmedDone)
        return QColor::fromRgba(kCalendarGreen);
    if (status == DutyLogStatus::ConfirmedMissed)
        return QColor::fromRgba(kCalendarRed);
    return QColor::fromRgba(kCalendarAmber);
}

// No roster, or no base assignee for the day, gives no mark.
std::optional<DutyDayMark> dutyMarkFor(QDate day, const DutyMarkInputs& in)
{
    if (!in.roster)
        return std::nullopt;
    const std::optional<QString> base = in.roster->assigneeForDate(day);
    if (!base)
        return std::nullopt;
    // The overrides are applied at the day's midnight. An empty result marks the day cancelled,
    // and the base assignee is still the one named.
    const std::optional<QString> resolved = in.roster->resolveAssignee(QDateTime(day, QTime(0, 0)), in.overrides);
    const QString person = resolved.value_or(*base);
    // The mark is kept only for the assignee themselves or for a user with report access.
    if (!(in.currentUserId && person == *in.currentUserId) && !in.reportAccess)
        return std::nullopt;
    DutyDayMark mark;
    mark.assigneeId = person;
    mark.cancelled = !resolved.has_value();
    mark.name = in.names.value(person, QStringLiteral("Thành viên"));
    if (const auto it = in.logs.constFind(day); it != in.logs.constEnd())
        mark.logStatus = *it;
    return mark;
}

QList<CalendarDayMark> dayMarks(const std::optional<DutyDayMark>& duty, const QList<EventOccurrence>& occurrences,
    const QHash<QString, CalendarEvent>& events, bool full)
{
    QList<CalendarDayMark> out;
    // Room for the optional duty mark plus one mark per occurrence.
    out.reserve(occurrences.size() + 1);
    if (duty) {
        CalendarDayMark m;
        m.color = dutyStatusColor(duty->logStatus);
        m.label = (full ? QStringLiteral("📋 Trực nhật: ") : QStringLiteral("📋 ")) + duty->name;
        m.struck = duty->cancelled;
        out.append(std::move(m));
    }
    for (const EventOccurrence& o : occurrences) {
        CalendarDayMark m;
        m.color = eventColor(o.eventId);
        if (full) {
            const auto it = events.constFind(o.eventId);
            m.label = hhmm(o.start) % QStringLiteral("  ")
                % (it != events.constEnd() ? it->title : QStringLiteral("Sự kiện"));
        } else {
            m.label = hhmm(o.start);
        }
        out.append(std::move(m));
    }
    return out;
}

bool swapAllowed(const std::optional<DutyRoster>& roster, const std::optional<DutyDayMark>& mark,
    const std::optional<QString>& currentUserId, QDate selectedDay, QDate today)
{
    // Every condition must hold: an active roster, a non-cancelled mark assigned to the current
    // user, and a selected day no earlier than today.
    return roster && roster->isActive() && mark && !mark->cancelled && currentUserId
        && mark->assigneeId == *currentUserId && selectedDay >= today;
}

// Occurrences are sorted by start, and the stable sort keeps equal starts in input order. A
// cluster runs until an occurrence starts at or after the latest end seen so far. Each occurrence
// takes the first column whose last end is at or before its start, or else opens a new column.
// Example: A 9–10, B 9:30–11 and C 10–10:30 give A column 0, B column 1 and C column 0 again, and
// all three get columns = 2.
QList<LaidOccurrence> layoutOverlaps(const QList<EventOccurrence>& occurrences)
{
    QList<LaidOccurrence> out;
    if (occurrences.isEmpty())
        return out;
    QList<EventOccurrence> sorted = occurrences;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const EventOccurrence& a, const EventOccurrence& b) { return a.start < b.start; });
    out.reserve(sorted.size());

    int clusterFirst = 0;
    QList<QDateTime> columnEnds;
    // Sets the column count of every occurrence in the finished cluster. This works because `out`
    // is appended in the same order as `sorted`.
    auto flush = [&](int endIndex) {
        for (int i = clusterFirst; i < endIndex; ++i)
            out[i].columns = int(columnEnds.size());
        columnEnds.clear();
        clusterFirst = endIndex;
    };
    QDateTime clusterEnd;
    for (int i = 0; i < sorted.size(); ++i) {
        const EventOccurrence& o = sorted[i];
        // The i > 0 guard keeps the first occurrence from flushing against the still-invalid
        // clusterEnd.
        if (i > 0 && o.start >= clusterEnd)
            flush(i);
        // The first occurrence of a cluster resets clusterEnd instead of taking the maximum with
        // the previous cluster's end.
        if (i == clusterFirst)
            clusterEnd = o.end;
        else
            clusterEnd = std::max(clusterEnd, o.end);
        int column = -1;
        for (int c = 0; c < columnEnds.size(); ++c)
            if (columnEnds[c] <= o.start) {
                column = c;
                break;
            }
        if (column < 0) {
            column = int(columnEnds.size());
            columnEnds.append(o.end);
        } else {
            columnEnds[column] = o.end;
        }
        out.append(LaidOccurrence {o, column, 1});
    }
    // Closes the last cluster, which no later start has flushed.
    flush(int(sorted.size()));
    return out;
}

// y is minutes since the day's 00:00, so one minute is one pixel. A start on an earlier day clamps
// to 0, an end past the next midnight runs to 1440, and an end before the start yields the minimum
// height. Example: width 100 with 2 columns gives (100 − 2) / 2 = 49, so the second block sits at
// x = 51.
QRectF blockRect(const LaidOccurrence& laid, QDate day, qreal columnWidth)
{
    using namespace timegrid;
    const QDateTime dayStart(day, QTime(0, 0));
    const qint64 startMin = std::clamp<qint64>(dayStart.secsTo(laid.at.start) / 60, 0, kDayHeight - 1);
    const QDateTime nextDay(day.addDays(1), QTime(0, 0));
    const qint64 endMin = laid.at.end > nextDay ? kDayHeight : dayStart.secsTo(laid.at.end) / 60;
    const qreal height
        = std::max<qreal>(qreal(std::clamp<qint64>(endMin, startMin, kDayHeight) - startMin), kMinBlockHeight);
    const qreal w = std::max<qreal>(columnWidth, 0);
    const int n = std::max(laid.columns, 1);
    const qreal width = std::clamp<qreal>((w - (n - 1) * kBlockGap) / n, 0, w);
    return QRectF(laid.column * (width + kBlockGap), qreal(startMin), width, height);
}

bool blockIsCompact(const QRectF& block)
{
    return block.width() < 70 || block.height() < 30;
}

InstantRange slotAt(QDate day, qreal y)
{
    // Truncating to whole minutes and capping at kLastSlotMinute makes 23:30 the last slot.
    // Example: y = 95 gives slot 3, which is 01:30–02:00.
    const int minute = int(std::clamp<qreal>(y, 0, timegrid::kLastSlotMinute));
    const int slot = minute / 30;
    const QDateTime start = QDateTime(day, QTime(0, 0)).addSecs(qint64(slot) * 30 * 60);
    return {start, start.addSecs(30 * 60)};
}

QString hourLabel(int hour)
{
    if (hour < 12)
        return QString::number(hour) + QStringLiteral(" SA");
    if (hour == 12)
        return QStringLiteral("12 CH");
    return QString::number(hour - 12) + QStringLiteral(" CH");
}

int firstVisibleHour(const QList<QDate>& days, const QDateTime& now)
{
    // Example: at 15:xx the grid opens at 13, and at 01:xx the clamp gives 0.
    if (days.contains(now.date()))
        return std::clamp(now.time().hour() - 2, 0, 22);
    return 8;
}

int flingShift(qreal velocityX)
{
    if (std::abs(velocityX) < 200)
        return 0;
    // A leftward (negative) fling moves one period forward.
    return velocityX < 0 ? 1 : -1;
}

QString eventTileTimeText(const CalendarEvent& event, const EventOccurrence& at)
{
    if (event.allDay)
        return QStringLiteral("Cả ngày");
    return hhmm(at.start) + QStringLiteral(" – ") + hhmm(at.end);
}

QString eventTileDetails(const CalendarEvent& event)
{
    QStringList parts;
    const QString location = event.location.value_or(QString()).trimmed();
    if (!location.isEmpty())
        parts.append(QStringLiteral("📍 ") + location);
    // The member count appears only when there is more than one member.
    if (event.memberIds.size() > 1)
        parts.append(QString::number(event.memberIds.size()) + QStringLiteral(" người"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace tl
