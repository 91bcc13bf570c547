#pragma once

// The duty roster's one write facade: each operation is one backend call answering a result
// code ("ok", the backend's code, or "error" when the call failed or the reply had no text
// "code"). Nothing throws and nothing is shown here; callers pick the toast from the code.

#include "platform/state/providers.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

namespace tl {

namespace state {
class ProviderContainer;
}

// Weekday (1 Monday … 6 Saturday) → assignee id, in the caller's order.
using DutyAssignments = QList<QPair<int, QString>>;

// The fields of a new or edited roster, as the event form sends them.
struct DutyRosterFields {
    QString title;
    DutyAssignments assignments;
    QDate startDate;
    QString notifyTime; // HH:MM
    std::optional<QString> description;
    std::optional<QString> location;
};

struct DutyCodeAndId {
    QString code;
    std::optional<QString> id; // as the backend reported it, whatever the code
};

class DutyRosterActions {
public:
    explicit DutyRosterActions(state::ProviderContainer* container);

    QCoro::Task<DutyCodeAndId> createRoster(DutyRosterFields fields);
    QCoro::Task<QString> updateRoster(QString rosterId, DutyRosterFields fields);
    QCoro::Task<QString> cancelRoster(QString rosterId);
    QCoro::Task<QString> managerCancelRange(QString rosterId, QDate from, QDate to, QString reason);
    QCoro::Task<QString> managerRestoreShift(QString rosterId, QDate day);
    QCoro::Task<QString> reviewCompletion(QString logId, bool done, std::optional<QString> messageId = std::nullopt);
    QCoro::Task<QString> reportDone(QString logId, QString messageId);
    QCoro::Task<DutyCodeAndId> requestSwap(QString rosterId, QDate myDay, QString toUserId, QDate theirDay);
    QCoro::Task<QString> respondSwap(QString swapId, bool accept);
    QCoro::Task<QString> excuseMissed(QString logId, QString reason);

    // The wire forms (exposed for tests): the reply's text "code", else "error"; a local day as
    // YYYY-MM-DD from its own date, never through UTC; "HH:MM" + ":00"; the weekday array.
    static QString code(const QJsonValue& reply);
    static QString dateStr(QDate day);
    static QString timeStr(const QString& hhmm);
    static QJsonArray assignmentsJson(const DutyAssignments& assignments);

private:
    // Invalidates the active roster and, for an id, that roster's detail and overrides.
    void refresh(const std::optional<QString>& rosterId);
    QCoro::Task<QString> simple(QString rpc, QJsonObject params, std::optional<QString> refreshRoster);

    QPointer<state::ProviderContainer> container_;
};

// The window's one write facade, kept for the container's life (which owns it).
extern const state::Provider<DutyRosterActions*> dutyRosterActionsProvider;

} // namespace tl
