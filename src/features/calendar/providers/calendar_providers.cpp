/*
 * Fetches the calendar's rows through the window's backend client and derives the views from them.
 * myEventsProvider and eventSkipsProvider feed monthExpansionProvider, which
 * monthOccurrencesProvider filters with the search text; dayEventsProvider, eventsByIdProvider and
 * todayEventCountProvider read the same fetches. Derived providers go through orEmpty, so while a
 * fetch loads or fails they compute from an empty list or map instead of waiting. The month and
 * selected-day controllers hold the view position, and selecting a day outside the visible month
 * moves the month too.
 */
#include "src/features/calendar/providers/calendar_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"

#include <QJsonObject>

namespace tl {

using state::Ref;

namespace {
// The event columns plus the creator's profile embedded under "creator", joined through the
// calendar_events_created_by_fkey relation; the list and detail fetches share it, so both parse
// the same shape.
const QString kEventSelect
    = QStringLiteral("*, creator:profiles!calendar_events_created_by_fkey(id,display_name,avatar_url)");

// Parses an ISO timestamp with milliseconds and converts it to local time. A non-string, null or
// unparsable value gives none, which is how the skip readers drop a row.
std::optional<QDateTime> localTime(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

// Returns the provider's value when it has one, otherwise a reference to one default-constructed T
// kept per instantiation, so loading and error states read as empty without a copy.
template <typename T> const T& orEmpty(const state::AsyncValue<T>& v)
{
    static const T empty {};
    const T* p = v.valueOrNull();
    return p ? *p : empty;
}
} // namespace

QList<CalendarEvent> readEvents(const QJsonArray& rows)
{
    QList<CalendarEvent> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows)
        out.append(CalendarEvent::fromJson(row.toObject()));
    return out;
}

// Groups skipped starts by event id, appending several rows of one event in row order. A
// non-string id, such as a number, is turned into text through QVariant so it still matches the
// string ids of CalendarEvent.
SkipMap readSkips(const QJsonArray& rows)
{
    SkipMap out;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QJsonValue id = row.value(QStringLiteral("event_id"));
        if (const auto t = localTime(row.value(QStringLiteral("occurrence_start"))))
            out[id.isString() ? id.toString() : id.toVariant().toString()].append(*t);
    }
    return out;
}

QList<QDateTime> readSkipStarts(const QJsonArray& rows)
{
    QList<QDateTime> out;
    for (const QJsonValue& v : rows)
        if (const auto t = localTime(v.toObject().value(QStringLiteral("occurrence_start"))))
            out.append(*t);
    return out;
}

// Only rows with status "active", newest start first; every derived provider below depends on this
// fetch.
const state::FutureProvider<QList<CalendarEvent>> myEventsProvider {
    [](Ref& ref) -> QCoro::Task<QList<CalendarEvent>> {
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("calendar_events"))
                                    .select(kEventSelect)
                                    .eq(QStringLiteral("status"), QStringLiteral("active"))
                                    .order(QStringLiteral("start_at"), {.ascending = false});
        co_return readEvents(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "myEventsProvider"}};

const state::FutureProvider<SkipMap> eventSkipsProvider {
    [](Ref& ref) -> QCoro::Task<SkipMap> {
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("calendar_event_exceptions"))
                                    .select(QStringLiteral("event_id, occurrence_start"))
                                    .eq(QStringLiteral("kind"), QStringLiteral("skip"));
        co_return readSkips(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "eventSkipsProvider"}};

const state::FutureProviderFamily<QList<QDateTime>, QString> eventSkipsForProvider {
    [](Ref& ref, const QString& eventId) -> QCoro::Task<QList<QDateTime>> {
        // The key arrives by reference; this copy is owned by the coroutine frame and stays valid
        // across the co_await.
        const QString id = eventId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("calendar_event_exceptions"))
                                    .select(QStringLiteral("occurrence_start"))
                                    .eq(QStringLiteral("event_id"), id)
                                    .eq(QStringLiteral("kind"), QStringLiteral("skip"));
        co_return readSkipStarts(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "eventSkipsForProvider"}};

