#pragma once

// The pure parts of the calendar's read side: which occurrences the visible month shows, the
// search over them, the selected day's list and today's count. The providers feed them.

#include "src/core/models/calendar_event.h"
#include "src/core/utils/vn_search.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace tl {

// Event id → skipped occurrence starts (local), in the order of the backend rows.
using SkipMap = QHash<QString, QList<QDateTime>>;
// Day of the start → the occurrences starting that day, by start.
using MonthMap = QMap<QDate, QList<EventOccurrence>>;

// One entry of the selected day's list.
struct DayEntry {
    EventOccurrence at;
    CalendarEvent event;
};

// The occurrences of one visible month, expanded once: a search keystroke only re-filters them.
struct MonthExpansion {
    QDate month; // first day of the month
    QList<EventOccurrence> occurrences; // sorted by start
    QList<int> eventOf; // for each occurrence, its index in searchTexts
    QList<VnSearchText> searchTexts; // "title location" of each expanded event, folded once
};

// The range the month map covers: 7 days before the month's first day to 23:59 of the seventh
// day after its last day, both ends included.
InstantRange monthRange(QDate month);
// Expands every active event over monthRange(month) with its skips.
MonthExpansion expandMonth(const QList<CalendarEvent>& events, const SkipMap& skips, QDate month);
// The month map of the events whose folded "title location" contains the query (already
// trimmed and folded); every event for an empty query.
MonthMap filterMonth(const MonthExpansion& expansion, const QString& query);
// The entries of one day of the month map whose event is among the events.
QList<DayEntry> dayEntries(const QList<CalendarEvent>& events, const MonthMap& map, QDate day);
// Today's occurrences of active events that have not ended at `now` (search does not apply).
int countTodayOccurrences(const QList<CalendarEvent>& events, const SkipMap& skips, const QDateTime& now);

} // namespace tl
