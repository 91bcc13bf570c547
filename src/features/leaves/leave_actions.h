#pragma once

// The one write facade of leave requests: each operation is one backend call answering a result
// code ("ok", a refusal, or "error" when the call failed). Nothing throws and nothing is shown
// here; on "ok" the list, the approval count and (for a decision or withdrawal) the request's
// detail are read again.

#include "platform/state/providers.h"
#include "src/core/models/leave_request.h"
#include "src/core/models/ordered_json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace tl {

namespace state {
class ProviderContainer;
}

struct NewLeave {
    LeaveType type = LeaveType::Annual;
    QDateTime start;
    QDateTime end;
    double totalDays = 0;
    QString reason;
    QString approverId;
    std::optional<QString> handoverTo;
};

struct CreateLeaveResult {
    QString code;
    std::optional<QString> id;
};

class LeaveActions {
public:
    explicit LeaveActions(state::ProviderContainer* container);

    QCoro::Task<CreateLeaveResult> createLeave(NewLeave leave);
    // `messageId` is the card's message when deciding from a chat card.
    QCoro::Task<QString> decideLeave(
        QString requestId, bool approve, std::optional<QString> note, std::optional<QString> messageId = {});
    QCoro::Task<QString> cancelLeave(QString requestId);

    // The parameters of each procedure in their order.
    static json::OrderedFields createParams(const NewLeave& leave);
    static json::OrderedFields decideParams(const QString& requestId, bool approve, const std::optional<QString>& note,
        const std::optional<QString>& messageId);
    // The reply's text "code", else "error".
    static QString code(const QJsonValue& reply);
    // UTC with milliseconds and "Z": 2026-03-05T01:00:00.000Z.
    static QString utcText(const QDateTime& time);

private:
    QPointer<state::ProviderContainer> container_;
};

// One LeaveActions per window, kept for the container's life.
extern const state::Provider<LeaveActions*> leaveActionsProvider;

} // namespace tl
