/*
 * Opens the poll dialog and sheets as coroutines and, once the user accepts, writes through the
 * room's messages notifier found from the context's provider container. showPollDialog keeps the
 * dialog's answer in a shared slot and waits for the route to close; createPoll and editPoll build
 * on it. Each writer keeps the context widget and container in QPointer guards and checks them
 * again after every co_await, since the window can close while a dialog or request is pending.
 * After a successful edit the poll and vote providers are invalidated; any failed write shows an
 * error through showAppError.
 */
#include "src/features/chat/polls/poll_actions.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/polls/create_poll_dialog.h"
#include "src/features/chat/polls/poll_vote_sheet.h"
#include "src/features/chat/polls/poll_voters_sheet.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/poll_providers.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tl::polls {

namespace {

// Shared settings for the vote and voters sheets: scroll-controlled, with a drag handle, dialog
// width capped at `width` and an accessible name.
AdaptiveSheetOptions sheetOptions(qreal width, const QString& name)
{
    AdaptiveSheetOptions o;
    o.dialogMaxWidth = width;
    o.isScrollControlled = true;
    o.showDragHandle = true;
    o.accessibleName = name;
    return o;
}
} // namespace

QCoro::Task<std::optional<poll::FormResult>> showPollDialog(
    QWidget* context, std::optional<Poll> initial, int existingVotes)
{
    // Held in a shared_ptr because the dialog's callback runs after this frame has suspended; the
    // callback and the coroutine share it, so it stays alive until co_return reads it.
    auto result = std::make_shared<std::optional<poll::FormResult>>();
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.maxWidth = 460;
    options.inset = QSizeF(24, 32);
    options.expandWidth = true;
    options.accessibleName = initial ? u"Sửa bình chọn"_s : u"Tạo bình chọn"_s;
    ModalRoute* route = ModalRoute::open(
        context,
        [initial, existingVotes, result, context](ModalRoute* route) -> QWidget* {
            // If the route is already gone when the dialog answers, the answer is still stored but
            // no pop is attempted.
            QPointer<ModalRoute> r(route);
            return new CreatePollDialog(
                initial, existingVotes,
                [r, result](std::optional<poll::FormResult> form) {
                    *result = std::move(form);
                    if (r)
                        r->pop(result->has_value());
                },
                context);
        },
        options);
    // Resumes however the route closes; a close that never called the callback leaves the slot
    // empty, so the caller gets nullopt.
    co_await routeResult(route);
    co_return *result;
}

QCoro::Task<bool> createPoll(QWidget* context, QString groupId)
{
    QPointer<QWidget> ctx(context);
    QPointer<state::ProviderContainer> container(state::containerOf(context));
    const auto form = co_await showPollDialog(context);
    // A cancelled dialog, or a window or container destroyed while it was open, sends nothing and
    // reports false.
    if (!form || !ctx || !container)
        co_return false;
    const bool ok = co_await container->notifier(messagesProvider(groupId))
                        ->sendPoll(form->question, form->options, form->multipleChoice, form->anonymous,
                            form->allowAddOptions, form->expiresAt);
    // ctx is checked again because sendPoll was awaited in between.
    if (!ok && ctx)
        showAppError(ctx, u"Tạo bình chọn thất bại"_s);
    co_return ok;
}

QCoro::Task<> openVoteSheet(QWidget* context, QString groupId, Poll poll, QList<PollVote> votes, QString userId)
{
    // An empty user id opens no sheet at all.
    if (userId.isEmpty())
        co_return;
    // The user's current choices seed the sheet as both its starting and its selected set, so Send
    // stays disabled until they differ.
    const QSet<int> own = poll::tally(poll, votes, userId).own;
    const bool wide = isWideLayout(context);
    ModalRoute* route = openAdaptiveSheet(
        context,
        [groupId, poll, votes, own, wide](
            ModalRoute* route) -> QWidget* { return new PollVoteSheet(groupId, poll, votes, own, wide, route); },
        sheetOptions(460, u"Bình chọn"_s));
    co_await routeResult(route);
}

