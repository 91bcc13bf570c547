#pragma once

// The date arithmetic of the pickers and the month grid, free of widgets so it can be tested
// case by case. Days are QDate values (local calendar days): stepping is by calendar days and
// months, never by multiples of 24 hours, so a daylight-saving change never skips or repeats one.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

namespace tl {

// A range of days, both ends included; start is never after end once a picker returns it.
struct DayRange {
    QDate start;
    QDate end;
    bool operator==(const DayRange&) const = default;
};

} // namespace tl

namespace tl::pickers {

inline constexpr int kGridDays = 42;
inline constexpr int kGridColumns = 7;
inline constexpr int kGridRows = 6;

// "T2" … "CN", Monday first.
const QStringList& weekdayLabels();
// The label of a day's weekday ("T2" for a Monday).
QString weekdayLabel(QDate day);

// dd/MM/yyyy, the year written as a plain number.
QString fmtDate(QDate day);
// HH:mm.
QString fmtTime(QTime time);
// "Tháng 3 năm 2025".
QString monthTitle(int year, int month);

QDate firstOfMonth(QDate day);
// The 1st of the month `delta` months away from the month of `day`, across years.
QDate shiftMonth(QDate day, int delta);
QDate mondayOnOrBefore(QDate day);
int daysInMonth(int year, int month);

// The six weeks shown for the month of `month`: 42 consecutive days from the Monday on or
// before its 1st.
std::array<QDate, kGridDays> monthGridDays(QDate month);

// The local date and time of `day` at `time`. Where the clock skips that time (a daylight-saving
// change at midnight), Qt moves it forward; the day stays the same.
QDateTime atTime(QDate day, QTime time);

// The text of the time box as the user types it: optional blanks, one or two digits, optional
// blanks, ":", optional blanks, one or two digits, optional blanks. Only 0..23 : 0..59 is taken.
std::optional<QTime> parseTypedTime(const QString& text);

// Outside firstDate..lastDate (each optional, compared as days).
bool isBlocked(QDate day, const std::optional<QDate>& firstDate, const std::optional<QDate>& lastDate);

// The quick choices of the single-day picker, blocked days left out.
struct QuickChoice {
    QString label;
    QDate day;
    bool operator==(const QuickChoice&) const = default;
};
QList<QuickChoice> quickChoices(
    QDate today, const std::optional<QDate>& firstDate, const std::optional<QDate>& lastDate);

// The selection of the calendar picker: single day, or a range built by two taps.
struct CalendarSelection {
    bool range = false;
    QDate start;
    std::optional<QDate> end; // range: none while the second tap is awaited
    QDate month; // the 1st of the month on display
    std::optional<QString> presetId;

    void tapDay(QDate day);
    void changeMonth(int delta) { month = shiftMonth(month, delta); }
    // The band of the range, when a range of more than one day is complete.
    bool hasBand() const { return range && end && *end != start; }
    bool inBand(QDate day) const { return hasBand() && day >= start && day <= *end; }
    bool isSelected(QDate day) const { return day == start || (range && end && day == *end); }
    QString summary() const;
    // What "Xong" gives in range mode: a missing end is the start.
    DayRange submittedRange() const { return {start, end.value_or(start)}; }
};

// The date and month spinner: fields for day, month and year and the value they give.
struct DateSpinnerModel {
    int day = 1; // as picked; not lowered for a shorter month
    int month = 1;
    int year = 2000;
    bool monthOnly = false;
    std::optional<QDate> firstDate;

    static DateSpinnerModel from(QDate initial, bool monthOnly, std::optional<QDate> firstDate);

    int daysInMonth() const { return pickers::daysInMonth(year, month); }
    int shownDay() const { return std::min(day, daysInMonth()); }
    QDate value() const;
    QList<int> years(int currentYear) const;
    // The year the year field shows: the held year when offered, else the first offered.
    int shownYear(int currentYear) const;
    std::optional<QString> error() const;
    QString preview() const;
};

// Scroll offset of a spinner menu opened on item `index` of `count` 40-pixel items in a menu at
// most 260 pixels high: the current value centred, clamped to the scroll range.
int spinnerMenuOffset(int index, int count);
inline constexpr int kSpinnerItemHeight = 40;
inline constexpr int kSpinnerMenuMaxHeight = 260;
inline constexpr int kSpinnerMenuGap = 4;

// Month grid cells. A compact cell is roomy from 64 pixels of height.
bool isRoomyCell(qreal height);
// Diameter of the circle behind the day number; an infinite height gives 28.
qreal compactCircleDiameter(qreal height, bool hasMarks);
// How many chips of `marks` fit a full cell of `height`, leaving room for "+n nữa" when not all do.
int fullCellChipCount(qreal height, int marks);
// "1 tháng 4" on the 1st of a month, else the day number.
QString fullCellDayLabel(QDate day);
// "+2 nữa"
QString moreMarksText(int rest);

} // namespace tl::pickers
