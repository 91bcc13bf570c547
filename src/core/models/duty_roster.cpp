/*
 * Reads duty rosters and their day logs from rows and works out who is on duty on a date. A
 * roster's weekly plan is a weekday-to-user map taken from "weekday_assignments". assigneeForDate
 * applies the start date and the Sunday rule to that map. resolveAssignee first checks per-day
 * overrides and only then falls back to the weekly plan.
 */
#include "src/core/models/duty_roster.h"

#include "src/core/models/json_reader.h"

namespace tl {

namespace {

// Entries that are not objects, have a non-number weekday or have no text assignee are skipped. A
// later entry for the same weekday replaces an earlier one, because QMap::insert overwrites.
QMap<int, QString> parseWeekdayAssignees(const JsonReader& r)
{
    QMap<int, QString> map;
    const QJsonValue v = r.value("weekday_assignments");
    if (!v.isArray())
        return map;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        const QJsonValue weekday = entry.value(QLatin1StringView("weekday"));
        const QJsonValue assignee = entry.value(QLatin1StringView("assignee_id"));
        // An assignee_id that is present but neither null nor text fails the read, while a missing
        // or null one only skips the entry.
        if (!assignee.isNull() && !assignee.isUndefined() && !assignee.isString())
            r.fail("weekday_assignments", "holds an assignee_id that is not text");
        if (!weekday.isDouble() || !assignee.isString())
            continue;
        const qint64 day = json::truncateNumber(weekday);
        // Weekdays that do not fit in an int are dropped rather than wrapped.
        if (day < std::numeric_limits<int>::min() || day > std::numeric_limits<int>::max())
            continue;
        map.insert(int(day), assignee.toString());
    }
    return map;
}

QString formatTime(const QJsonValue& value)
{
    const QString text = value.isNull() || value.isUndefined() ? QString() : json::textForm(value);
    // Keeps the leading HH:MM of the stored time, so "08:30:00" becomes "08:30". Null, missing or
    // shorter text (e.g. "8:30") falls back to "08:00".
    return text.size() < 5 ? QStringLiteral("08:00") : text.left(5);
}

} // namespace

DutyRoster DutyRoster::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "DutyRoster");
    DutyRoster d;
    d.id = r.requiredText("id");
    d.title = r.text("title", d.title);
    d.description = r.optionalText("description");
    d.location = r.optionalText("location");
    d.createdBy = r.requiredText("created_by");
    d.weekdayAssignees = parseWeekdayAssignees(r);
    // The zone is kept so that the calendar date stays the one written, not the one in local time.
    d.startDate = r.requiredDateKeepingZone("start_date");
    d.notifyTime = formatTime(r.value("notify_time"));
    d.status = r.closed("status", d.status);
    d.createdAt = r.dateOrNow("created_at");
    if (const auto creator = r.objectIfAny("creator"))
        d.creator = MiniProfile::fromJson(*creator);
    return d;
}

QStringList DutyRoster::memberIds() const
{
    QStringList ids;
    // QMap iterates in ascending key order, so the ids come out in weekday order. Because the
    // contains check is a linear scan, a person on Monday and Thursday appears once, at Monday's
    // place.
    for (auto it = weekdayAssignees.cbegin(); it != weekdayAssignees.cend(); ++it) {
        if (!ids.contains(it.value()))
            ids.append(it.value());
    }
    return ids;
}

std::optional<QString> DutyRoster::assigneeForDate(const QDateTime& day) const
{
    // The time is moved to local time first, so the day is the user's calendar day.
    return assigneeForDate(day.toLocalTime().date());
}

std::optional<QString> DutyRoster::assigneeForDate(const QDate& day) const
{
    // In Qt's dayOfWeek, Sunday is 7. Days before the roster's start date also have no assignee.
    if (day < startDate.date() || day.dayOfWeek() == 7)
        return std::nullopt;
    const auto it = weekdayAssignees.constFind(day.dayOfWeek());
    if (it == weekdayAssignees.cend())
        return std::nullopt;
    return it.value();
}

std::optional<QString> DutyRoster::resolveAssignee(
    const QDateTime& day, const QHash<QDate, std::optional<QString>>& overrides) const
{
    const QDate key = day.toLocalTime().date();
    const auto it = overrides.constFind(key);
    // A present override wins even if it holds no user, which is how a cancelled day returns none
    // instead of the weekly assignee.
    if (it != overrides.cend())
        return it.value();
    return assigneeForDate(key);
}

DutyRosterLog DutyRosterLog::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "DutyRosterLog");
    DutyRosterLog l;
    l.id = r.requiredText("id");
    l.rosterId = r.requiredText("roster_id");
    l.dutyDate = r.requiredDateKeepingZone("duty_date");
    l.assigneeId = r.requiredText("assignee_id");
    l.status = r.closed("status", l.status);
    if (const auto assignee = r.objectIfAny("assignee"))
        l.assignee = MiniProfile::fromJson(*assignee);
    l.reportedAt = r.date("reported_at");
    l.reviewedAt = r.date("reviewed_at");
    l.reviewNote = r.optionalText("review_note");
    l.excused = r.flag("excused");
    l.excuseReason = r.optionalText("excuse_reason");
    return l;
}

} // namespace tl
