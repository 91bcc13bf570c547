/*
 * Builds the deadline block of a task's detail view from two providers, the task and its deadline
 * acknowledgements, and rebuilds every child widget whenever either changes. Up to four parts are
 * stacked: a pending-extension banner, a commitment card, a row of members who committed, and a
 * remind button. The area hides when none of them applies. Each button starts a coroutine flow
 * that calls the task actions and reports the returned code as a toast. setBusy records which
 * action runs and rebuilds, which disables the buttons and puts a spinner on one. Every flow
 * rechecks its QPointer after each await, because the area may have been destroyed meanwhile.
 */
#include "src/features/tasks/task_detail_deadline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/task.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/deadline_ack_providers.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/widgets/btn_spinner.h"
#include "src/features/tasks/widgets/extension_request_sheet.h"
#include "src/features/tasks/widgets/remind_member_picker.h"

namespace tl {

namespace {

// Shared by the banner's title text and its clock icon.
const QColor kAmber = QColor::fromRgb(0xB45309);

void toast(QWidget* context, ToastKind kind, const QString& text)
{
    // Any kind other than Success and Info ends up as an error toast.
    if (kind == ToastKind::Success)
        showAppSuccess(context, text);
    else if (kind == ToastKind::Info)
        showAppInfo(context, text);
    else
        showAppError(context, text);
}

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Plain text keeps names and reasons that come from task data from being read as rich text.
    // Word wrap makes long lines grow the block's height instead of its width.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A solid icon before a block's bold title.
QHBoxLayout* headerRow(const QString& icon, const QColor& colour, QLabel* title)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The icon label is parented to the title's parent, so both belong to the same block. The
    // pixmap is drawn at the title's device pixel ratio.
    auto* mark = new QLabel(title->parentWidget());
    mark->setPixmap(AppIcons::pixmap(icon, 16, colour, title->devicePixelRatioF(), AppIcons::Style::Solid));
    row->addWidget(mark);
    row->addWidget(title, 1);
    return row;
}

// Keeps the assignees who have an id and are not among the task's owners, so an owner who is also
// assigned is left out. Dropping profiles without an id is what lets remindFlow dereference *m.id.
QList<MiniProfile> remindable(const Task& task)
{
    const QStringList owners = task.ownerIds();
    QList<MiniProfile> out;
    for (const MiniProfile& p : task.assigneeList())
        if (p.id && !owners.contains(*p.id))
            out.append(p);
    return out;
}

QCoro::Task<> decideFlow(QPointer<TaskDeadlineArea> self, state::ProviderContainer* c, QString taskId, bool approve,
    std::optional<QDateTime> requested)
{
    // requested is used only for the success text. Approving a request with a date reads "Đã gia
    // hạn tới" plus the short date, and approving one without a date reads just "Đã gia hạn".
    auto actions = c->read(taskActionsProvider);
    const QString code = co_await actions->decideExtension(taskId, approve);
    // The await can outlive the area. After it, self is null if the widget was destroyed, and
    // nothing may touch it.
    if (!self)
        co_return;
    // "no_pending" gets an info toast rather than an error. Every other code that is not "ok" is
    // turned into text by deadlineErrorText.
    if (code == QStringLiteral("ok"))
        showAppSuccess(self,
            approve ? (requested ? QStringLiteral("Đã gia hạn tới ") + formatDueShort(*requested)
                                 : QStringLiteral("Đã gia hạn"))
                    : QStringLiteral("Đã từ chối yêu cầu gia hạn"));
    else if (code == QStringLiteral("no_pending"))
        showAppInfo(self, QStringLiteral("Yêu cầu gia hạn không còn hiệu lực"));
    else
        showAppError(self, deadlineErrorText(code));
}

QCoro::Task<> requestFlow(QPointer<TaskDeadlineArea> self, state::ProviderContainer* c, QString taskId,
    std::optional<QDateTime> due, bool change, std::function<void(bool)> busy)
{
    // change separates a requester replacing their own pending request from a first request. It
    // picks the success text, and only a first request treats "already_pending" as info. busy is
    // the caller's hook and covers only the network call, not the time the sheet is open.
    const std::optional<ExtensionRequest> req = co_await showExtensionRequestSheet(self, due);
    // A dismissed sheet yields no request, and the area may have been destroyed while the sheet
    // was open. In either case nothing is sent and busy is never set.
    if (!req || !self)
        co_return;
    busy(true);
    auto actions = c->read(taskActionsProvider);
    const QString code = co_await actions->requestExtension(taskId, req->newDue, req->reason);
    if (!self)
        co_return;
    busy(false);
    if (code == QStringLiteral("ok"))
        showAppSuccess(
            self, change ? QStringLiteral("Đã đổi yêu cầu gia hạn") : QStringLiteral("Đã gửi yêu cầu gia hạn"));
    else if (!change && code == QStringLiteral("already_pending"))
        showAppInfo(self, QStringLiteral("Đã có người xin gia hạn, đang chờ duyệt"));
    else
        showAppError(self, deadlineErrorText(code));
}

QCoro::Task<> cancelFlow(QPointer<TaskDeadlineArea> self, state::ProviderContainer* c, QString taskId)
{
    auto actions = c->read(taskActionsProvider);
    // Withdraws the pending extension request. "no_pending" is shown as info, not as an error.
    const QString code = co_await actions->cancelExtension(taskId);
    if (!self)
        co_return;
    if (code == QStringLiteral("ok"))
        showAppSuccess(self, QStringLiteral("Đã huỷ yêu cầu gia hạn"));
    else if (code == QStringLiteral("no_pending"))
        showAppInfo(self, QStringLiteral("Yêu cầu gia hạn không còn hiệu lực"));
    else
        showAppError(self, deadlineErrorText(code));
}

QCoro::Task<> confirmFlow(QPointer<TaskDeadlineArea> self, state::ProviderContainer* c, QString taskId)
{
    auto actions = c->read(taskActionsProvider);
    const QString code = co_await actions->confirmDeadline(taskId);
    if (!self)
        co_return;
    if (code == QStringLiteral("ok")) {
        // Invalidating the acknowledgements provider makes it reload. Through the listener set in
        // the constructor, the area then rebuilds and can show the confirmed row.
        c->invalidate(taskDeadlineAcksProvider(taskId));
        showAppSuccess(self, QStringLiteral("Đã ghi nhận cam kết"));
    } else {
        showAppError(self, deadlineErrorText(code));
    }
}

QCoro::Task<> remindFlow(
    QPointer<TaskDeadlineArea> self, state::ProviderContainer* c, QString taskId, QList<MiniProfile> members)
{
    QList<MiniProfile> chosen = members;
    // With exactly one candidate the flow goes straight to sending. With more, a picker chooses,
    // and an empty choice or a destroyed area ends the flow. Example: candidates A and B, the
    // picker returns only B, so one remindMember call is made.
    if (members.size() > 1) {
        QCoro::Task<QList<MiniProfile>> picking = pickMembersToRemind(self.data(), members);
        chosen = co_await std::move(picking);
        if (chosen.isEmpty() || !self)
            co_return;
    }
    auto actions = c->read(taskActionsProvider);
    QList<QPair<QString, QString>> results;
    // Calls run one after another, each awaited before the next. Every code is kept with the
    // member's display name so that remindOutcome can sum them up in a single toast.
    for (const MiniProfile& m : chosen) {
        const QString code = co_await actions->remindMember(taskId, *m.id);
        results.append({m.displayName, code});
    }
    // Checked only after the loop, so the remaining reminders are still sent if the area goes away
    // midway. Only the toast is skipped.
    if (!self)
        co_return;
    const RemindOutcome outcome = remindOutcome(results);
    toast(self, outcome.kind, outcome.text);
}

// Clears the area's busy flag once the flow is over, while the area still exists.
QCoro::Task<> thenIdle(QPointer<TaskDeadlineArea> self, QCoro::Task<> flow)
{
    // Awaiting the moved task runs the flow to its end, whatever code it got. setBusy(false) then
    // rebuilds the area, which re-enables the buttons.
    co_await std::move(flow);
    if (self)
        self->setBusy(false);
}

} // namespace

