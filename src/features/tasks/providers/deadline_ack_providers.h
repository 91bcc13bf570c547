#pragma once

// The members' deadline acknowledgements of a task and the tests the deadline section uses.

#include "platform/state/providers.h"
#include "src/core/models/deadline_ack.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

extern const state::FutureProviderFamily<QList<DeadlineAck>, QString> taskDeadlineAcksProvider;

// Who reported the task done (or committed to it) for exactly this due time; an
// acknowledgement of an earlier due time no longer counts.
QSet<QString> reportedDoneAckUserIds(const QList<DeadlineAck>& acks, const std::optional<QDateTime>& due);
QSet<QString> confirmedAckUserIds(const QList<DeadlineAck>& acks, const std::optional<QDateTime>& due);

// The commitment controls show for an assignee who is not an owner, of an open task with a due
// time and no pending extension.
bool shouldShowDeadlineCommit(const QStringList& assigneeIds, bool hasDue, bool extensionPending, bool isOpen,
    const QStringList& ownerIds, const std::optional<QString>& userId);

} // namespace tl
