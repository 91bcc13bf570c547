/*
 * Turns a tap on a card's button bar into a backend action and the result back into the chat.
 * realServices binds each CardActionServices slot to the task, leave or duty roster facades read
 * from the provider container, and the provider hands out that bundle. runCardAction marks the
 * card busy in CardBarStates, collects extra input for an extension request or a leave rejection,
 * calls the matching service with the message id, and passes the returned code to the pure
 * cardActionOutcome. It then applies that outcome's patch through the room's messages notifier or
 * shows an error toast. Once the busy mark is taken, every exit path releases it.
 */
#include "src/features/chat/views/card_actions.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/models/rpc_error_text.h"
#include "src/core/widgets/app_toast.h"
#include "src/features/calendar/duty/duty_roster_actions.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/widgets/card_row.h"
#include "src/features/leaves/leave_actions.h"
#include "src/features/leaves/providers/leave_form_pickers.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/widgets/extension_request_sheet.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

using cards::CardAction;

// Each slot reads its facade from the container it is handed at call time, not from one captured
// when the bundle is built.
std::shared_ptr<CardActionServices> realServices()
{
    auto s = std::make_shared<CardActionServices>();
    s->confirmDeadline
        = [](state::ProviderContainer& c, QString taskId, bool reportDone, QString messageId) -> QCoro::Task<QString> {
        const auto actions = c.read(taskActionsProvider);
        co_return co_await actions->confirmDeadline(taskId, messageId, reportDone);
    };
    s->requestExtension = [](state::ProviderContainer& c, QString taskId, CardActionServices::Extension ext,
                              QString messageId) -> QCoro::Task<QString> {
        const auto actions = c.read(taskActionsProvider);
        co_return co_await actions->requestExtension(taskId, ext.newDue, ext.reason, messageId);
    };
    s->decideExtension
        = [](state::ProviderContainer& c, QString taskId, bool approve, QString messageId) -> QCoro::Task<QString> {
        const auto actions = c.read(taskActionsProvider);
        co_return co_await actions->decideExtension(taskId, approve, messageId);
    };
    s->decideLeave = [](state::ProviderContainer& c, QString requestId, bool approve, std::optional<QString> note,
                         QString messageId) -> QCoro::Task<QString> {
        LeaveActions* actions = c.read(leaveActionsProvider);
        co_return co_await actions->decideLeave(requestId, approve, note, messageId);
    };
    s->dutyReportDone = [](state::ProviderContainer& c, QString logId, QString messageId) -> QCoro::Task<QString> {
        DutyRosterActions* actions = c.read(dutyRosterActionsProvider);
        co_return co_await actions->reportDone(logId, messageId);
    };
    s->dutyReview
        = [](state::ProviderContainer& c, QString logId, bool done, QString messageId) -> QCoro::Task<QString> {
        DutyRosterActions* actions = c.read(dutyRosterActionsProvider);
        co_return co_await actions->reviewCompletion(logId, done, messageId);
    };
    s->respondSwap = [](state::ProviderContainer& c, QString swapId, bool accept) -> QCoro::Task<QString> {
        DutyRosterActions* actions = c.read(dutyRosterActionsProvider);
        co_return co_await actions->respondSwap(swapId, accept);
    };
    // Converts the sheet's pick into the services' own Extension type; dismissal gives nullopt.
    s->extensionSheet = [](QWidget* context,
                            std::optional<QDateTime> due) -> QCoro::Task<std::optional<CardActionServices::Extension>> {
        const auto picked = co_await showExtensionRequestSheet(context, due);
        if (!picked)
            co_return std::nullopt;
        co_return CardActionServices::Extension {picked->newDue, picked->reason};
    };
    s->leaveRejectNote = [](QWidget* context) -> QCoro::Task<std::optional<QString>> {
        // The container comes from the widget here, since this slot is not handed one.
        const LeaveFormPickers pickers = state::containerOf(context)->read(leaveFormPickersProvider);
        co_return co_await pickers.rejectNote(context);
    };
    s->now = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

// The five task-deadline actions; their refusals are worded by cards::deadlineErrText.
bool isTask(CardAction a)
{
    return a == CardAction::Commit || a == CardAction::ReportDone || a == CardAction::RequestExtend
        || a == CardAction::ApproveExtension || a == CardAction::RejectExtension;
}

} // namespace

const state::Provider<std::shared_ptr<CardActionServices>> cardActionServicesProvider {
    [](state::Ref&) { return realServices(); }, state::ProviderOptions {.name = "cardActionServicesProvider"}};

