/*
 * Implements the duty roster's read-side providers. Each future provider runs one backend query
 * against a roster table and turns the JSON rows into models through the shared row readers. The
 * two plain providers build a single day's or a six-week grid's duty-mark inputs only from the
 * other providers' current values. They watch those providers, so a reload or invalidation of the
 * roster, overrides, access, profiles or logs recomputes them. While a dependency is loading or
 * has failed, they fall back to empty collections or false. Both log providers share one query
 * builder that filters by roster and by an inclusive day range taken from the key.
 */
#include "src/features/calendar/duty/duty_roster_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"

#include <QJsonObject>

namespace tl {

using state::Ref;

namespace {

// Embeds the creator's profile and the weekday assignments in each roster row, so
// DutyRoster::fromJson gets everything from one query; both roster providers use this selection.
const QString kRosterSelect
    = QStringLiteral("*, creator:profiles!duty_rosters_created_by_fkey(id,display_name,avatar_url), "
                     "weekday_assignments:duty_roster_weekday_assignments(weekday,assignee_id)");
// Embeds the assignee's profile in each log row; only the range provider uses it, because the
// logged-dates provider selects the date column alone.
const QString kLogSelect
    = QStringLiteral("*, assignee:profiles!duty_roster_logs_assignee_id_fkey(id,display_name,avatar_url)");

// Turns a loading or failed value into a default-constructed T, so the synchronous providers go on
// with empty overrides, profiles or logs instead of stopping.
template <typename T> T orEmpty(const state::AsyncValue<T>& v)
{
    return v.valueOr(T {});
}

// Keeps the first ten characters of the ISO text, the yyyy-MM-dd part, because the date-column
// filters compare whole days; a value of the form yyyy-MM-ddThh:mm:ss becomes yyyy-MM-dd.
QString dayText(const QDateTime& t)
{
    return t.toString(Qt::ISODate).left(10);
}

// Builds the logs query for one roster with duty_date between the key's two days, both ends
// included. Only the full-row reader asks for ascending order; the dates-only reader collects into
// a set, so order does not matter there.
QCoro::Task<QJsonValue> logRows(Ref& ref, DutyLogRangeKey key, QString columns, bool ordered)
{
    auto query = backendClient(ref)
                     .from(QStringLiteral("duty_roster_logs"))
                     .select(columns)
                     .eq(QStringLiteral("roster_id"), key.rosterId)
                     .gte(QStringLiteral("duty_date"), dayText(key.from))
                     .lte(QStringLiteral("duty_date"), dayText(key.to));
    if (ordered)
        query.order(QStringLiteral("duty_date"), {.ascending = true});
    const QJsonValue rows = co_await query;
    co_return rows;
}

} // namespace

// Hashes the same three fields that operator== compares, with the ends as milliseconds since the
// epoch, so equal keys map to the same family entry.
size_t qHash(const DutyLogRangeKey& key, size_t seed)
{
    return ::qHashMulti(seed, key.from.toMSecsSinceEpoch(), key.to.toMSecsSinceEpoch(), key.rosterId);
}

// A loading or failed value yields none, the same result as having no active roster, so callers
// treat all three cases alike.
std::optional<DutyRoster> currentDutyRoster(const state::AsyncValue<std::optional<DutyRoster>>& value)
{
    const auto* v = value.valueOrNull();
    return v ? *v : std::nullopt;
}

// A bare ISO date of exactly ten characters is taken as it is. Any other text is parsed as an ISO
// date-time and converted to local time before its date is taken, so a value carrying an offset
// can land on the neighbouring local day. Null, undefined or unparsable values give none, and
// values that are not strings are read through their QVariant text.
std::optional<QDate> dutyDayOf(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime().date();
}

// insert replaces any earlier entry, so the last row for a day wins. An assignee_id that is null
// or not a string still records the day, as cancelled, rather than dropping it.
DutyOverrides readDutyOverrides(const QJsonArray& rows)
{
    DutyOverrides out;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const auto day = dutyDayOf(row.value(QStringLiteral("duty_date")));
        if (!day)
            continue;
        const QJsonValue who = row.value(QStringLiteral("assignee_id"));
        out.insert(*day, who.isString() ? std::optional<QString>(who.toString()) : std::nullopt);
    }
    return out;
}

