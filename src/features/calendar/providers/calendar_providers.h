#pragma once

// The calendar's read side and view state, per window. Reads go through the window's backend
// client; writes go through CalendarActions, which invalidates the fetching providers here.

#include "platform/state/providers.h"
#include "src/core/models/calendar_event.h"
#include "src/features/calendar/providers/month_map.h"
#include "src/features/calendar/providers/today_event_count.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tl {

enum class CalendarViewMode { Day, Week, Month };

// Active events of the signed-in user (creator or participant), latest start first.
extern const state::FutureProvider<QList<CalendarEvent>> myEventsProvider;
// Every skipped start the user can read, by event.
extern const state::FutureProvider<SkipMap> eventSkipsProvider;
// The skipped starts of one event, in row order.
extern const state::FutureProviderFamily<QList<QDateTime>, QString> eventSkipsForProvider;
// One event whatever its status; none for an unknown id.
extern const state::FutureProviderFamily<std::optional<CalendarEvent>, QString> eventDetailProvider;

// The visible month expanded once (keyed by its first day); the search only re-filters it.
extern const state::ProviderFamily<MonthExpansion, QDate> monthExpansionProvider;
// The month map of the visible month, filtered by the search text.
extern const state::Provider<MonthMap> monthOccurrencesProvider;
// The selected day's entries (filtered like the month map).
extern const state::Provider<QList<DayEntry>> dayEventsProvider;
// Every fetched event by id (search does not apply).
extern const state::Provider<QHash<QString, CalendarEvent>> eventsByIdProvider;

// The search text, already trimmed and folded by the field that writes it.
class CalendarQueryController : public state::Notifier<QString> {
public:
    void set(const QString& folded) { setState(folded); }

protected:
    QString build() override { return {}; }
};

// The first day of the visible month.
class CalendarMonthController : public state::Notifier<QDate> {
public:
    QDate jumpTo(QDate date);
    // n months later (earlier when negative); the selected day stays.
    QDate shift(int months);

protected:
    QDate build() override;
};

// The selected day; selecting a day of another month shows that month.
class CalendarSelectedDayController : public state::Notifier<QDate> {
public:
    void select(QDate day);
    void select(const QDateTime& time) { select(time.toLocalTime().date()); }
    void shiftDays(int n) { select(state().addDays(n)); }
    void today() { select(QDate::currentDate()); }

protected:
    QDate build() override { return QDate::currentDate(); }
};

class CalendarViewModeController : public state::Notifier<CalendarViewMode> {
public:
    void set(CalendarViewMode mode) { setState(mode); }

protected:
    CalendarViewMode build() override { return CalendarViewMode::Month; }
};

inline const state::NotifierProvider<CalendarQueryController> calendarQueryProvider {{.name = "calendarQueryProvider"}};
inline const state::NotifierProvider<CalendarMonthController> calendarMonthProvider {{.name = "calendarMonthProvider"}};
inline const state::NotifierProvider<CalendarSelectedDayController> calendarSelectedDayProvider {
    {.name = "calendarSelectedDayProvider"}};
inline const state::NotifierProvider<CalendarViewModeController> calendarViewModeProvider {
    {.name = "calendarViewModeProvider"}};

// The rows of "calendar_events" (a row that cannot be read fails the whole list) and of
// "calendar_event_exceptions" (rows whose time does not parse are left out).
QList<CalendarEvent> readEvents(const QJsonArray& rows);
SkipMap readSkips(const QJsonArray& rows);
QList<QDateTime> readSkipStarts(const QJsonArray& rows);

} // namespace tl
