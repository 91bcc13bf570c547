/*
 * Loads a task's deadline acknowledgements from "task_deadline_acks" through an auto-disposing
 * family keyed by task id. It also offers plain tests over the loaded list. ackUsers keeps the
 * rows with one status for one due time and returns their user ids as a set, so duplicates
 * collapse.
 */
#include "src/features/tasks/providers/deadline_ack_providers.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"

#include <QJsonArray>

namespace tl {

const state::FutureProviderFamily<QList<DeadlineAck>, QString> taskDeadlineAcksProvider {
    [](state::Ref& ref, const QString& taskId) -> QCoro::Task<QList<DeadlineAck>> {
        const QString id = taskId;
        const QJsonValue rows = co_await backendClient(ref)
                                    .from(QStringLiteral("task_deadline_acks"))
                                    .select(QStringLiteral("task_id, user_id, due_date, phase, status"))
                                    .eq(QStringLiteral("task_id"), id);
        QList<DeadlineAck> out;
        for (const QJsonValue& r : rows.toArray())
            out.append(DeadlineAck::fromJson(r.toObject()));
        co_return out;
    },
    state::ProviderOptions {.autoDispose = true, .name = "taskDeadlineAcksProvider"}};

namespace {
QSet<QString> ackUsers(const QList<DeadlineAck>& acks, const std::optional<QDateTime>& due, AckStatus status)
{
    QSet<QString> out;
    // With no due time nobody counts, and the result is empty.
    if (!due)
        return out;
    for (const DeadlineAck& a : acks)
        if (a.status == status && !a.userId.isEmpty() && a.dueDate
            && a.dueDate->toMSecsSinceEpoch() == due->toMSecsSinceEpoch())
            out.insert(a.userId);
    return out;
}
} // namespace

QSet<QString> reportedDoneAckUserIds(const QList<DeadlineAck>& acks, const std::optional<QDateTime>& due)
{
    return ackUsers(acks, due, AckStatus::DoneReported);
}

QSet<QString> confirmedAckUserIds(const QList<DeadlineAck>& acks, const std::optional<QDateTime>& due)
{
    return ackUsers(acks, due, AckStatus::Confirmed);
}

bool shouldShowDeadlineCommit(const QStringList& assigneeIds, bool hasDue, bool extensionPending, bool isOpen,
    const QStringList& ownerIds, const std::optional<QString>& userId)
{
    // An owner is excluded even if also an assignee. With no signed-in user the answer is false.
    return userId && isOpen && hasDue && !extensionPending && !ownerIds.contains(*userId)
        && assigneeIds.contains(*userId);
}

} // namespace tl
