/*
 * Builds and keeps current the detail view of one task, either as a standalone page with its own
 * back bar or embedded without one. The constructor records the task as open and subscribes to the
 * task entry, its checklist, comments, deadline acknowledgements and realtime feed. Every change
 * ends in showTask, which switches between a not-found empty state and a body. The body is built
 * once by buildBody and then updated in place by refreshHeader and refreshMain, and it is torn
 * down and rebuilt when the layout flips between wide and narrow. Delete and report-done run as
 * coroutines that hold a QPointer to the page and stop if it is destroyed while they wait.
 */
#include "src/features/tasks/task_detail_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/task_description.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/state_views.h"
#include "src/features/notifications/providers/system_notifs.h"
#include "src/features/tasks/providers/deadline_ack_providers.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_comments_notifier.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_detail_activity.h"
#include "src/features/tasks/task_detail_attachments.h"
#include "src/features/tasks/task_detail_checklist.h"
#include "src/features/tasks/task_detail_comment_box.h"
#include "src/features/tasks/task_detail_comments.h"
#include "src/features/tasks/task_detail_deadline.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_properties.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/task_media_viewer.h"

namespace tl {

namespace {

// Asks for confirmation, deletes through taskActionsProvider, then clears the selection and pops
// the route. A self check follows each await because the page may have been destroyed while the
// dialog or the write was pending.
QCoro::Task<> confirmDeleteFlow(
    QPointer<TaskDetailPage> self, state::ProviderContainer* c, QString taskId, std::function<void()> pop)
{
    ConfirmOptions options;
    options.destructive = true;
    const bool ok = co_await showAppConfirm(self, QStringLiteral("Xoá nhiệm vụ"),
        QStringLiteral("Xoá hẳn nhiệm vụ này cùng toàn bộ task con, bình luận và tài liệu đính kèm? Hành động không "
                       "thể hoàn tác."),
        QStringLiteral("Xoá"), options);
    // A cancelled dialog, or a page destroyed while the dialog was open, ends the flow with
    // nothing written.
    if (!ok || !self)
        co_return;
    auto actions = c->read(taskActionsProvider);
    const bool deleted
        = co_await runReported(self, actions->deleteTask(taskId), QStringLiteral("Không cập nhật được nhiệm vụ: "));
    // On failure runReported has already shown the error toast, so only a successful delete goes
    // on.
    if (!deleted || !self)
        co_return;
    // The selection is cleared so it no longer names the deleted id.
    c->notifier(selectedTaskProvider)->setState(std::nullopt);
    // An embedded page has no route of its own, so only a standalone page navigates back.
    if (!self->embedded() && pop)
        pop();
}

// Calls confirmDeadline and turns the returned code into a toast. "await_confirm" and "ok" are
// both successes with different messages, and any other code is passed to deadlineErrorText as an
// error.
QCoro::Task<> reportDoneFlow(QPointer<QWidget> self, state::ProviderContainer* c, QString taskId)
{
    auto actions = c->read(taskActionsProvider);
    const QString code = co_await actions->confirmDeadline(taskId, std::nullopt, true);
    if (!self)
        co_return;
    if (code == QStringLiteral("await_confirm"))
        showAppSuccess(self, QStringLiteral("Đã báo xong — chờ chủ nhiệm vụ xác nhận"));
    else if (code == QStringLiteral("ok"))
        showAppSuccess(self, QStringLiteral("Đã hoàn thành nhiệm vụ"));
    else
        showAppError(self, deadlineErrorText(code));
    // Acknowledgements are refetched whatever the code was. The constructor's listener on this
    // provider then calls refresh, which rebuilds the status buttons from the new acks.
    c->invalidate(taskDeadlineAcksProvider(taskId));
}

} // namespace

// Hands out a factory, so callers create detail views through the container instead of
// constructing TaskDetailPage themselves.
const state::Provider<TaskDetailViewBuilder> taskDetailViewProvider {
    [](state::Ref&) {
        return TaskDetailViewBuilder(
            [](state::ProviderContainer& c, const QString& id, bool embedded, TaskNavigation nav) -> QWidget* {
                return new TaskDetailPage(c, id, embedded, std::move(nav));
            });
    },
    state::ProviderOptions {.name = "taskDetailViewProvider"}};

TaskDetailPage::TaskDetailPage(
    state::ProviderContainer& container, const QString& taskId, bool embedded, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , embedded_(embedded)
    , nav_(std::move(nav))
{
    setObjectName(QStringLiteral("TaskDetailPage"));
    setAutoFillBackground(true);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // Only a standalone page gets the back bar and title. An embedded page sits inside its host
    // and has none.
    if (!embedded_) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("taskDetailAppBar"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 6, 16, 6);
        auto* back = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), bar);
        back->setObjectName(QStringLiteral("taskDetailBack"));
        // The back button does nothing when no pop callback was supplied.
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (nav_.pop)
                nav_.pop();
        });
        row->addWidget(back);
        auto* title = new QLabel(QStringLiteral("Chi tiết nhiệm vụ"), bar);
        QFont f = AppTheme::of(this).text.titleMedium.font();
        f.setBold(true);
        title->setFont(f);
        row->addWidget(title, 1);
        root_->addWidget(bar);
        root_->addWidget(new Divider(this));
    }
    // Publishes this id as the open task. The destructor clears it only if it still holds this id,
    // so it does not wipe an id set by a newer page.
    container_.notifier(openTaskDetailIdProvider)->setState(taskId_);
    QPointer<TaskDetailPage> self(this);
    // Marking read is deferred to the next event-loop pass. The QPointer skips the call if the
    // page was deleted before then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->markRead();
    });
    // Only a rise in the loaded comment count marks the task read again. count treats a missing or
    // valueless state as 0, so going from loading (0) to 5 comments marks read, while a drop from
    // 5 to 4 does not.
    state::listen(this, container_, taskCommentsProvider(taskId_),
        [self](const std::optional<state::AsyncValue<QList<TaskComment>>>& before,
            const state::AsyncValue<QList<TaskComment>>& after) {
            const auto count = [](const state::AsyncValue<QList<TaskComment>>* v) {
                return v && v->hasValue() ? v->value().size() : 0;
            };
            if (self && count(after.hasValue() ? &after : nullptr) > count(before ? &*before : nullptr))
                self->markRead();
        });
    // Each change of the task entry is rendered through showTask. A null entry shows the not-found
    // state.
    state::watch(
        this, container_, taskByIdProvider(taskId_), [this](const TaskList::Entry& task) { showTask(task.get()); });
    // Checklist changes affect the subtask hint and the status buttons, so refresh re-reads the
    // task and redraws the header.
    state::listen(this, container_, taskChecklistProvider(taskId_), [this](const auto&, const auto&) { refresh(); });
    // Subtask, attachment and activity changes from other devices reload their lists while shown.
    state::watch(this, container_, taskDetailRealtimeProvider(taskId_), [](bool) {});
    // Deadline acknowledgements decide which status buttons appear (reported or not), so their
    // changes also redraw through refresh.
    state::listen(this, container_, taskDeadlineAcksProvider(taskId_), [this](const auto&, const auto&) { refresh(); });
    auto* watcher = new LayoutModeWatcher(this);
    connect(watcher, &LayoutModeWatcher::wideChanged, this, [this](bool wide) {
        // Ignores notifications that do not flip the mode, and any notification while no body
        // exists, such as when the not-found state is shown.
        if (wide == wide_ || !body_)
            return;
        // The sections change frame: the body is built again for the new layout. The old one
        // goes out of sight at once, so nothing is started from it while it waits for deletion.
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
        // Clearing these pointers stops the public accessors from returning widgets that are about
        // to be deleted.
        comments_ = nullptr;
        composer_ = nullptr;
        // Because body_ is now null, showTask calls buildBody, which reads the new wide_.
        refresh();
    });
}

