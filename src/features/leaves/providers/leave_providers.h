#pragma once

// The read side of leave requests. The backend decides which requests a user sees; nothing is
// filtered here. Every provider is auto-disposed: a screen that watches again reads again.

#include "platform/state/providers.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/mini_profile.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace tl {

// The embeds every leave read asks for (requester, approver, handover person).
extern const QString kLeaveSelect;

// The requests the user may see, newest first.
extern const state::FutureProvider<QList<LeaveRequest>> myLeavesProvider;
// One request, or none when it does not exist or the user may not see it.
extern const state::FutureProviderFamily<std::optional<LeaveRequest>, QString> leaveDetailProvider;
// The number of pending requests the user approves (0 without a user, with no query); the badge
// reads `pendingApprovalCountProvider`.
extern const state::FutureProvider<int> pendingApprovalQueryProvider;
// The approver pool (the board) in its order.
extern const state::FutureProvider<QList<MiniProfile>> leaveApproverPoolProvider;

// Rows to records; a row without a readable start or end fails the whole read.
QList<LeaveRequest> readLeaves(const QJsonArray& rows);
QList<MiniProfile> readApproverPool(const QJsonArray& rows);

} // namespace tl
