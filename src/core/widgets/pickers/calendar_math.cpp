/*
 * Implements the pickers' widget-free date helpers: Vietnamese weekday labels, dd/MM/yyyy and
 * HH:mm formatting, month stepping and the 42-day grid, typed-time parsing, blocking by first and
 * last dates, and the quick-choice list. CalendarSelection::tapDay is the state machine for single
 * selection and two-tap range selection, and summary renders its result. DateSpinnerModel turns
 * day, month and year fields into a date, clamping the day to the month, and chooses which years
 * are offered. The remaining functions size the spinner menu and the month grid's cells from pixel
 * heights.
 */
#include "src/core/widgets/pickers/calendar_math.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tl::pickers {

using namespace Qt::StringLiterals;

const QStringList& weekdayLabels()
{
    static const QStringList labels {u"T2"_s, u"T3"_s, u"T4"_s, u"T5"_s, u"T6"_s, u"T7"_s, u"CN"_s};
    return labels;
}

QString weekdayLabel(QDate day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes the
    // Monday-first list.
    return weekdayLabels().at(day.dayOfWeek() - 1);
}

QString fmtDate(QDate day)
{
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

QString fmtTime(QTime time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString monthTitle(int year, int month)
{
    return u"Tháng %1 năm %2"_s.arg(month).arg(year);
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate shiftMonth(QDate day, int delta)
{
    // Going through the 1st keeps addMonths from clamping the day: 31 January shifted by +1 gives
    // 1 February.
    return firstOfMonth(day).addMonths(delta);
}

QDate mondayOnOrBefore(QDate day)
{
    // Steps back dayOfWeek-1 days: a Wednesday (3) goes back 2 days to its Monday, and a Monday
    // stays where it is.
    return day.addDays(-(day.dayOfWeek() - 1));
}

int daysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

std::array<QDate, kGridDays> monthGridDays(QDate month)
{
    std::array<QDate, kGridDays> days;
    // Example: 1 March 2025 is a Saturday, so the grid starts on Monday 24 February and its 42nd
    // day is 6 April.
    const QDate monday = mondayOnOrBefore(firstOfMonth(month));
    for (int i = 0; i < kGridDays; ++i)
        days[i] = monday.addDays(i);
    return days;
}

QDateTime atTime(QDate day, QTime time)
{
    return QDateTime(day, time);
}

std::optional<QTime> parseTypedTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]{1,2})\\s*:\\s*([0-9]{1,2})\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern already limits each part to one or two digits, so toInt succeeds; " 7 : 5 "
    // gives 07:05.
    const int hour = match.capturedView(1).toInt();
    const int minute = match.capturedView(2).toInt();
    // Rejects well-formed text outside the clock, such as 24:00 or 7:75.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

bool isBlocked(QDate day, const std::optional<QDate>& firstDate, const std::optional<QDate>& lastDate)
{
    // An absent bound blocks nothing on its side, and both bounds are inclusive, so firstDate
    // itself is allowed.
    return (firstDate && day < *firstDate) || (lastDate && day > *lastDate);
}

QList<QuickChoice> quickChoices(
    QDate today, const std::optional<QDate>& firstDate, const std::optional<QDate>& lastDate)
{
    // Days until Saturday (6): a Thursday (4) gives 2, and a Saturday gives 0, so today counts. A
    // Sunday (7) gives (-1 % 7 + 7) % 7 = 6.
    const int toSaturday = ((6 - today.dayOfWeek()) % 7 + 7) % 7;
    const QList<QuickChoice> all {
        {u"Hôm nay"_s, today},
        {u"Ngày mai"_s, today.addDays(1)},
        {u"Cuối tuần"_s, today.addDays(toSaturday)},
        {u"+1 tuần"_s, today.addDays(7)},
    };
    QList<QuickChoice> offered;
    for (const auto& choice : all)
        if (!isBlocked(choice.day, firstDate, lastDate))
            offered.append(choice);
    return offered;
}

void CalendarSelection::tapDay(QDate day)
{
    // Any tap drops presetId, whatever the mode.
    presetId.reset();
    // In single mode the tapped day becomes the selection, and the displayed month moves to that
    // day's month.
    if (!range) {
        start = day;
        month = firstOfMonth(day);
        return;
    }
    // A second tap completes the range, swapping the ends when it is earlier so that start is
    // never after end: with start 10, tapping 4 gives 4..10.
    if (!end) {
        if (day < start) {
            end = start;
            start = day;
        } else {
            end = day;
        }
        return;
    }
    // With a complete range, a further tap starts a new range at the tapped day and waits for its
    // end.
    start = day;
    end.reset();
}

QString CalendarSelection::summary() const
{
    if (!range)
        return weekdayLabel(start) + u", "_s + fmtDate(start);
    // While the end is pending, or when the range is a single day, the summary is just the start
    // date.
    if (!end || *end == start)
        return fmtDate(start);
    return fmtDate(start) + u" – "_s + fmtDate(*end);
}

DateSpinnerModel DateSpinnerModel::from(QDate initial, bool monthOnly, std::optional<QDate> firstDate)
{
    DateSpinnerModel m;
    m.day = initial.day();
    m.month = initial.month();
    m.year = initial.year();
    m.monthOnly = monthOnly;
    m.firstDate = firstDate;
    return m;
}

QDate DateSpinnerModel::value() const
{
    if (monthOnly)
        return QDate(year, month, 1);
    // shownDay clamps the picked day to the month, so day 31 in February 2025 gives 28 February.
    // The model still keeps 31 for a later switch to a longer month.
    return QDate(year, month, shownDay());
}

QList<int> DateSpinnerModel::years(int currentYear) const
{
    QList<int> list;
    if (monthOnly) {
        // Month-only mode offers five years either side of the span from the held year to the
        // current year; with both 2025 it offers 2020..2030.
        for (int y = std::min(year, currentYear) - 5; y <= std::max(year, currentYear) + 5; ++y)
            list.append(y);
        return list;
    }
    // Otherwise it offers seven years, starting at the earlier of the held year and firstDate's
    // year, or the current year when there is no firstDate.
    const int start = std::min(year, firstDate ? firstDate->year() : currentYear);
    for (int i = 0; i < 7; ++i)
        list.append(start + i);
    return list;
}

int DateSpinnerModel::shownYear(int currentYear) const
{
    const auto offered = years(currentYear);
    // When the held year is not in the offered list, the field falls back to the list's first
    // entry.
    return offered.contains(year) ? year : offered.first();
}

std::optional<QString> DateSpinnerModel::error() const
{
    // No error without firstDate, or when the value is on or after firstDate.
    if (!firstDate || !(value() < *firstDate))
        return std::nullopt;
    return u"Phải từ "_s + fmtDate(*firstDate) + u" trở đi."_s;
}

QString DateSpinnerModel::preview() const
{
    return monthOnly ? monthTitle(year, month) : fmtDate(value());
}

int spinnerMenuOffset(int index, int count)
{
    const int content = count * kSpinnerItemHeight;
    const int maxOffset = std::max(0, content - std::min(content, kSpinnerMenuMaxHeight));
    const int wanted = index * kSpinnerItemHeight - kSpinnerMenuMaxHeight / 2 + kSpinnerItemHeight / 2;
    // Example: count 10 gives 400 of content and a maximum offset of 140. Index 5 wants 200-130+20
    // = 90, which stands; index 0 wants -110, clamped to 0; index 9 wants 250, clamped to 140.
    // Lists of at most 260 pixels never scroll.
    return std::clamp(wanted, 0, maxOffset);
}

bool isRoomyCell(qreal height)
{
    return std::isfinite(height) && height >= 64;
}

qreal compactCircleDiameter(qreal height, bool hasMarks)
{
    if (!std::isfinite(height))
        return 28;
    const qreal r = (hasMarks && !isRoomyCell(height)) ? 7 : 0;
    // Example: height 40 with non-roomy marks gives 40-4-7 = 29, lowered to 28; height 20 gives 9,
    // raised to 16.
    return std::clamp(height - 4 - r, qreal(16), qreal(28));
}

int fullCellChipCount(qreal height, int marks)
{
    const auto fit
        = [&](qreal reserved) { return std::clamp(int(std::floor((height - reserved) / 26)), 0, std::max(0, marks)); };
    // Chips take 26 pixels each after 40 reserved pixels. When not all marks fit, 59 are reserved
    // to leave room for the "+n nữa" line: height 120 with 5 marks gives 3 on the first try, then
    // 2 chips plus "+3 nữa".
    int n = fit(40);
    if (n < marks)
        n = fit(59);
    return n;
}

QString fullCellDayLabel(QDate day)
{
    if (day.day() == 1)
        return u"1 tháng "_s + QString::number(day.month());
    return QString::number(day.day());
}

QString moreMarksText(int rest)
{
    return u"+"_s + QString::number(rest) + u" nữa"_s;
}

} // namespace tl::pickers