TaskDetailPage::~TaskDetailPage()
{
    // Clears the open id only when it still names this task.
    const auto open = container_.read(openTaskDetailIdProvider);
    if (open && *open == taskId_)
        container_.notifier(openTaskDetailIdProvider)->setState(std::nullopt);
}

void TaskDetailPage::markRead()
{
    container_.notifier(tasksProvider)->markRead(taskId_);
    // The exists check avoids creating the system-notification provider just to mark something
    // read in it.
    if (container_.exists(systemNotifsProvider))
        container_.notifier(systemNotifsProvider)->markReadForTask(taskId_);
}

void TaskDetailPage::refresh()
{
    // Re-reads the task from the container, so callers that only know something related changed
    // get the current entry.
    const auto task = container_.read(taskByIdProvider(taskId_));
    showTask(task.get());
}

void TaskDetailPage::showTask(const Task* task)
{
    // Task gone: the body and its child pointers are dropped, and a single empty state is added.
    // The missing_ check keeps repeated calls from stacking empty states.
    if (!task) {
        if (body_) {
            body_->deleteLater();
            body_ = nullptr;
            comments_ = nullptr;
            composer_ = nullptr;
        }
        if (!missing_) {
            missing_
                = new EmptyState(QStringLiteral("magnifying-glass-minus"), QStringLiteral("Không tìm thấy nhiệm vụ"));
            missing_->setObjectName(QStringLiteral("taskMissing"));
            root_->addWidget(missing_, 1);
        }
        return;
    }
    // The task is back, so the empty state is removed before the body is shown again.
    if (missing_) {
        missing_->deleteLater();
        missing_ = nullptr;
    }
    // The body is built only once per layout mode. Later calls only refresh its content.
    if (!body_)
        buildBody();
    refreshHeader(*task);
    refreshMain(*task);
}