// Decides success from the code alone, then builds the local patch, stamping the given time as ISO
// UTC.
CardActionOutcome cardActionOutcome(CardAction action, const QString& code, const QDateTime& nowUtc,
    const std::optional<QString>& note, const std::optional<QDateTime>& extensionDue, const QString& extensionReason)
{
    CardActionOutcome out;
    const QString now = toIsoUtc(nowUtc);
    // "await_confirm" counts as success only for the task actions and DutyReportDone. Example:
    // ApproveLeave with "await_confirm" fails and gets leaveErrorText("await_confirm").
    const bool confirmOk = code == "ok"_L1 || code == "await_confirm"_L1;
    switch (action) {
    case CardAction::Commit:
    case CardAction::ReportDone:
    case CardAction::RequestExtend:
    case CardAction::ApproveExtension:
    case CardAction::RejectExtension:
        out.success = confirmOk;
        break;
    case CardAction::DutyReportDone:
        out.success = confirmOk;
        break;
    // Leave, duty review, swap and None need exactly "ok". None leaves the code empty, so it fails
    // and falls to dutyRosterErrorText below.
    default:
        out.success = code == "ok"_L1;
        break;
    }
    // The wording family follows the action: task, leave, swap, else duty roster.
    if (!out.success) {
        if (isTask(action))
            out.errorText = cards::deadlineErrText(code);
        else if (action == CardAction::ApproveLeave || action == CardAction::RejectLeave)
            out.errorText = leaveErrorText(code);
        else if (action == CardAction::AcceptSwap || action == CardAction::DeclineSwap)
            out.errorText = dutySwapErrorText(code);
        else
            out.errorText = dutyRosterErrorText(code);
        return out;
    }
    // A reference, so each case below writes straight into the returned outcome.
    QJsonObject& p = out.patch;
    switch (action) {
    case CardAction::Commit:
        p = {{u"status"_s, u"confirmed"_s}, {u"responded_at"_s, now}};
        break;
    case CardAction::ReportDone:
        p = {{u"status"_s, u"done_reported"_s}, {u"responded_at"_s, now}};
        // Only ReportDone adds a note and an info toast for "await_confirm"; Commit gets the plain
        // patch with either code.
        if (code == "await_confirm"_L1) {
            p.insert(u"note"_s, u"Chờ chủ xác nhận"_s);
            out.infoText = u"Đã báo xong — chờ chủ nhiệm vụ xác nhận"_s;
        }
        break;
    case CardAction::RequestExtend:
        p = {{u"status"_s, u"extend_requested"_s}, {u"responded_at"_s, now}, {u"extend_reason"_s, extensionReason}};
        // extend_new_due is left out when no due was given, while extend_reason is always written,
        // possibly empty.
        if (extensionDue)
            p.insert(u"extend_new_due"_s, toIsoUtc(*extensionDue));
        break;
    case CardAction::ApproveExtension:
        p = {{u"status"_s, u"approved"_s}, {u"decided_at"_s, now}};
        break;
    case CardAction::RejectExtension:
        p = {{u"status"_s, u"rejected"_s}, {u"decided_at"_s, now}};
        break;
    case CardAction::ApproveLeave:
    case CardAction::RejectLeave:
        p = {{u"status"_s, action == CardAction::ApproveLeave ? u"approved"_s : u"rejected"_s}, {u"decided_at"_s, now}};
        // An empty note is treated like no note and not written.
        if (note && !note->isEmpty())
            p.insert(u"note"_s, *note);
        break;
    case CardAction::DutyReportDone:
        p = {{u"status"_s, u"done_reported"_s}, {u"reported_at"_s, now}};
        break;
    case CardAction::DutyReviewDone:
        p = {{u"status"_s, u"confirmed_done"_s}};
        break;
    case CardAction::DutyReviewMissed:
        p = {{u"status"_s, u"confirmed_missed"_s}};
        break;
    case CardAction::AcceptSwap:
        p = {{u"status"_s, u"accepted"_s}};
        break;
    case CardAction::DeclineSwap:
        p = {{u"status"_s, u"declined"_s}};
        break;
    case CardAction::None:
        break;
    }
    return out;
}