QSet<QDate> readDutyLoggedDates(const QJsonArray& rows)
{
    QSet<QDate> out;
    for (const QJsonValue& v : rows)
        if (const auto day = dutyDayOf(v.toObject().value(QStringLiteral("duty_date"))))
            out.insert(*day);
    return out;
}

// No row is filtered out, so the list keeps the query's ascending order and has one entry per row.
QList<DutyRosterLog> readDutyLogs(const QJsonArray& rows)
{
    QList<DutyRosterLog> out;
    out.reserve(rows.size());
    for (const QJsonValue& v : rows)
        out.append(DutyRosterLog::fromJson(v.toObject()));
    return out;
}

// maybeSingle yields a non-object when no roster is active, which becomes none rather than an
// error.
const state::FutureProvider<std::optional<DutyRoster>> activeDutyRosterProvider {
    [](Ref& ref) -> QCoro::Task<std::optional<DutyRoster>> {
        const QJsonValue row = co_await backendClient(ref)
                                   .from(QStringLiteral("duty_rosters"))
                                   .select(kRosterSelect)
                                   .eq(QStringLiteral("status"), QStringLiteral("active"))
                                   .maybeSingle();
        if (!row.isObject())
            co_return std::nullopt;
        co_return DutyRoster::fromJson(row.toObject());
    },
    state::ProviderOptions {.autoDispose = true, .name = "activeDutyRosterProvider"}};

const state::FutureProviderFamily<std::optional<DutyRoster>, QString> dutyRosterDetailProvider {
    [](Ref& ref, const QString& rosterId) -> QCoro::Task<std::optional<DutyRoster>> {
        // Copies the argument before the first co_await so the id stays valid after the coroutine
        // suspends, even when the caller's reference does not.
        const QString id = rosterId;
        const QJsonValue row = co_await backendClient(ref)
                                   .from(QStringLiteral("duty_rosters"))
                                   .select(kRosterSelect)
                                   .eq(QStringLiteral("id"), id)
                                   .maybeSingle();
        if (!row.isObject())
            co_return std::nullopt;
        co_return DutyRoster::fromJson(row.toObject());
    },
    state::ProviderOptions {.autoDispose = true, .name = "dutyRosterDetailProvider"}};

// Reads every override of the roster with no date range, so the hash covers past and future days
// alike.
const state::FutureProviderFamily<DutyOverrides, QString> dutyRosterOverridesProvider {
    [](Ref& ref, const QString& rosterId) -> QCoro::Task<DutyOverrides> {
        const QString id = rosterId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("duty_roster_overrides"))
                                    .select(QStringLiteral("duty_date, assignee_id"))
                                    .eq(QStringLiteral("roster_id"), id);
        co_return readDutyOverrides(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "dutyRosterOverridesProvider"}};

