/*
 * Wraps the three leave-request backend procedures. createLeave, decideLeave and cancelLeave each
 * build their parameters, await rpc::call with a guarded pointer to the container, and map the
 * reply to a code, or "error" when the call gives no reply. Only an "ok" code triggers refresh,
 * which invalidates the user's leave list, the pending-approval query and, when a request id is
 * known, that request's detail. The provider creates one instance per container and hands out a
 * raw pointer to it.
 */
#include "src/features/leaves/leave_actions.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/rpc_call.h"
#include "src/features/leaves/providers/leave_providers.h"

#include <QJsonObject>

namespace tl {

using namespace Qt::StringLiterals;
using rpc::call;
using rpc::orNull;
using rpc::toObject;

namespace {

// Invalidation only; a failure here never changes the answer.
void refresh(QPointer<state::ProviderContainer> container, const std::optional<QString>& requestId)
{
    // The container may have gone while the call was awaited; the QPointer is then null and
    // nothing is refreshed.
    if (!container)
        return;
    // Any exception from invalidation is swallowed, so the caller still gets the code the backend
    // answered.
    try {
        container->invalidate(myLeavesProvider);
        container->invalidate(pendingApprovalQueryProvider);
        if (requestId)
            container->invalidate(leaveDetailProvider(*requestId));
    } catch (...) {
    }
}

} // namespace

const state::Provider<LeaveActions*> leaveActionsProvider {
    [](state::Ref& ref) {
        auto owned = std::make_shared<LeaveActions>(&ref.container());
        ref.onDispose([owned] {}); // the hook keeps it until the container drops it
        return owned.get();
    },
    state::ProviderOptions {.name = "leaveActionsProvider"}};

LeaveActions::LeaveActions(state::ProviderContainer* container)
    : container_(container)
{
}

QString LeaveActions::utcText(const QDateTime& time)
{
    return rpc::utcText(time);
}

QString LeaveActions::code(const QJsonValue& reply)
{
    return rpc::code(reply);
}

json::OrderedFields LeaveActions::createParams(const NewLeave& l)
{
    // p_attachment_url is always sent as null, and a missing handoverTo goes as null through
    // orNull.
    return {
        {QLatin1StringView("p_type"), Closed<LeaveType>(l.type).text()},
        {QLatin1StringView("p_start"), utcText(l.start)},
        {QLatin1StringView("p_end"), utcText(l.end)},
        {QLatin1StringView("p_reason"), l.reason},
        {QLatin1StringView("p_approver_id"), l.approverId},
        {QLatin1StringView("p_total_days"), double(l.totalDays)},
        {QLatin1StringView("p_handover_to"), orNull(l.handoverTo)},
        {QLatin1StringView("p_attachment_url"), QJsonValue(QJsonValue::Null)},
    };
}

json::OrderedFields LeaveActions::decideParams(
    const QString& requestId, bool approve, const std::optional<QString>& note, const std::optional<QString>& messageId)
{
    return {
        {QLatin1StringView("p_request_id"), requestId},
        {QLatin1StringView("p_approve"), approve},
        {QLatin1StringView("p_message_id"), orNull(messageId)},
        {QLatin1StringView("p_note"), orNull(note)},
    };
}

QCoro::Task<CreateLeaveResult> LeaveActions::createLeave(NewLeave leave)
{
    // Copied before the first co_await, so code after the suspension reads neither this object nor
    // a dangling container: a destroyed container shows up as a null QPointer.
    const QPointer<state::ProviderContainer> container = container_;
    const QJsonObject params = toObject(createParams(leave));
    const std::optional<QJsonValue> reply = co_await call(container, u"create_leave_request"_s, params);
    if (!reply)
        co_return CreateLeaveResult {u"error"_s, std::nullopt};
    CreateLeaveResult result {code(*reply), std::nullopt};
    // The id is read whatever the code; only a string request_id is taken.
    if (reply->isObject()) {
        const QJsonValue id = reply->toObject().value(u"request_id"_s);
        if (id.isString())
            result.id = id.toString();
    }
    if (result.code == u"ok"_s)
        refresh(container, std::nullopt);
    co_return result;
}

QCoro::Task<QString> LeaveActions::decideLeave(
    QString requestId, bool approve, std::optional<QString> note, std::optional<QString> messageId)
{
    const QPointer<state::ProviderContainer> container = container_;
    const QJsonObject params = toObject(decideParams(requestId, approve, note, messageId));
    const std::optional<QJsonValue> reply = co_await call(container, u"decide_leave_request"_s, params);
    // No reply maps to "error"; otherwise the reply's own code is used as is.
    const QString result = reply ? code(*reply) : u"error"_s;
    if (result == u"ok"_s)
        refresh(container, requestId);
    co_return result;
}

QCoro::Task<QString> LeaveActions::cancelLeave(QString requestId)
{
    const QPointer<state::ProviderContainer> container = container_;
    // Cancel has a single field, so its parameters are built here with no ordered list.
    QJsonObject params;
    params.insert(u"p_request_id"_s, requestId);
    const std::optional<QJsonValue> reply = co_await call(container, u"cancel_leave_request"_s, params);
    const QString result = reply ? code(*reply) : u"error"_s;
    if (result == u"ok"_s)
        refresh(container, requestId);
    co_return result;
}

} // namespace tl