const state::FutureProviderFamily<std::optional<CalendarEvent>, QString> eventDetailProvider {
    [](Ref& ref, const QString& eventId) -> QCoro::Task<std::optional<CalendarEvent>> {
        const QString id = eventId;
        const QJsonValue row = co_await backendClient(ref)
                                   .from(QStringLiteral("calendar_events"))
                                   .select(kEventSelect)
                                   .eq(QStringLiteral("id"), id)
                                   .maybeSingle();
        // maybeSingle gives a non-object when no row matches, which becomes none.
        if (!row.isObject())
            co_return std::nullopt;
        co_return CalendarEvent::fromJson(row.toObject());
    },
    state::ProviderOptions {.autoDispose = true, .name = "eventDetailProvider"}};

// Keyed by the month's first day. A search keystroke does not touch this family, so the expansion
// is reused while only the filter reruns.
const state::ProviderFamily<MonthExpansion, QDate> monthExpansionProvider {
    [](Ref& ref, const QDate& month) {
        return expandMonth(orEmpty(ref.watch(myEventsProvider)), orEmpty(ref.watch(eventSkipsProvider)), month);
    },
    state::ProviderOptions {.autoDispose = true, .name = "monthExpansionProvider"}};

const state::Provider<MonthMap> monthOccurrencesProvider {
    [](Ref& ref) {
        const QDate month = ref.watch(calendarMonthProvider);
        const MonthExpansion expansion = ref.watch(monthExpansionProvider(month));
        return filterMonth(expansion, ref.watch(calendarQueryProvider));
    },
    state::ProviderOptions {.autoDispose = true, .name = "monthOccurrencesProvider"}};

const state::Provider<QList<DayEntry>> dayEventsProvider {
    [](Ref& ref) {
        // dayEntries looks the day up in the visible month's map, which covers the month plus
        // seven days on each side; the event list only attaches each occurrence's event.
        const auto events = ref.watch(myEventsProvider);
        const QDate day = ref.watch(calendarSelectedDayProvider);
        return dayEntries(orEmpty(events), ref.watch(monthOccurrencesProvider), day);
    },
    state::ProviderOptions {.autoDispose = true, .name = "dayEventsProvider"}};

const state::Provider<QHash<QString, CalendarEvent>> eventsByIdProvider {
    [](Ref& ref) {
        QHash<QString, CalendarEvent> out;
        for (const CalendarEvent& e : orEmpty(ref.watch(myEventsProvider)))
            out.insert(e.id, e);
        return out;
    },
    state::ProviderOptions {.autoDispose = true, .name = "eventsByIdProvider"}};

const state::Provider<int> todayEventCountProvider {
    [](Ref& ref) {
        return countTodayOccurrences(
            orEmpty(ref.watch(myEventsProvider)), orEmpty(ref.watch(eventSkipsProvider)), QDateTime::currentDateTime());
    },
    state::ProviderOptions {.autoDispose = true, .name = "todayEventCountProvider"}};

QDate CalendarMonthController::build()
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
}

// Normalises any date to its month's first day, so the 17th becomes the 1st, and returns it.
QDate CalendarMonthController::jumpTo(QDate date)
{
    const QDate first(date.year(), date.month(), 1);
    setState(first);
    return first;
}

QDate CalendarMonthController::shift(int months)
{
    // Because the state is always a first day, addMonths never has to clamp a day past the end of
    // a shorter month.
    return jumpTo(state().addMonths(months));
}

// The day is set before the month. A day inside the shown month leaves the month untouched; a day
// in another month makes jumpTo show that month.
void CalendarSelectedDayController::select(QDate day)
{
    setState(day);
    CalendarMonthController* month = ref().notifier(calendarMonthProvider);
    const QDate shown = month->state();
    if (shown.year() != day.year() || shown.month() != day.month())
        month->jumpTo(day);
}

} // namespace tl