TaskDeadlineArea::TaskDeadlineArea(state::ProviderContainer& container, const QString& taskId, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
{
    setObjectName(QStringLiteral("taskDeadlineArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Both the task and its acknowledgements feed rebuild, so a change to either redraws every
    // block from scratch.
    state::listen(this, container_, taskByIdProvider(taskId_), [this](const auto&, const auto&) { rebuild(); });
    state::listen(this, container_, taskDeadlineAcksProvider(taskId_), [this](const auto&, const auto&) { rebuild(); });
    // The first build runs at once rather than waiting for a provider change.
    rebuild();
}

void TaskDeadlineArea::setBusy(bool busy, const QString& running)
{
    // running names the action in progress ("approve", "reject", "change", "cancel" or empty), and
    // banner uses it to choose which button spins. It is cleared whenever busy is off. Every call
    // rebuilds, so the buttons show the new state at once.
    busy_ = busy;
    running_ = busy ? running : QString();
    rebuild();
}

void TaskDeadlineArea::rebuild()
{
    // Old blocks are scheduled with deleteLater rather than deleted at once. rebuild can run
    // inside one of their own click handlers through setBusy, and that button must outlive the
    // handler.
    while (QLayoutItem* it = layout()->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    const auto entry = container_.read(taskByIdProvider(taskId_));
    // Without a task entry the area hides and builds no blocks.
    if (!entry) {
        hide();
        return;
    }
    const Task& task = *entry;
    const std::optional<QString> user = container_.read(currentUserIdProvider);
    // The banner appears only for a pending action of the Extend type. Other pending actions show
    // nothing here.
    const bool pending = task.pendingAction && task.pendingAction->type == PendingActionType::Extend;
    int shown = 0;
    if (pending) {
        // A missing user falls back to an empty string, which banner never treats as the
        // requester.
        layout()->addWidget(banner(task, task.isOneOfOwners(user), user.value_or(QString())));
        ++shown;
    }
    QStringList assigneeIds;
    for (const MiniProfile& p : task.assigneeList())
        if (p.id)
            assigneeIds.append(*p.id);
    // shouldShowDeadlineCommit decides whether the current user sees the commitment card. It is
    // given the assignee ids, whether a due date exists, the pending state, whether the task is
    // open, and the owners.
    if (shouldShowDeadlineCommit(
            assigneeIds, task.dueDate.has_value(), pending, task.isOpen(), task.ownerIds(), user)) {
        layout()->addWidget(commitCard(task));
        ++shown;
    }
    const auto acks = container_.read(taskDeadlineAcksProvider(taskId_));
    // While acknowledgements are loading or have failed, an empty list is used, so the confirmed
    // row does not appear.
    const QSet<QString> confirmed
        = confirmedAckUserIds(acks.hasValue() ? acks.value() : QList<DeadlineAck>(), task.dueDate);
    if (!confirmed.isEmpty()) {
        layout()->addWidget(confirmedRow(task, QStringList(confirmed.begin(), confirmed.end())));
        ++shown;
    }
    // The remind button is only for owners of an open task that has at least one non-owner
    // assignee with an id.
    if (task.isOneOfOwners(user) && task.isOpen() && !remindable(task).isEmpty()) {
        layout()->addWidget(remindButton(task));
        ++shown;
    }
    // Counting the blocks lets the whole area hide when none applies.
    setVisible(shown > 0);
}

QWidget* TaskDeadlineArea::banner(const Task& task, bool owner, const QString& user)
{
    const PendingAction& pa = *task.pendingAction;
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("extensionBanner"));
    box->setStyleSheet(QStringLiteral("#extensionBanner { background: rgba(245,158,11,0.10); border: 1px solid "
                                      "rgba(245,158,11,0.55); border-radius: 12px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = label(QStringLiteral("Yêu cầu gia hạn đang chờ"), box);
    head->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(kAmber.name()));
    column->addLayout(headerRow(QStringLiteral("clock"), kAmber, head));
    // An empty user id never counts as the requester, even when requestedBy is empty too.
    const bool mine = !user.isEmpty() && user == pa.requestedBy;
    const QString name = pa.requesterName.value_or(QString()).trimmed();
    // Fallback order: the viewer sees "Bạn" for their own request. Otherwise the trimmed requester
    // name is used, or "Thành viên" when that name is missing or blank.
    const QString who = mine ? QStringLiteral("Bạn") : name.isEmpty() ? QStringLiteral("Thành viên") : name;
    auto* line = label(pa.extendNewDue ? who + QStringLiteral(" xin gia hạn tới ") + formatDueShort(*pa.extendNewDue)
                                       : who + QStringLiteral(" xin gia hạn"),
        box);
    line->setObjectName(QStringLiteral("extensionLine"));
    line->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(line);
    // A reason made only of whitespace counts as absent.
    if (!pa.reason.value_or(QString()).trimmed().isEmpty()) {
        auto* reason = label(QStringLiteral("Lý do: ") + pa.reason->trimmed(), box);
        reason->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::of(this).mutedText.name()));
        column->addWidget(reason);
    }
    QPointer<TaskDeadlineArea> self(this);
    state::ProviderContainer* c = &container_;
    const QString id = taskId_;
    // Owners get approve and reject, the requester gets change and cancel, and anyone else sees
    // only the waiting note. An owner who is also the requester gets the owner buttons.
    if (owner || mine) {
        auto* row = new QHBoxLayout;
        QPushButton* a
            = owner ? filledButton(QStringLiteral("Đồng ý"), box) : outlinedButton(QStringLiteral("Đổi yêu cầu"), box);
        QPushButton* b = outlinedButton(owner ? QStringLiteral("Từ chối") : QStringLiteral("Huỷ yêu cầu"), box);
        a->setObjectName(owner ? QStringLiteral("extensionApprove") : QStringLiteral("extensionChange"));
        b->setObjectName(owner ? QStringLiteral("extensionReject") : QStringLiteral("extensionCancel"));
        // The second button takes the danger colour in both roles, for reject and for cancel.
        b->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(AppColors::dangerColor.name()));
        // Both buttons are disabled while any deadline action runs, including one started from the
        // commitment card.
        a->setEnabled(!busy_);
        b->setEnabled(!busy_);
        // The running action's button turns its label into a spinner: white on the filled
        // "Đồng ý", green on "Đổi yêu cầu", red on the red buttons.
        if (busy_ && (running_ == QStringLiteral("approve") || running_ == QStringLiteral("change")))
            showBtnSpinner(a, owner ? QColor(Qt::white) : AppColors::brandColor);
        else if (busy_ && !running_.isEmpty())
            showBtnSpinner(b, AppColors::dangerColor);
        // The dates are copied into the lambdas because task is only borrowed for the length of
        // this call.
        const std::optional<QDateTime> requested = pa.extendNewDue;
        const std::optional<QDateTime> due = task.dueDate;
        if (owner) {
            // decide ignores taps when the area is gone or busy. Otherwise it records the running
            // action so the matching button spins, and thenIdle clears busy when the decision flow
            // ends.
            const auto decide = [self, c, id, requested](bool approve) {
                if (!self || self->busy_)
                    return;
                self->setBusy(true, approve ? QStringLiteral("approve") : QStringLiteral("reject"));
                thenIdle(self, decideFlow(self, c, id, approve, requested));
            };
            connect(a, &QPushButton::clicked, box, [decide] { decide(true); });
            connect(b, &QPushButton::clicked, box, [decide] { decide(false); });
        } else {
            // Changing a request does not set busy before the sheet opens. requestFlow sets busy
            // only around the send, with "change" as the running action, so button a spins.
            connect(a, &QPushButton::clicked, box, [self, c, id, due] {
                if (!self || self->busy_)
                    return;
                const auto busy = [self](bool on) {
                    if (self)
                        self->setBusy(on, QStringLiteral("change"));
                };
                requestFlow(self, c, id, due, true, busy);
            });
            connect(b, &QPushButton::clicked, box, [self, c, id] {
                if (!self || self->busy_)
                    return;
                self->setBusy(true, QStringLiteral("cancel"));
                thenIdle(self, cancelFlow(self, c, id));
            });
        }
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        column->addLayout(row);
    } else {
        // Viewers who are neither owner nor requester get this note and no buttons.
        auto* wait = label(QStringLiteral("Đang chờ chủ nhiệm vụ duyệt."), box);
        QFont f = wait->font();
        f.setItalic(true);
        wait->setFont(f);
        column->addWidget(wait);
    }
    return box;
}

QWidget* TaskDeadlineArea::commitCard(const Task& task)
{
    const AppTheme& t = AppTheme::of(this);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("deadlineCommit"));
    card->setStyleSheet(
        QStringLiteral("#deadlineCommit { border: 1px solid %1; border-radius: 12px; }").arg(t.line.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = label(QStringLiteral("Cam kết & gia hạn"), card);
    head->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addLayout(headerRow(QStringLiteral("flag"), AppColors::brandColor, head));
    auto* ask = label(QStringLiteral("Bạn có hoàn thành nhiệm vụ này đúng hạn không?"), card);
    ask->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    column->addWidget(ask);
    auto* confirm = filledButton(QStringLiteral("Tôi sẽ hoàn thành đúng hạn"), card);
    confirm->setObjectName(QStringLiteral("deadlineConfirm"));
    confirm->setEnabled(!busy_);
    // Whichever of the two runs, the commitment button turns.
    if (busy_)
        showBtnSpinner(confirm, Qt::white);
    auto* extend = outlinedButton(QStringLiteral("Xin gia hạn"), card);
    extend->setObjectName(QStringLiteral("deadlineExtend"));
    extend->setEnabled(!busy_);
    column->addWidget(confirm);
    column->addWidget(extend);
    QPointer<TaskDeadlineArea> self(this);
    state::ProviderContainer* c = &container_;
    const QString id = taskId_;
    const std::optional<QDateTime> due = task.dueDate;
    // A second tap is ignored while busy, because the button stays enabled until the rebuild from
    // setBusy replaces it.
    connect(confirm, &QPushButton::clicked, card, [self, c, id] {
        if (!self || self->busy_)
            return;
        // setBusy without a name leaves running empty, so no button spins in a banner shown at the
        // same time.
        self->setBusy(true);
        thenIdle(self, confirmFlow(self, c, id));
    });
    // A request from the card is a first request (change is false), so an "already_pending" reply
    // shows as info.
    connect(extend, &QPushButton::clicked, card, [self, c, id, due] {
        if (!self || self->busy_)
            return;
        const auto busy = [self](bool on) {
            if (self)
                self->setBusy(on);
        };
        requestFlow(self, c, id, due, false, busy);
    });
    return card;
}

QWidget* TaskDeadlineArea::confirmedRow(const Task& task, const QStringList& ids)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("deadlineConfirmed"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(AppIcons::pixmap(
        QStringLiteral("check-circle"), 16, AppColors::brandColor, devicePixelRatioF(), AppIcons::Style::Solid));
    box->addWidget(icon);
    auto* text = label(QStringLiteral("Đã cam kết đúng hạn"), row);
    text->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(AppTheme::of(this).mutedText.name()));
    box->addWidget(text);
    // Avatars follow the task's assignee order. A confirmed id that belongs to no current assignee
    // gets no avatar.
    for (const MiniProfile& p : task.assigneeList())
        if (p.id && ids.contains(*p.id))
            box->addWidget(
                new UserAvatar(UserAvatar::Fields {p.avatarUrl.value_or(QString()), p.displayName, 11}, row));
    box->addStretch(1);
    return row;
}

QWidget* TaskDeadlineArea::remindButton(const Task& task)
{
    auto* b = outlinedButton(QStringLiteral("Nhắc thành viên làm nhiệm vụ"), this);
    b->setObjectName(QStringLiteral("remindMembers"));
    b->setIcon(AppIcons::icon(QStringLiteral("bell"), AppColors::brandColor));
    QPointer<TaskDeadlineArea> self(this);
    state::ProviderContainer* c = &container_;
    const QString id = taskId_;
    // The candidate list is fixed when the button is built. A task change rebuilds the area, and
    // with it a new button.
    const QList<MiniProfile> members = remindable(task);
    // The remind flow leaves the busy flag untouched, so the other deadline buttons stay enabled
    // while reminders are sent.
    connect(b, &QPushButton::clicked, this, [self, c, id, members] { remindFlow(self, c, id, members); });
    return b;
}

} // namespace tl