QCoro::Task<> showPollVotersSheet(QWidget* context, QString userId, Poll poll, QList<PollVote> votes)
{
    const bool wide = isWideLayout(context);
    const QPointer<ImageLoader> images = ImageLoader::of(context);
    ModalRoute* route = openAdaptiveSheet(
        context,
        [userId, poll, votes, wide, images](ModalRoute* route) -> QWidget* {
            auto* view = new PollVotersView(poll, votes, userId, wide, images);
            // The view only emits closeRequested; this connection turns it into a pop and lives no
            // longer than the route.
            QObject::connect(view, &PollVotersView::closeRequested, route, [route] { route->pop(); });
            return view;
        },
        sheetOptions(440, u"Chi tiết bình chọn"_s));
    co_await routeResult(route);
}

QCoro::Task<> showOwnerMenu(QWidget* context, QString groupId, Poll poll, int total)
{
    QPointer<QWidget> ctx(context);
    QMenu menu(context);
    menu.setToolTip(u"Tuỳ chọn bình chọn"_s);
    menu.setMinimumWidth(160);
    QAction* edit
        = menu.addAction(AppIcons::icon(u"pencil-simple"_s, menu.palette().color(QPalette::Text)), u"Sửa bình chọn"_s);
    QAction* del = menu.addAction(AppIcons::icon(u"trash"_s, AppColors::dangerColor), u"Xoá bình chọn"_s);
    // exec runs a nested event loop, so the context can be destroyed meanwhile; a null action
    // means the menu was dismissed.
    const QAction* chosen = menu.exec(QCursor::pos());
    if (!ctx || !chosen)
        co_return;
    if (chosen == edit)
        co_await editPoll(ctx, groupId, poll, total);
    else if (chosen == del)
        co_await deletePoll(ctx, groupId, poll, total);
}

QCoro::Task<> editPoll(QWidget* context, QString groupId, Poll poll, int total)
{
    QPointer<QWidget> ctx(context);
    QPointer<state::ProviderContainer> container(state::containerOf(context));
    const auto form = co_await showPollDialog(context, poll, total);
    if (!form || !ctx || !container)
        co_return;
    const bool ok = co_await container->notifier(messagesProvider(groupId))
                        ->updatePoll(poll, form->question, form->options, form->multipleChoice, form->anonymous,
                            form->allowAddOptions, form->expiresAt);
    // Checked again because updatePoll was awaited in between.
    if (!ctx || !container)
        co_return;
    if (ok) {
        // Both providers are dropped so the poll and its votes are fetched again and reflect the
        // edit.
        container->invalidate(pollByMessageIdProvider(poll.messageId));
        container->invalidate(pollVotesProvider(poll.id));
    } else {
        showAppError(ctx, u"Sửa bình chọn thất bại"_s);
    }
}

QString deleteMessage(int total)
{
    // With total 0 the vote count is left out; with total 3 the text reads "…và 3 phiếu đã bầu…".
    if (total == 0)
        return u"Cuộc bình chọn sẽ bị xoá khỏi nhóm. Không khôi phục lại được."_s;
    return u"Cuộc bình chọn và %1 phiếu đã bầu sẽ bị xoá khỏi nhóm. Không khôi phục lại được."_s.arg(total);
}

QCoro::Task<> deletePoll(QWidget* context, QString groupId, Poll poll, int total)
{
    QPointer<QWidget> ctx(context);
    QPointer<state::ProviderContainer> container(state::containerOf(context));
    ConfirmOptions options;
    options.destructive = true;
    options.icon = u"trash"_s;
    const bool confirmed
        = co_await showAppConfirm(context, u"Xoá bình chọn?"_s, deleteMessage(total), u"Xoá"_s, options);
    // Nothing is deleted unless the user confirmed and the window and container still exist.
    if (!confirmed || !ctx || !container)
        co_return;
    const bool ok = co_await container->notifier(messagesProvider(groupId))->deletePoll(poll);
    if (!ok && ctx)
        showAppError(ctx, u"Xoá bình chọn thất bại"_s);
}

} // namespace tl::polls
