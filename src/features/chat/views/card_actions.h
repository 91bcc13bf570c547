#pragma once

#include "platform/state/providers.h"
#include "src/core/models/message.h"
#include "src/features/chat/widgets/card_view.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tl {

class CardBarStates;
namespace state {
class ProviderContainer;
}

// What a card's bar reaches outside the chat: the write facades (each answers a code and never
// throws), the extension sheet and the leave reject dialog. The default uses the real facades of
// the window; tests override it.
struct CardActionServices {
    struct Extension {
        QDateTime newDue;
        QString reason;
    };
    using Container = state::ProviderContainer&;
    std::function<QCoro::Task<QString>(Container, QString taskId, bool reportDone, QString messageId)> confirmDeadline;
    std::function<QCoro::Task<QString>(Container, QString taskId, Extension ext, QString messageId)> requestExtension;
    std::function<QCoro::Task<QString>(Container, QString taskId, bool approve, QString messageId)> decideExtension;
    std::function<QCoro::Task<QString>(
        Container, QString requestId, bool approve, std::optional<QString> note, QString messageId)>
        decideLeave;
    std::function<QCoro::Task<QString>(Container, QString logId, QString messageId)> dutyReportDone;
    std::function<QCoro::Task<QString>(Container, QString logId, bool done, QString messageId)> dutyReview;
    std::function<QCoro::Task<QString>(Container, QString swapId, bool accept)> respondSwap;
    // None when dismissed.
    std::function<QCoro::Task<std::optional<Extension>>(QWidget* context, std::optional<QDateTime> due)> extensionSheet;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> leaveRejectNote;
    // The current time (the stamps written into the patches).
    std::function<QDateTime()> now;
};
extern const state::Provider<std::shared_ptr<CardActionServices>> cardActionServicesProvider;

// The outcome of a finished action: the local patch on success, else the error text.
struct CardActionOutcome {
    bool success = false;
    QJsonObject patch;
    QString errorText;
    QString infoText; // "await_confirm" on a task card
};
// Pure: what a code means for the action (`note` is the reject note, `extension` the new due).
CardActionOutcome cardActionOutcome(cards::CardAction action, const QString& code, const QDateTime& nowUtc,
    const std::optional<QString>& note = {}, const std::optional<QDateTime>& extensionDue = {},
    const QString& extensionReason = {});

// Runs button `index` of the card's bar: nothing while the card is busy or without its subject;
// else the sheet or dialog, the facade call with the message id, then the local patch of the
// room or the error toast. `shown` tells whether the room still shows the message;
// `changed` repaints. The busy state lives in `bars` (the room's).
QCoro::Task<> runCardAction(QPointer<QWidget> context, QPointer<state::ProviderContainer> container,
    std::shared_ptr<CardBarStates> bars, Message message, cards::CardView view, int index, std::function<bool()> shown,
    std::function<void()> changed);

} // namespace tl