void TaskDetailPage::buildBody()
{
    // wide_ captured here sets the margins, whether sections collapse, and where comments go. The
    // layout watcher compares against it to decide when to rebuild.
    wide_ = isWideLayout(this);
    const AppTheme& t = AppTheme::of(this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("taskDetailBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(body_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 6, 12, 6);
    tabs_ = new QTabBar(header);
    tabs_->setObjectName(QStringLiteral("taskDetailTabs"));
    tabs_->addTab(QStringLiteral("Chi tiết"));
    tabs_->addTab(QStringLiteral("Nhật ký"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    headerRow->addWidget(tabs_, 1, Qt::AlignLeft | Qt::AlignVCenter);
    statusRow_ = new QWidget(header);
    statusRow_->setObjectName(QStringLiteral("taskStatusButtons"));
    auto* statusBox = new QHBoxLayout(statusRow_);
    statusBox->setContentsMargins(0, 0, 0, 0);
    statusBox->setSpacing(8);
    headerRow->addWidget(statusRow_);
    column->addWidget(header);
    column->addWidget(new Divider(body_));

    pages_ = new QStackedWidget(body_);
    // "Chi tiết": the scrolling column and the composer under it.
    auto* detailTab = new QWidget(pages_);
    auto* detailBox = new QVBoxLayout(detailTab);
    detailBox->setContentsMargins(0, 0, 0, 0);
    detailBox->setSpacing(0);
    auto* scroll = new QScrollArea(detailTab);
    scroll->setObjectName(QStringLiteral("taskDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    column_ = new QVBoxLayout(content);
    // Side margins are 24 px in wide mode and 16 px in narrow mode.
    column_->setContentsMargins(wide_ ? 24 : 16, 16, wide_ ? 24 : 16, 24);
    column_->setSpacing(14);
    title_ = new QLabel(content);
    title_->setObjectName(QStringLiteral("taskDetailTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont tf = t.text.headlineSmall.font();
    tf.setWeight(QFont::ExtraBold);
    title_->setFont(tf);
    column_->addWidget(title_);
    // properties_ and description_ start as empty placeholders. refreshMain swaps them with
    // column_->replaceWidget, so their place in the column is fixed here.
    properties_ = new QWidget(content);
    column_->addWidget(properties_);
    deadline_ = new TaskDeadlineArea(container_, taskId_, content);
    column_->addWidget(deadline_);
    hint_ = new QLabel(content);
    hint_->setObjectName(QStringLiteral("taskSubtaskHint"));
    hint_->setWordWrap(true);
    hint_->setTextFormat(Qt::PlainText);
    column_->addWidget(hint_);
    description_ = new QWidget(content);
    column_->addWidget(description_);

    // Sections are collapsible only in narrow mode, and TaskSection starts a collapsible section
    // folded. Subtasks and attachments therefore open collapsed on a narrow screen.
    auto* subtasks
        = new TaskSection(QStringLiteral("list-checks"), QStringLiteral("Công việc cần làm"), !wide_, content);
    subtasks->setObjectName(QStringLiteral("subtaskSection"));
    auto* checklist = new TaskChecklistBody(container_, taskId_, subtasks, subtasks);
    subtasks->setBody(checklist);
    auto* addSubtask = textButton(QStringLiteral("Thêm task con"), subtasks);
    addSubtask->setObjectName(QStringLiteral("addSubtask"));
    addSubtask->setIcon(AppIcons::icon(QStringLiteral("plus"), AppColors::brandColor));
    connect(addSubtask, &QPushButton::clicked, checklist, &TaskChecklistBody::addSubtask);
    subtasks->setTrailing(addSubtask);
    column_->addWidget(subtasks);
    column_->addSpacing(10);

    auto* files = new TaskSection(QStringLiteral("paperclip"), QStringLiteral("Tài liệu đính kèm"), !wide_, content);
    files->setObjectName(QStringLiteral("attachmentSection"));
    auto* attachments = new TaskAttachmentsBody(container_, taskId_, files, files);
    files->setBody(new TaskDropZone(container_, taskId_, TaskDropZone::Kind::Attachment, attachments, files));
    files->setTrailing(attachments->addMenuButton());
    column_->addWidget(files);

    // The same targets object is handed to both the comment list and the composer, linking the
    // two.
    auto* targets = new TaskCommentTargets(body_);
    TaskDropZone* commentsZone = nullptr;
    // Wide mode puts comments in a card with a count badge and its own drop zone. Narrow mode adds
    // a divider and the bare list, so commentsZone stays null and the connect loop below skips it.
    if (wide_) {
        auto* card = new TaskSection(QStringLiteral("chats-circle"), QStringLiteral("Bình luận"), false, content);
        card->setObjectName(QStringLiteral("commentsCard"));
        comments_ = new TaskCommentList(container_, taskId_, false, targets, card);
        connect(comments_, &TaskCommentList::countChanged, card, &TaskSection::setCount);
        card->setCount(comments_->loadedCount()); // the list may have been filled as it was made
        card->setBody(comments_);
        commentsZone = new TaskDropZone(container_, taskId_, TaskDropZone::Kind::Comment, card, content);
        column_->addWidget(commentsZone);
    } else {
        column_->addWidget(new Divider(content));
        comments_ = new TaskCommentList(container_, taskId_, true, targets, content);
        column_->addWidget(comments_);
    }
    comments_->setScrollArea(scroll);
    column_->addStretch(1);
    scroll->setWidget(content);
    detailBox->addWidget(scroll, 1);
    // The composer sits below the scroll area rather than inside it, so it stays in view while the
    // column scrolls.
    composer_ = new TaskCommentBox(container_, taskId_, targets, detailTab);
    auto* composerZone = new TaskDropZone(container_, taskId_, TaskDropZone::Kind::Comment, composer_, detailTab);
    detailBox->addWidget(composerZone);
    // Files dropped on the comments or the composer go to the comment being written.
    for (TaskDropZone* zone : {commentsZone, composerZone})
        if (zone)
            connect(zone, &TaskDropZone::filesDropped, composer_, &TaskCommentBox::addDroppedFiles);
    pages_->addWidget(detailTab);

    // "Nhật ký".
    activity_ = new TaskActivityLogView(container_, taskId_, pages_);
    pages_->addWidget(activity_);
    // Tab index maps directly to page index because tabs and pages were added in the same order.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    column->addWidget(pages_, 1);
    root_->addWidget(body_, 1);
    // A freshly built body holds an empty description placeholder, so the description must be
    // rebuilt even if its text has not changed.
    descriptionBuilt_ = false;
}

QStringList TaskDetailPage::statusButtonLabels() const
{
    QStringList labels;
    if (!statusRow_)
        return labels;
    // Matches the object name that statusActionLabelButton gives each button. The list is empty
    // before a body exists.
    for (QPushButton* b : statusRow_->findChildren<QPushButton*>(QStringLiteral("statusButton")))
        labels.append(b->text());
    return labels;
}

void TaskDetailPage::refreshHeader(const Task& task)
{
    const std::optional<QString> user = container_.read(currentUserIdProvider);
    const auto subtasks = container_.read(taskChecklistProvider(taskId_));
    // A checklist that is still loading or failed counts as no subtasks.
    const QList<TaskChecklistItem> items = subtasks.hasValue() ? subtasks.value() : QList<TaskChecklistItem>();
    const auto acks = container_.read(taskDeadlineAcksProvider(taskId_));
    // Collects the users who reported the task done against the current due date. Acks that are
    // not loaded count as none.
    const QSet<QString> reported
        = reportedDoneAckUserIds(acks.hasValue() ? acks.value() : QList<DeadlineAck>(), task.dueDate);
    StatusButtonInput in;
    in.rights = taskRightsOf(task, user);
    in.hasSubtasks = !items.isEmpty();
    in.allSubtasksDone = allSubtasksDone(items);
    in.done = task.status == TaskStatus::Done;
    in.someoneReported = !reported.isEmpty();
    in.iReported = user && reported.contains(*user);

    auto* box = static_cast<QHBoxLayout*>(statusRow_->layout());
    // The row is emptied and rebuilt on every refresh. Widgets go through deleteLater so that a
    // button whose own click led here is not destroyed inside its signal.
    while (QLayoutItem* it = box->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
    for (TaskStatusButton b : taskStatusButtons(in)) {
        // The "reported" button is shown disabled, as status only. Its click case does nothing.
        const bool enabled = b != TaskStatusButton::Reported;
        auto* button = static_cast<QPushButton*>(
            statusActionLabelButton(statusButtonLabel(b), statusButtonFilled(b), enabled, statusRow_));
        connect(button, &QPushButton::clicked, this, [this, b] {
            switch (b) {
            case TaskStatusButton::ConfirmDone:
            case TaskStatusButton::Complete:
                changeStatus(QStringLiteral("done"));
                break;
            case TaskStatusButton::ReportDone:
                reportDone();
                break;
            case TaskStatusButton::Reopen:
                changeStatus(QStringLiteral("in_progress"));
                break;
            case TaskStatusButton::Reported:
                break;
            }
        });
        box->addWidget(button);
    }
    // Only owners get the options menu. Edit is hidden once the task is done, while delete is
    // always offered.
    if (in.rights.owner) {
        auto* menuButton = new QToolButton(statusRow_);
        menuButton->setObjectName(QStringLiteral("taskMenu"));
        menuButton->setToolTip(QStringLiteral("Tuỳ chọn"));
        menuButton->setIcon(AppIcons::icon(QStringLiteral("dots-three-vertical"), AppTheme::of(this).mutedText));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        // The three dots say there is a menu; the style's arrow beside them only crowds them.
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        auto* menu = new QMenu(menuButton);
        if (task.status != TaskStatus::Done) {
            QAction* edit
                = menu->addAction(AppIcons::icon(QStringLiteral("pencil-simple"), AppTheme::of(this).strongText),
                    QStringLiteral("Sửa nhiệm vụ"));
            connect(edit, &QAction::triggered, this, [this] {
                if (nav_.push)
                    nav_.push(QStringLiteral("/tasks/") + taskId_ + QStringLiteral("/edit"));
            });
        }
        QAction* del = menu->addAction(
            AppIcons::icon(QStringLiteral("trash"), QColor::fromRgb(0xDC2626)), QStringLiteral("Xoá nhiệm vụ"));
        connect(del, &QAction::triggered, this, &TaskDetailPage::confirmDelete);
        menuButton->setMenu(menu);
        box->addWidget(menuButton);
    }

    title_->setText(task.title);
    QFont tf = title_->font();
    tf.setStrikeOut(in.done);
    title_->setFont(tf);

    const AppTheme& t = AppTheme::of(this);
    // The emphasised hint appears only when there are subtasks, all of them are done, and the task
    // is still open. Owners and others get different text.
    const bool allDoneAndOpen = in.hasSubtasks && in.allSubtasksDone && !in.done;
    hint_->setVisible(in.hasSubtasks);
    QFont hf = t.text.bodySmall.font();
    hf.setItalic(true);
    hf.setWeight(allDoneAndOpen ? QFont::DemiBold : QFont::Normal);
    hint_->setFont(hf);
    if (!allDoneAndOpen) {
        hint_->setText(QStringLiteral("Khi mọi việc con xong, người giao việc cần xác nhận để đóng nhiệm vụ."));
        hint_->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    } else {
        hint_->setText(in.rights.owner
                ? QStringLiteral("Tất cả việc con đã xong — bấm \"Xác nhận hoàn thành\" để đóng nhiệm vụ.")
                : QStringLiteral("Tất cả việc con đã xong — đang chờ người giao việc xác nhận hoàn thành."));
        hint_->setStyleSheet(QStringLiteral("color: %1;").arg(t.scheme.primary.name()));
    }
}

void TaskDetailPage::refreshMain(const Task& task)
{
    // The properties grid is rebuilt on every call and swapped into the placeholder's slot.
    QWidget* grid = buildPropertiesGrid(container_, task, properties_->parentWidget());
    column_->replaceWidget(properties_, grid);
    properties_->deleteLater();
    properties_ = grid;

    const QString desc = task.description.value_or(QString());
    // The description card is rebuilt only when the text changes. An update that changes only the
    // status keeps the existing card and its images.
    if (descriptionBuilt_ && desc == descriptionShown_)
        return;
    descriptionBuilt_ = true;
    descriptionShown_ = desc;
    // Splits the description into text and images. Each part gets its own widget only when it is
    // non-empty.
    const TaskDescriptionParts parts = parseTaskDescription(task.description);
    auto* card = new QWidget(description_->parentWidget());
    card->setObjectName(QStringLiteral("taskDescription"));
    if (!parts.isEmpty()) {
        const AppTheme& t = AppTheme::of(this);
        card->setStyleSheet(
            QStringLiteral("#taskDescription { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg((t.isDark() ? t.scheme.surfaceContainer : t.scheme.surfaceContainerLowest).name(), t.line.name()));
        auto* box = new QVBoxLayout(card);
        box->setContentsMargins(14, 12, 10, 12);
        if (!parts.text.isEmpty()) {
            auto* row = new QHBoxLayout;
            auto* text = new QLabel(parts.text, card);
            text->setObjectName(QStringLiteral("taskDescriptionText"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setFont(t.text.bodyMedium.font());
            row->addWidget(text, 1);
            row->addWidget(new CopyDescriptionButton(parts.text, card), 0, Qt::AlignTop);
            box->addLayout(row);
        }
        if (!parts.images.isEmpty())
            box->addWidget(new DescriptionImages(task, parts.images, card));
    } else {
        // An empty description still gets a hidden card, so description_ always points at a widget
        // that the next replaceWidget can swap.
        card->hide();
    }
    column_->replaceWidget(description_, card);
    description_->deleteLater();
    description_ = card;
}

void TaskDetailPage::changeStatus(const QString& status)
{
    auto actions = container_.read(taskActionsProvider);
    // Runs without awaiting. Errors reach the user through runReported's toast, and the new status
    // arrives through the task watch.
    runReported(this, actions->changeStatus(taskId_, status), QStringLiteral("Không cập nhật được nhiệm vụ: "));
}

void TaskDetailPage::reportDone()
{
    reportDoneFlow(this, &container_, taskId_);
}

void TaskDetailPage::confirmDelete()
{
    confirmDeleteFlow(this, &container_, taskId_, nav_.pop);
}

} // namespace tl
