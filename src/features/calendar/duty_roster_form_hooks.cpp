/*
 * Supplies the duty-roster form's backend hooks: creating and updating a roster through RPC calls,
 * and loading one roster for editing. Form fields become the RPC parameter object in params, and
 * both write paths go through callRoster, which reduces every outcome to a result code string. The
 * weekday and cadence hooks always yield no value. Small text helpers format a roster's cadence
 * and weekday names.
 */
#include "src/features/calendar/duty_roster_form_hooks.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/features/calendar/calendar_actions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace tl {

QString RosterCadence::notifyTimeText() const
{
    // Two-digit 24-hour form, e.g. 7:05 in the evening gives "19:05".
    return notifyTime.toString(QStringLiteral("HH:mm"));
}

QString RosterCadence::summary() const
{
    return QStringLiteral("Nhắc %1 mỗi ngày, áp dụng từ %2")
        .arg(notifyTimeText(), startDate.date().toString(QStringLiteral("dd/MM/yyyy")));
}

QString rosterWeekdayLabel(int weekday)
{
    // The label number is the weekday plus one, e.g. weekday 2 gives "Thứ 3".
    return QStringLiteral("Thứ %1").arg(weekday + 1);
}

namespace {

QJsonValue optional(const std::optional<QString>& v)
{
    // An absent value is sent as explicit JSON null rather than leaving the key out.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject params(const RosterFormFields& f)
{
    QJsonArray assignments;
    for (auto it = f.assignments.cbegin(); it != f.assignments.cend(); ++it)
        assignments.append(QJsonObject {{QStringLiteral("weekday"), it.key()}, {QStringLiteral("assignee_id"), *it}});
    return {{QStringLiteral("p_title"), f.title}, {QStringLiteral("p_assignments"), assignments},
        {QStringLiteral("p_start_date"), f.startDate.toString(Qt::ISODate)},
        {QStringLiteral("p_notify_time"), f.notifyTime + QStringLiteral(":00")},
        {QStringLiteral("p_description"), optional(f.description)},
        {QStringLiteral("p_location"), optional(f.location)}};
}

QCoro::Task<QString> callRoster(QPointer<state::ProviderContainer> container, QString rpc, QJsonObject p)
{
    try {
        // The container is held as a QPointer, so a destroyed container yields "error" instead of
        // a call.
        if (!container)
            co_return QStringLiteral("error");
        const QJsonValue reply = co_await backendClient(container.data()).rpc(rpc, p);
        const QString code = CalendarActions::resultCode(reply);
        co_return code;
    } catch (...) {
        co_return QStringLiteral("error");
    }
}

QCoro::Task<QString> createRoster(state::ProviderContainer* container, RosterFormFields fields)
{
    return callRoster(container, QStringLiteral("create_duty_roster"), params(fields));
}

QCoro::Task<QString> updateRoster(state::ProviderContainer* container, QString id, RosterFormFields fields)
{
    QJsonObject p = params(fields);
    // An update sends the same parameters as a create, plus the roster id.
    p.insert(QStringLiteral("p_roster_id"), id);
    return callRoster(container, QStringLiteral("update_duty_roster"), p);
}

QCoro::Task<std::optional<DutyRosterFormHooks::Weekdays>> noWeekdays(QWidget*, DutyRosterFormHooks::Weekdays)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<RosterCadence>> noCadence(QWidget*, RosterCadence)
{
    co_return std::nullopt;
}

} // namespace

const state::Provider<DutyRosterFormHooks> dutyRosterFormHooksProvider {
    [](state::Ref&) {
        return DutyRosterFormHooks {createRoster, updateRoster, noWeekdays, noCadence};
    },
    state::ProviderOptions {.name = "dutyRosterFormHooksProvider"}};

const state::FutureProviderFamily<std::optional<DutyRoster>, QString> rosterForFormProvider {
    [](state::Ref& ref, const QString& rosterId) -> QCoro::Task<std::optional<DutyRoster>> {
        // The id is copied into the coroutine frame before the first suspension, so the query does
        // not depend on the referenced argument outliving it.
        const QString id = rosterId;
        const QJsonValue row = co_await backendClient(ref)
                                   .from(QStringLiteral("duty_rosters"))
                                   .select(QStringLiteral("*, weekday_assignments:duty_roster_weekday_assignments("
                                                          "weekday, assignee_id)"))
                                   .eq(QStringLiteral("id"), id)
                                   .maybeSingle();
        // A missing row comes back as a non-object from `maybeSingle`, which yields no roster.
        if (!row.isObject())
            co_return std::nullopt;
        co_return DutyRoster::fromJson(row.toObject());
    },
    state::ProviderOptions {.autoDispose = true, .name = "rosterForFormProvider"}};

} // namespace tl
