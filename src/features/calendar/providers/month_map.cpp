/*
 * Turns fetched events and skips into what the month grid shows. expandMonth expands each active
 * event over the month's range once and sorts the result; filterMonth then groups the kept
 * occurrences by day for a search text; dayEntries pairs one day's occurrences with their events.
 * countTodayOccurrences works on the events directly, apart from the month.
 */
#include "src/features/calendar/providers/month_map.h"

#include <algorithm>
#include <numeric>

namespace tl {

InstantRange monthRange(QDate month)
{
    const QDate first(month.year(), month.month(), 1);
    const QDate last(month.year(), month.month(), first.daysInMonth());
    // 604800 s is 7 × 86400, seven days back from the first day's midnight; 691140 s is 8 × 86400
    // − 60 after the last day's midnight, which lands on 23:59 of the seventh day after it.
    return {QDateTime(first, QTime(0, 0)).addSecs(-604800), QDateTime(last, QTime(0, 0)).addSecs(691140)};
}

MonthExpansion expandMonth(const QList<CalendarEvent>& events, const SkipMap& skips, QDate month)
{
    MonthExpansion out;
    out.month = QDate(month.year(), month.month(), 1);
    // In UTC: every expansion reads the range's instants, and a local time asks the C library
    // for the zone each time (a file check per call where TZ is unset).
    const InstantRange local = monthRange(out.month);
    const InstantRange range {local.start.toUTC(), local.end.toUTC()};
    QList<EventOccurrence> occurrences;
    QList<int> eventOf;
    for (const CalendarEvent& e : events) {
        if (!e.isActive())
            continue;
        const auto skipped = skips.constFind(e.id);
        const QList<EventOccurrence> found = expandOccurrences(
            e.id, e.startAt, e.endAt, e.recurrence, range, skipped == skips.constEnd() ? QList<QDateTime>() : *skipped);
        // An event with no occurrence in range gets no search text, so the searchTexts indices
        // count only expanded events.
        if (found.isEmpty())
            continue;
        const int index = int(out.searchTexts.size());
        out.searchTexts.append(VnSearchText(e.title + QLatin1Char(' ') + e.location.value_or(QString())));
        for (const EventOccurrence& o : found) {
            occurrences.append(o);
            eventOf.append(index);
        }
    }
    // Sorted once here, so every filtered day list comes out sorted.
    QList<qint64> keys;
    keys.reserve(occurrences.size());
    for (const EventOccurrence& o : occurrences)
        keys.append(o.start.toMSecsSinceEpoch());
    // The start instants are computed once, so the comparator only compares integers. stable_sort
    // keeps equal starts in event order, then in expansion order.
    std::vector<int> order(size_t(occurrences.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    out.occurrences.reserve(occurrences.size());
    out.eventOf.reserve(occurrences.size());
    for (int i : order) {
        out.occurrences.append(occurrences[i]);
        out.eventOf.append(eventOf[i]);
    }
    return out;
}

MonthMap filterMonth(const MonthExpansion& expansion, const QString& query)
{
    // One flag per expanded event, all kept for an empty query; otherwise an event is kept when
    // its folded text contains the query.
    std::vector<char> keep(size_t(expansion.searchTexts.size()), 1);
    if (!query.isEmpty())
        for (qsizetype i = 0; i < expansion.searchTexts.size(); ++i)
            keep[size_t(i)] = expansion.searchTexts[i].folded.contains(query);
    MonthMap map;
    QDate day;
    QList<EventOccurrence>* list = nullptr;
    for (qsizetype i = 0; i < expansion.occurrences.size(); ++i) {
        if (!keep[size_t(expansion.eventOf[i])])
            continue;
        const EventOccurrence& o = expansion.occurrences[i];
        // The map is looked up only when the day changes. Occurrences sorted by start arrive
        // grouped by day, and if a day recurs later, map[day] returns its existing list.
        if (!list || o.day() != day) {
            day = o.day();
            list = &map[day];
        }
        list->append(o);
    }
    return map;
}

QList<DayEntry> dayEntries(const QList<CalendarEvent>& events, const MonthMap& map, QDate day)
{
    const auto it = map.constFind(day);
    if (it == map.constEnd())
        return {};
    QHash<QString, const CalendarEvent*> byId;
    for (const CalendarEvent& e : events)
        byId.insert(e.id, &e);
    // Occurrences whose event is not in the list are dropped; byId points into events and is valid
    // only for this call.
    QList<DayEntry> out;
    for (const EventOccurrence& o : *it)
        if (const CalendarEvent* e = byId.value(o.eventId))
            out.append({o, *e});
    return out;
}

int countTodayOccurrences(const QList<CalendarEvent>& events, const SkipMap& skips, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    // Today runs from local midnight to 23:59:59, and an occurrence counts when its end is after
    // now. At 14:00, one from 13:00 to 15:00 counts and one from 09:00 to 10:00 does not.
    const InstantRange range {QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59))};
    const qint64 nowMs = now.toMSecsSinceEpoch();
    int count = 0;
    for (const CalendarEvent& e : events) {
        if (!e.isActive())
            continue;
        for (const EventOccurrence& o : e.occurrencesIn(range, skips.value(e.id)))
            count += o.end.toMSecsSinceEpoch() > nowMs;
    }
    return count;
}

} // namespace tl