const state::FutureProviderFamily<QList<DutyRosterLog>, DutyLogRangeKey> dutyRosterLogsInRangeProvider {
    [](Ref& ref, const DutyLogRangeKey& key) -> QCoro::Task<QList<DutyRosterLog>> {
        const QJsonValue rows = co_await logRows(ref, key, kLogSelect, true);
        co_return readDutyLogs(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "dutyRosterLogsInRangeProvider"}};

const state::FutureProviderFamily<QSet<QDate>, DutyLogRangeKey> dutyRosterLoggedDatesProvider {
    [](Ref& ref, const DutyLogRangeKey& key) -> QCoro::Task<QSet<QDate>> {
        const QJsonValue rows = co_await logRows(ref, key, QStringLiteral("duty_date"), false);
        co_return readDutyLoggedDates(rows.toArray());
    },
    state::ProviderOptions {.autoDispose = true, .name = "dutyRosterLoggedDatesProvider"}};

const state::FutureProviderFamily<bool, QString> myDutyReportAccessProvider {
    [](Ref& ref, const QString& rosterId) -> QCoro::Task<bool> {
        // A viewer who is not signed in has no access. Watching the user id also recomputes access
        // when the signed-in user changes.
        const std::optional<QString> me = ref.watch(currentUserIdProvider);
        if (!me)
            co_return false;
        const QString user = *me;
        // Obtained once before the awaits and reused for both profile queries.
        supabase::SupabaseClient& client = backendClient(ref);
        ref.watch(dutyRosterDetailProvider(rosterId)); // the access follows the roster's reloads
        // An unknown roster id gives none, which only skips the creator check; it does not fail
        // the provider.
        const std::optional<DutyRoster> roster = co_await ref.future(dutyRosterDetailProvider(rosterId));
        if (roster && roster->createdBy == user)
            co_return true;
        const QJsonValue profile = co_await client.from(QStringLiteral("profiles"))
                                       .select(QStringLiteral("role"))
                                       .eq(QStringLiteral("id"), user)
                                       .maybeSingle();
        // A missing profile row reads as an empty role and falls through to the viewer check.
        if (profile.toObject().value(QStringLiteral("role")).toString() == QLatin1String("admin"))
            co_return true;
        // The viewer row is looked up by user alone, not by roster, so an active viewer passes
        // this check for every roster.
        const QJsonValue viewer = co_await client.from(QStringLiteral("duty_report_viewers"))
                                      .select(QStringLiteral("user_id"))
                                      .eq(QStringLiteral("user_id"), user)
                                      .eq(QStringLiteral("active"), true)
                                      .maybeSingle();
        co_return viewer.isObject();
    },
    state::ProviderOptions {.autoDispose = true, .name = "myDutyReportAccessProvider"}};

const state::ProviderFamily<std::optional<DutyDayMark>, QDate> dutyDayMarkProvider {
    [](Ref& ref, const QDate& day) -> std::optional<DutyDayMark> {
        DutyMarkInputs in;
        in.roster = currentDutyRoster(ref.watch(activeDutyRosterProvider));
        // Returns none when there is no active roster, or when the day's weekday has no assignee;
        // in the second case the override is never consulted.
        if (!in.roster || !in.roster->assigneeForDate(day))
            return std::nullopt;
        const QString id = in.roster->id;
        in.overrides = orEmpty(ref.watch(dutyRosterOverridesProvider(id)));
        in.currentUserId = ref.watch(currentUserIdProvider);
        // The day is resolved at local midnight against the overrides. When that yields none, the
        // weekday assignee stands in, so person always has a value here.
        const auto resolved = in.roster->resolveAssignee(QDateTime(day, QTime(0, 0)), in.overrides);
        const QString person = resolved.value_or(*in.roster->assigneeForDate(day));
        // The viewer's own duty days are always marked. Anyone else's days are marked only with
        // report access, which reads as false while it loads.
        if (!(in.currentUserId && *in.currentUserId == person)) {
            in.reportAccess = ref.watch(myDutyReportAccessProvider(id)).valueOr(false);
            if (!in.reportAccess)
                return std::nullopt;
        }
        // Only the resolved person's display name is copied into the inputs; the loop stops at the
        // first matching id.
        const QList<Profile> people = orEmpty(ref.watch(allProfilesProvider));
        for (const Profile& p : people)
            if (p.id == person) {
                in.names.insert(p.id, p.displayName);
                break;
            }
        const QList<DutyRosterLog> logs
            = orEmpty(ref.watch(dutyRosterLogsInRangeProvider(DutyLogRangeKey::days(day, day, id))));
        if (!logs.isEmpty())
            in.logs.insert(day, logs.first().status.value());
        return dutyMarkFor(day, in);
    },
    state::ProviderOptions {.autoDispose = true, .name = "dutyDayMarkProvider"}};

const state::ProviderFamily<DutyMarkInputs, QDate> monthDutyInputsProvider {
    [](Ref& ref, const QDate& first) {
        DutyMarkInputs in;
        in.roster = currentDutyRoster(ref.watch(activeDutyRosterProvider));
        if (!in.roster)
            return in;
        const QString id = in.roster->id;
        in.overrides = orEmpty(ref.watch(dutyRosterOverridesProvider(id)));
        in.currentUserId = ref.watch(currentUserIdProvider);
        // Read once for the whole grid, unlike the per-day provider, which only asks for access
        // when the day is someone else's.
        in.reportAccess = ref.watch(myDutyReportAccessProvider(id)).valueOr(false);
        const QList<Profile> people = orEmpty(ref.watch(allProfilesProvider));
        for (const Profile& p : people)
            in.names.insert(p.id, p.displayName);
        const QList<DutyRosterLog> logs
            = orEmpty(ref.watch(dutyRosterLogsInRangeProvider(DutyLogRangeKey::days(first, first.addDays(41), id))));
        for (const DutyRosterLog& log : logs)
            in.logs.insert(log.dutyDate.date(), log.status.value());
        return in;
    },
    state::ProviderOptions {.autoDispose = true, .name = "monthDutyInputsProvider"}};

} // namespace tl
