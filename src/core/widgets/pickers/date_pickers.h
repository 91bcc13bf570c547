#pragma once

// The entry points every screen uses to ask for a day, a day and time, a range of days, a
// deadline, a far-away date or a month. Each opens a dialog on wide windows and a bottom sheet on
// narrow ones, over the window that holds `context`, and completes exactly once.

#include "src/core/widgets/pickers/app_calendar.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

namespace tl {

// What a single-day picker gives: a date and time ("Xong"), "clear" ("Xoá"), or nothing
// (cancelled or dismissed).
struct DatePickResult {
    static inline const QString kClear = QStringLiteral("clear");

    std::optional<QDateTime> date;
    bool clear = false;

    bool isDate() const { return date.has_value(); }
    bool isClear() const { return clear; }
    bool isNone() const { return !date && !clear; }
    bool operator==(const DatePickResult&) const = default;
};

struct DatePickerOptions {
    std::optional<QString> title;
    std::optional<QDate> firstDate;
    std::optional<QDate> lastDate;
    int defaultHour = 18;
    bool showClear = false;
};

// One day, or with `withTime` one day at the time of the time box (seconds zero); without
// `withTime` the day at midnight.
QCoro::Task<DatePickResult> showAppDatePicker(
    QWidget* context, std::optional<QDateTime> initial, bool withTime, DatePickerOptions options = {});

struct DateRangePickerOptions {
    std::optional<QString> initialPresetId;
    std::optional<QDate> lastDate;
};

// A range of days with preset chips; a preset chip closes at once with its own range.
QCoro::Task<std::optional<CalendarRangeResult>> showAppDateRangePicker(QWidget* context, std::optional<QDate> firstDate,
    std::optional<DayRange> initialRange, QList<CalendarPreset> presets, std::optional<QString> title,
    DateRangePickerOptions options = {});

// A deadline from today on, with a time (18:00 when none is set) and "Xoá" when one is set.
QCoro::Task<DatePickResult> showDueDatePicker(QWidget* context, std::optional<QDateTime> current);

// A date through day, month and year fields, not before `firstDate`: the day at midnight on
// "Xong", nothing on "Huỷ" or dismissal.
QCoro::Task<std::optional<QDate>> showAppDateSpinner(
    QWidget* context, QDate initial, QString title, std::optional<QDate> firstDate = std::nullopt);

// A month ("Chuyển nhanh"): the 1st of the chosen month, the 1st of the current month on
// "Về hôm nay", nothing on "Huỷ" or dismissal.
QCoro::Task<std::optional<QDate>> showAppMonthSpinner(QWidget* context, QDate initial);

} // namespace tl