// The busy mark is keyed by the message id together with the button index.
QCoro::Task<> runCardAction(QPointer<QWidget> context, QPointer<state::ProviderContainer> container,
    std::shared_ptr<CardBarStates> bars, Message message, cards::CardView view, int index, std::function<bool()> shown,
    std::function<void()> changed)
{
    const QList<cards::CardButton> buttons = view.barButtons();
    // An out-of-range index or a missing container or bars returns before any busy mark is taken.
    if (index < 0 || index >= buttons.size() || !container || !bars)
        co_return;
    const CardAction action = buttons[index].action;
    const QString id = message.id;
    // A card without its subject keeps its bar, which does nothing; a tap while busy is ignored.
    if (view.subjectId.isEmpty() || !bars->start(id, index))
        co_return;
    // Repaints right away so the bar shows its busy state during the sheet and the call.
    changed();
    // Captures by reference; true only while the widget and container are alive and the room still
    // shows the message.
    const auto onScreen = [&] { return context && container && shown(); };
    // Always releases the busy mark, but repaints only while on screen.
    const auto finish = [&] {
        bars->finish(id);
        if (onScreen())
            changed();
    };
    try {
        const std::shared_ptr<CardActionServices> s = container->read(cardActionServicesProvider);
        const QString subject = view.subjectId;
        std::optional<QString> note;
        std::optional<CardActionServices::Extension> ext;
        if (action == CardAction::RequestExtend) {
            // A dismissed sheet, or a room no longer on screen, ends the action with no facade
            // call.
            ext = co_await s->extensionSheet(context, view.due);
            if (!ext || !onScreen()) {
                finish();
                co_return;
            }
        } else if (action == CardAction::RejectLeave) {
            note = co_await s->leaveRejectNote(context);
            if (!note || !onScreen()) {
                finish();
                co_return;
            }
        }
        state::ProviderContainer& c = *container;
        // What the room has read of the message so far: a live change that arrives while the call
        // runs (someone answering it at once) must not be painted over by this call's patch.
        std::optional<quint64> readMark;
        // Taken before the call; stays nullopt when the room has no messages notifier.
        if (auto* notifier = c.notifier(messagesProvider(message.groupId)))
            readMark = notifier->readMark();
        // Stays empty for CardAction::None, which cardActionOutcome treats as a failure.
        QString code;
        switch (action) {
        case CardAction::Commit:
        case CardAction::ReportDone:
            code = co_await s->confirmDeadline(c, subject, action == CardAction::ReportDone, id);
            break;
        case CardAction::RequestExtend:
            code = co_await s->requestExtension(c, subject, *ext, id);
            break;
        case CardAction::ApproveExtension:
        case CardAction::RejectExtension:
            code = co_await s->decideExtension(c, subject, action == CardAction::ApproveExtension, id);
            break;
        case CardAction::ApproveLeave:
        case CardAction::RejectLeave:
            code = co_await s->decideLeave(c, subject, action == CardAction::ApproveLeave, note, id);
            break;
        case CardAction::DutyReportDone:
            code = co_await s->dutyReportDone(c, subject, id);
            break;
        case CardAction::DutyReviewDone:
        case CardAction::DutyReviewMissed:
            code = co_await s->dutyReview(c, subject, action == CardAction::DutyReviewDone, id);
            break;
        case CardAction::AcceptSwap:
        case CardAction::DeclineSwap:
            code = co_await s->respondSwap(c, subject, action == CardAction::AcceptSwap);
            break;
        case CardAction::None:
            break;
        }
        // Off screen, the mark is released with no repaint, patch or toast, whatever the code was.
        if (!onScreen()) {
            bars->finish(id);
            co_return;
        }
        // The services' clock is used when set, else the current UTC time; the extension's due and
        // reason go in only for RequestExtend.
        const CardActionOutcome out
            = cardActionOutcome(action, code, s->now ? s->now() : QDateTime::currentDateTimeUtc(), note,
                ext ? std::optional<QDateTime>(ext->newDue) : std::nullopt, ext ? ext->reason : QString());
        if (out.success) {
            auto* notifier = container->notifier(messagesProvider(message.groupId));
            // The patch is skipped when the room has no notifier; the readMark lets later live
            // changes win over it.
            if (notifier)
                notifier->applyLocalMetadata(id, out.patch, readMark);
            if (!out.infoText.isEmpty())
                showAppInfo(context, out.infoText);
        } else {
            // Every refusal is an error, whatever its wording.
            showAppError(context, out.errorText);
        }
    } catch (...) {
        // Releases the busy mark before rethrowing, so a failing sheet or service cannot leave the
        // bar stuck.
        finish();
        throw;
    }
    // The normal path repaints once more after the patch or toast, if still on screen.
    finish();
}

} // namespace tl
