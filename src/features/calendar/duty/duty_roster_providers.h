#pragma once

// The duty roster's read side, per window. Nothing here listens to realtime: values change when
// DutyRosterActions (or a screen) invalidates them, or when a new watcher creates them again.

#include "platform/state/providers.h"
#include "src/core/models/duty_roster.h"
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tl {

// Day → assignee id, or none for a cancelled day; a day not in the map keeps its weekday assignee.
using DutyOverrides = QHash<QDate, std::optional<QString>>;

// The logs of one roster between two days, both included. The ends compare as instants, so a
// day at midnight and the same day with a time of day are different keys.
struct DutyLogRangeKey {
    QDateTime from;
    QDateTime to;
    QString rosterId;

    static DutyLogRangeKey days(QDate from, QDate to, const QString& rosterId)
    {
        return {from.startOfDay(), to.startOfDay(), rosterId};
    }
    bool operator==(const DutyLogRangeKey& o) const { return from == o.from && to == o.to && rosterId == o.rosterId; }
};
size_t qHash(const DutyLogRangeKey& key, size_t seed = 0);

// The active roster, or none; two active rosters fail the read.
extern const state::FutureProvider<std::optional<DutyRoster>> activeDutyRosterProvider;
// One roster by id whatever its status; none for an unknown id.
extern const state::FutureProviderFamily<std::optional<DutyRoster>, QString> dutyRosterDetailProvider;
extern const state::FutureProviderFamily<DutyOverrides, QString> dutyRosterOverridesProvider;
// Ascending by duty date; one unreadable row fails the list.
extern const state::FutureProviderFamily<QList<DutyRosterLog>, DutyLogRangeKey> dutyRosterLogsInRangeProvider;
// The days of the range that have a log (their reminder went out, so they can no longer swap).
extern const state::FutureProviderFamily<QSet<QDate>, DutyLogRangeKey> dutyRosterLoggedDatesProvider;
// Creator of the roster, an administrator, or an active report viewer (for every roster).
extern const state::FutureProviderFamily<bool, QString> myDutyReportAccessProvider;
// The duty mark of one day of the active roster, from cached values only.
extern const state::ProviderFamily<std::optional<DutyDayMark>, QDate> dutyDayMarkProvider;
// Everything the marks of a six-week grid are computed from (keyed by its first day): one logs
// query for the 42 days instead of one per day.
extern const state::ProviderFamily<DutyMarkInputs, QDate> monthDutyInputsProvider;

// The current value of the active roster (none while loading or failed).
std::optional<DutyRoster> currentDutyRoster(const state::AsyncValue<std::optional<DutyRoster>>& value);

// Readers of the rows (exposed for tests). A day is the local date of an ISO date or date-time;
// overrides and logged days skip what does not parse, a later override of a day wins.
std::optional<QDate> dutyDayOf(const QJsonValue& value);
DutyOverrides readDutyOverrides(const QJsonArray& rows);
QSet<QDate> readDutyLoggedDates(const QJsonArray& rows);
QList<DutyRosterLog> readDutyLogs(const QJsonArray& rows);

} // namespace tl
