/*
 * Wraps each duty-roster write as one backend call through rpc::call and turns the reply into a
 * result code, "error" when there was no reply. Create, update, cancel, range-cancel and restore
 * then invalidate the cached roster providers on "ok" through refresh. Swap responses invalidate
 * their own set, and review, report, swap request and excuse leave the cache alone. The shared
 * instance is built per provider container, and its container pointer is rechecked after every
 * await before any invalidation.
 */
#include "src/features/calendar/duty/duty_roster_actions.h"

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/rpc_call.h"
#include "src/features/calendar/duty/duty_roster_providers.h"

#include <memory>

namespace tl {

namespace {

// The only code that counts as success: any other text, including "error", skips every cache
// refresh below.
const QString kOk = QStringLiteral("ok");

// A reply that is not an object, lacks the key, or holds a non-string value (a number, say) gives
// nullopt.
std::optional<QString> idIn(const QJsonValue& reply, const QString& key)
{
    const QJsonValue id = reply.toObject().value(key);
    return id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
}

// Shared by create and update; update adds p_roster_id on top. Assignments, date and time go
// through the static wire forms, so the tests of those cover what is sent here.
QJsonObject rosterParams(const DutyRosterFields& f)
{
    return QJsonObject {
        {QStringLiteral("p_title"), f.title},
        {QStringLiteral("p_assignments"), DutyRosterActions::assignmentsJson(f.assignments)},
        {QStringLiteral("p_start_date"), DutyRosterActions::dateStr(f.startDate)},
        {QStringLiteral("p_notify_time"), DutyRosterActions::timeStr(f.notifyTime)},
        {QStringLiteral("p_description"), rpc::orNull(f.description)},
        {QStringLiteral("p_location"), rpc::orNull(f.location)},
    };
}

} // namespace

const state::Provider<DutyRosterActions*> dutyRosterActionsProvider {
    [](state::Ref& ref) {
        // The returned raw pointer stays valid only while the provider entry keeps the hook, so
        // callers must not delete it or hold it past the container.
        auto owned = std::make_shared<DutyRosterActions>(&ref.container());
        ref.onDispose([owned] {}); // the hook keeps it until the container drops it
        return owned.get();
    },
    state::ProviderOptions {.name = "dutyRosterActionsProvider"}};

DutyRosterActions::DutyRosterActions(state::ProviderContainer* container)
    : container_(container)
{
}

QString DutyRosterActions::code(const QJsonValue& reply)
{
    return rpc::code(reply);
}

QString DutyRosterActions::dateStr(QDate day)
{
    // An invalid QDate yields an empty string rather than a date.
    return day.toString(Qt::ISODate);
}

QString DutyRosterActions::timeStr(const QString& hhmm)
{
    // No check of the input: "07:30" becomes "07:30:00", and anything else just gets ":00"
    // appended.
    return hhmm + QStringLiteral(":00");
}

QJsonArray DutyRosterActions::assignmentsJson(const DutyAssignments& assignments)
{
    QJsonArray out;
    // Keeps the caller's order and sends duplicate weekdays as separate entries, e.g.
    // (1,"a"),(3,"b") becomes [{weekday 1, assignee_id a}, {weekday 3, assignee_id b}].
    for (const auto& [weekday, assignee] : assignments)
        out.append(QJsonObject {{QStringLiteral("weekday"), weekday}, {QStringLiteral("assignee_id"), assignee}});
    return out;
}

void DutyRosterActions::refresh(const std::optional<QString>& rosterId)
{
    // A null container means it was destroyed, so there is nothing left to invalidate.
    if (!container_)
        return;
    container_->invalidate(activeDutyRosterProvider);
    if (rosterId) {
        container_->invalidate(dutyRosterDetailProvider(*rosterId));
        container_->invalidate(dutyRosterOverridesProvider(*rosterId));
    }
}

// Parameters are taken by value so they outlive the suspension at the await; a reference would
// dangle once the caller's temporaries are gone.
QCoro::Task<QString> DutyRosterActions::simple(QString rpc, QJsonObject params, std::optional<QString> refreshRoster)
{
    const QPointer<state::ProviderContainer> container = container_;
    const std::optional<QJsonValue> reply = co_await rpc::call(container, rpc, params);
    const QString result = reply ? code(*reply) : QStringLiteral("error");
    // The container check after the await skips the refresh if it was destroyed while the call was
    // pending.
    if (result == kOk && refreshRoster && container)
        refresh(*refreshRoster);
    co_return result;
}

QCoro::Task<DutyCodeAndId> DutyRosterActions::createRoster(DutyRosterFields fields)
{
    const QPointer<state::ProviderContainer> container = container_;
    const std::optional<QJsonValue> reply
        = co_await rpc::call(container, QStringLiteral("create_duty_roster"), rosterParams(fields));
    if (!reply)
        co_return DutyCodeAndId {QStringLiteral("error"), std::nullopt};
    DutyCodeAndId result {code(*reply), idIn(*reply, QStringLiteral("roster_id"))};
    // The id may be missing even on "ok"; refresh then invalidates only the active roster.
    if (result.code == kOk && container)
        refresh(result.id);
    co_return result;
}

QCoro::Task<QString> DutyRosterActions::updateRoster(QString rosterId, DutyRosterFields fields)
{
    QJsonObject params = rosterParams(fields);
    params.insert(QStringLiteral("p_roster_id"), rosterId);
    // Not a coroutine itself: it hands back simple's task, which owns copies of params and the id.
    return simple(QStringLiteral("update_duty_roster"), params, rosterId);
}

QCoro::Task<QString> DutyRosterActions::cancelRoster(QString rosterId)
{
    return simple(QStringLiteral("cancel_duty_roster"), {{QStringLiteral("p_roster_id"), rosterId}}, rosterId);
}

QCoro::Task<QString> DutyRosterActions::managerCancelRange(QString rosterId, QDate from, QDate to, QString reason)
{
    return simple(QStringLiteral("manager_cancel_duty_range"),
        {{QStringLiteral("p_roster_id"), rosterId}, {QStringLiteral("p_from_date"), dateStr(from)},
            {QStringLiteral("p_to_date"), dateStr(to)}, {QStringLiteral("p_reason"), reason}},
        rosterId);
}

QCoro::Task<QString> DutyRosterActions::managerRestoreShift(QString rosterId, QDate day)
{
    return simple(QStringLiteral("manager_restore_duty_shift"),
        {{QStringLiteral("p_roster_id"), rosterId}, {QStringLiteral("p_duty_date"), dateStr(day)}}, rosterId);
}

QCoro::Task<QString> DutyRosterActions::reviewCompletion(QString logId, bool done, std::optional<QString> messageId)
{
    // The note is always sent as null. No refresh happens here: the detail page invalidates the
    // log ranges itself after a successful review.
    return simple(QStringLiteral("review_duty_roster"),
        {{QStringLiteral("p_log_id"), logId}, {QStringLiteral("p_done"), done},
            {QStringLiteral("p_message_id"), rpc::orNull(messageId)}, {QStringLiteral("p_note"), QJsonValue::Null}},
        std::nullopt);
}

QCoro::Task<QString> DutyRosterActions::reportDone(QString logId, QString messageId)
{
    return simple(QStringLiteral("report_duty_done"),
        {{QStringLiteral("p_log_id"), logId}, {QStringLiteral("p_message_id"), messageId}}, std::nullopt);
}

QCoro::Task<DutyCodeAndId> DutyRosterActions::requestSwap(
    QString rosterId, QDate myDay, QString toUserId, QDate theirDay)
{
    const QPointer<state::ProviderContainer> container = container_;
    const QJsonObject params {{QStringLiteral("p_roster_id"), rosterId},
        {QStringLiteral("p_from_date"), dateStr(myDay)}, {QStringLiteral("p_to_user"), toUserId},
        {QStringLiteral("p_to_date"), dateStr(theirDay)}};
    // A successful request changes no cached provider, so nothing is invalidated.
    const std::optional<QJsonValue> reply = co_await rpc::call(container, QStringLiteral("request_duty_swap"), params);
    if (!reply)
        co_return DutyCodeAndId {QStringLiteral("error"), std::nullopt};
    co_return DutyCodeAndId {code(*reply), idIn(*reply, QStringLiteral("swap_id"))};
}

QCoro::Task<QString> DutyRosterActions::respondSwap(QString swapId, bool accept)
{
    const QPointer<state::ProviderContainer> container = container_;
    const QJsonObject params {{QStringLiteral("p_swap_id"), swapId}, {QStringLiteral("p_accept"), accept}};
    const std::optional<QJsonValue> reply = co_await rpc::call(container, QStringLiteral("respond_duty_swap"), params);
    const QString result = reply ? code(*reply) : QStringLiteral("error");
    if (result == kOk && container) {
        // An accepted swap writes two overrides of the active roster: they must follow too, or
        // an open calendar keeps the old assignee.
        container->invalidate(activeDutyRosterProvider);
        // The whole overrides family is invalidated, not one roster's entry, since only the swap
        // id is known here.
        container->invalidate(dutyRosterOverridesProvider);
    }
    co_return result;
}

QCoro::Task<QString> DutyRosterActions::excuseMissed(QString logId, QString reason)
{
    // No cache refresh on any code.
    return simple(QStringLiteral("excuse_duty_roster_missed"),
        {{QStringLiteral("p_log_id"), logId}, {QStringLiteral("p_reason"), reason}}, std::nullopt);
}

} // namespace tl
