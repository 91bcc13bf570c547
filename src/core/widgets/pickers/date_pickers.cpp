/*
 * Turns each picker request into one adaptive sheet: the calendar for single days and ranges, and
 * the spinner for dates and months. openCalendar and openSpinner build the content in the sheet's
 * factory and map its signals onto popping the route with a QDateTime, a range result, the clear
 * marker string or a QDate, or with no argument on cancel. Each public coroutine awaits the
 * route's QVariant result and converts it back by checking its type id, so any other result
 * becomes the empty answer.
 */
#include "src/core/widgets/pickers/date_pickers.h"

#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/date_spinner_sheet.h"
#include "src/core/widgets/pickers/picker_palette.h"

#include <QTimer>

#include <QCoro/QCoroSignal>

namespace tl {

using namespace pickers;

namespace {

constexpr qreal kPickerMaxWidth = 380;

// The calendar's presentation: a dialog at most 380 wide on wide windows, otherwise a bottom
// sheet that may take the full height, kept clear of the system areas.
ModalRoute* openCalendar(QWidget* context, AppCalendarOptions options)
{
    AdaptiveSheetOptions sheet;
    sheet.backgroundColor = Pal::of(context).sheet;
    sheet.dialogMaxWidth = kPickerMaxWidth;
    sheet.isScrollControlled = true;
    sheet.useSafeArea = true;
    // Without a title the accessible name is an empty string.
    sheet.accessibleName = options.title.value_or(QString());
    return openAdaptiveSheet(
        context,
        [options = std::move(options)](ModalRoute* route) -> QWidget* {
            auto* calendar = new AppCalendar(options);
            QObject::connect(
                calendar, &AppCalendar::dateSubmitted, route, [route](const QDateTime& value) { route->pop(value); });
            QObject::connect(calendar, &AppCalendar::rangeSubmitted, route,
                [route](const CalendarRangeResult& value) { route->pop(QVariant::fromValue(value)); });
            // Clear travels as the kClear string, which toDatePick recognises on the way back.
            QObject::connect(
                calendar, &AppCalendar::clearPressed, route, [route] { route->pop(DatePickResult::kClear); });
            QObject::connect(calendar, &AppCalendar::cancelPressed, route, [route] { route->pop(); });
            return calendar;
        },
        sheet);
}

ModalRoute* openSpinner(QWidget* context, DateSpinnerOptions options)
{
    AdaptiveSheetOptions sheet;
    sheet.backgroundColor = Pal::of(context).sheet;
    sheet.dialogMaxWidth = kPickerMaxWidth;
    sheet.accessibleName = options.title;
    return openAdaptiveSheet(
        context,
        [options = std::move(options)](ModalRoute* route) -> QWidget* {
            auto* content = new DateSpinnerSheet(options);
            QObject::connect(
                content, &DateSpinnerSheet::submitted, route, [route](const QDate& value) { route->pop(value); });
            QObject::connect(content, &DateSpinnerSheet::cancelPressed, route, [route] { route->pop(); });
            return content;
        },
        sheet);
}

DatePickResult toDatePick(const QVariant& value)
{
    // A QDateTime is a picked day and the kClear string is a clear; every other result, including
    // the cancel pop, is none.
    if (value.typeId() == QMetaType::QDateTime)
        return {.date = value.toDateTime()};
    if (value.typeId() == QMetaType::QString && value.toString() == DatePickResult::kClear)
        return {.clear = true};
    return {};
}

std::optional<QDate> toDate(const QVariant& value)
{
    // Only a QDate result counts; cancel and dismissal give nullopt.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    return std::nullopt;
}

} // namespace

QCoro::Task<DatePickResult> showAppDatePicker(
    QWidget* context, std::optional<QDateTime> initial, bool withTime, DatePickerOptions options)
{
    // Single mode passes the picker's options through field by field, with withTime and initial
    // taken from the parameters.
    ModalRoute* route = openCalendar(context,
        {.mode = CalendarMode::single,
            .title = options.title,
            .initial = initial,
            .firstDate = options.firstDate,
            .lastDate = options.lastDate,
            .withTime = withTime,
            .defaultHour = options.defaultHour,
            .showClear = options.showClear});
    co_return toDatePick(co_await routeResult(route));
}

QCoro::Task<std::optional<CalendarRangeResult>> showAppDateRangePicker(QWidget* context, std::optional<QDate> firstDate,
    std::optional<DayRange> initialRange, QList<CalendarPreset> presets, std::optional<QString> title,
    DateRangePickerOptions options)
{
    ModalRoute* route = openCalendar(context,
        {.mode = CalendarMode::range,
            .title = title,
            .initialRange = initialRange,
            .initialPresetId = options.initialPresetId,
            .firstDate = firstDate,
            .lastDate = options.lastDate,
            .presets = std::move(presets)});
    const QVariant value = co_await routeResult(route);
    // Requires the exact registered CalendarRangeResult type, not just one convertible to it,
    // before extracting the value.
    if (!value.canConvert<CalendarRangeResult>() || value.typeId() != qMetaTypeId<CalendarRangeResult>())
        co_return std::nullopt;
    co_return value.value<CalendarRangeResult>();
}

QCoro::Task<DatePickResult> showDueDatePicker(QWidget* context, std::optional<QDateTime> current)
{
    // Returns showAppDatePicker's task directly. firstDate is today, so past days are blocked, and
    // "Xoá" appears only when a deadline already exists; defaultHour stays at its default of 18.
    return showAppDatePicker(
        context, current, true, {.firstDate = QDate::currentDate(), .showClear = current.has_value()});
}

QCoro::Task<std::optional<QDate>> showAppDateSpinner(
    QWidget* context, QDate initial, QString title, std::optional<QDate> firstDate)
{
    // firstDate passes through unchanged; an absent one leaves the spinner unbounded.
    ModalRoute* route = openSpinner(context, {.initial = initial, .firstDate = firstDate, .title = std::move(title)});
    co_return toDate(co_await routeResult(route));
}

QCoro::Task<std::optional<QDate>> showAppMonthSpinner(QWidget* context, QDate initial)
{
    // Month-only spinner with the today action and no firstDate, so any offered year and month can
    // be chosen.
    ModalRoute* route = openSpinner(
        context, {.initial = initial, .title = QStringLiteral("Chuyển nhanh"), .monthOnly = true, .showToday = true});
    co_return toDate(co_await routeResult(route));
}

} // namespace tl
