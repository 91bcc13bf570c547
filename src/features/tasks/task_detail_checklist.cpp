/*
 * Builds the subtask (checklist) section of a task's detail view. TaskChecklistBody watches the
 * task's checklist provider and rebuilds its whole column on each change: a loading bar, an error
 * label, an empty state, or a progress bar followed by one ChecklistRow per item and a fold
 * toggle. Each ChecklistRow draws one item as a card with an assignee/due chip, a status chip and
 * the action buttons that subtaskRowActions allows for the current user. Clicks go to
 * taskActionsProvider through runReported. Adding, editing and deleting first await a dialog, then
 * check through a QPointer that the widget still exists before acting.
 */
#include "src/features/tasks/task_detail_checklist.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/flow_layout.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/widgets/subtask_editor_sheet.h"

namespace tl {

namespace {

// Colour of the in-progress status chip; a done item's chip uses the brand colour instead.
const QColor kBlue = QColor::fromRgb(0x2563EB);

// People offered as assignees in the subtask editor: every loaded profile that is neither a bot
// nor disabled. While profiles are loading or have failed, hasValue is false and the editor gets
// an empty list.
QList<Profile> subtaskCandidates(state::ProviderContainer& c)
{
    const auto all = c.read(allProfilesProvider);
    QList<Profile> out;
    if (!all.hasValue())
        return out;
    for (const Profile& p : all.value())
        if (p.role != ProfileRole::Bot && p.status != AccountStatus::Disabled)
            out.append(p);
    return out;
}

// Plain text format makes titles, descriptions and names appear literally and never be parsed as
// rich text.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The container is taken by pointer and the task id by value, so the coroutine frame keeps its own
// copies after the caller returns. The editor is awaited, and the widget may be destroyed
// meanwhile, so the QPointer is checked after the await.
QCoro::Task<> addSubtaskFlow(QPointer<QWidget> self, state::ProviderContainer* c, QString taskId)
{
    const QList<Profile> members = subtaskCandidates(*c);
    const std::optional<SubtaskDraft> draft = co_await showSubtaskEditor(self, members);
    // An empty optional from the editor means nothing was entered, and the flow ends without
    // calling any action.
    if (!draft || !self)
        co_return;
    // The draft carries a whole Profile, but only its id goes to the action; no assignee is passed
    // as nullopt.
    const std::optional<QString> assignee
        = draft->assignee ? std::optional<QString>(draft->assignee->id) : std::nullopt;
    auto actions = c->read(taskActionsProvider);
    // Awaited, so the flow finishes only after the action and its reported outcome; the string is
    // the prefix runReported gets for a failure.
    co_await runReported(self,
        actions->addChecklistItem(taskId, draft->title, draft->description, assignee, draft->due),
        QStringLiteral("Không tạo được task con: "));
}

QCoro::Task<> editSubtaskFlow(
    QPointer<QWidget> self, state::ProviderContainer* c, QString taskId, TaskChecklistItem item)
{
    // The editor is prefilled from the item. The assignee is rebuilt as a Profile only when it has
    // an id, so an assignee without an id opens the editor with nobody selected.
    SubtaskDraft initial;
    initial.title = item.title;
    initial.description = item.description;
    initial.due = item.dueDate;
    if (item.assignee && item.assignee->id) {
        Profile p;
        p.id = *item.assignee->id;
        p.displayName = item.assignee->displayName;
        p.avatarUrl = item.assignee->avatarUrl;
        initial.assignee = p;
    }
    const QList<Profile> members = subtaskCandidates(*c);
    const std::optional<SubtaskDraft> draft = co_await showSubtaskEditor(self, members, initial);
    if (!draft || !self)
        co_return;
    const std::optional<QString> assignee
        = draft->assignee ? std::optional<QString>(draft->assignee->id) : std::nullopt;
    auto actions = c->read(taskActionsProvider);
    co_await runReported(self,
        actions->updateChecklistItem(taskId, item.id, draft->title, draft->description, assignee, draft->due),
        QStringLiteral("Không sửa được task con: "));
}

// A destructive confirmation comes first. Nothing is deleted if it is declined or the widget is
// gone by the time it closes.
QCoro::Task<> deleteSubtaskFlow(
    QPointer<QWidget> self, state::ProviderContainer* c, QString taskId, TaskChecklistItem item)
{
    ConfirmOptions options;
    options.destructive = true;
    const bool ok = co_await showAppConfirm(self, QStringLiteral("Xoá task con"),
        QStringLiteral("Xoá \"") + item.title + QStringLiteral("\" khỏi nhiệm vụ? Không thể hoàn tác."),
        QStringLiteral("Xoá"), options);
    if (!ok || !self)
        co_return;
    auto actions = c->read(taskActionsProvider);
    co_await runReported(
        self, actions->deleteChecklistItem(taskId, item.id, item.title), QStringLiteral("Không xoá được task con: "));
}

} // namespace

// The row is built once from a copy of the item and never updates itself. The body replaces rows
// when data changes, and go, claim, edit and remove all act on this copied item_.
ChecklistRow::ChecklistRow(
    state::ProviderContainer& container, const QString& taskId, const TaskChecklistItem& item, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , item_(item)
{
    // The item id in the object name gives each row a distinct name.
    setObjectName(QStringLiteral("checklistRow:") + item.id);
    const AppTheme& t = AppTheme::of(this);
    // Two notions of done are used. The normalized status drives the status chip, while item.done
    // drives the struck-out, muted title, so the two can disagree for one item.
    const bool isDone = normalizeTaskStatus(item.status) == TaskStatus::Done;
    auto* box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(10);

    text_ = new QWidget(this);
    text_->setObjectName(QStringLiteral("subtaskText"));
    auto* textBox = new QVBoxLayout(text_);
    textBox->setContentsMargins(0, 0, 0, 0);
    textBox->setSpacing(2);
    auto* title = plain(item.title, text_);
    title->setObjectName(QStringLiteral("subtaskTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont tf = t.text.bodyMedium.font();
    tf.setBold(true);
    tf.setStrikeOut(item.done);
    title->setFont(tf);
    if (item.done)
        title->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
    textBox->addWidget(title);
    // A description is shown only when it is non-blank after trimming; one made of spaces adds no
    // label.
    if (item.description && !item.description->trimmed().isEmpty()) {
        auto* desc = plain(item.description->trimmed(), text_);
        desc->setWordWrap(true);
        desc->setTextInteractionFlags(Qt::TextSelectableByMouse);
        desc->setFont(t.text.bodySmall.font());
        desc->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
        textBox->addWidget(desc);
    }
    box->addWidget(text_, 1);

    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("subtaskActions"));
    // A wrapping row: on narrow widths the chips and buttons take further lines.
    auto* act = new FlowLayout(actions_, 6, 6);
    // Meta chip: assignee and due.
    auto* meta = new QWidget(actions_);
    auto* metaBox = new QHBoxLayout(meta);
    metaBox->setContentsMargins(8, 2, 8, 2);
    metaBox->setSpacing(5);
    meta->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(t.scheme.surfaceContainerHigh.name()));
    // An assignee gets an avatar and name. Without one, a user icon and the unassigned label
    // appear, both under the same object name.
    if (item.assignee) {
        metaBox->addWidget(new UserAvatar(
            UserAvatar::Fields {item.assignee->avatarUrl.value_or(QString()), item.assignee->displayName, 9}, meta));
        auto* name = plain(item.assignee->displayName, meta);
        name->setObjectName(QStringLiteral("subtaskAssignee"));
        name->setFont(t.text.bodySmall.font());
        metaBox->addWidget(name);
    } else {
        auto* icon = new QLabel(meta);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("user"), 14, t.mutedText, devicePixelRatioF()));
        metaBox->addWidget(icon);
        auto* none = plain(QStringLiteral("Chưa giao"), meta);
        none->setObjectName(QStringLiteral("subtaskAssignee"));
        none->setFont(t.text.bodySmall.font());
        metaBox->addWidget(none);
    }
    if (item.dueDate) {
        // An overdue date paints both the clock icon and the date text in the danger colour.
        const QColor c = item.isOverdue() ? AppColors::dangerColor : t.mutedText;
        auto* clock = new QLabel(meta);
        clock->setPixmap(AppIcons::pixmap(QStringLiteral("clock"), 14, c, devicePixelRatioF()));
        metaBox->addWidget(clock);
        // The stored due time is converted to local time before formatting.
        auto* due = plain(Formatters::dateTime(item.dueDate->toLocalTime()), meta);
        due->setObjectName(QStringLiteral("subtaskDue"));
        due->setFont(t.text.bodySmall.font());
        due->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
        metaBox->addWidget(due);
    }
    act->addWidget(meta);
    // Status chip.
    const QColor sc = isDone ? AppColors::brandColor : kBlue;
    auto* chip = plain(isDone ? QStringLiteral("✓ Đã xong") : QStringLiteral("● Đang làm"), actions_);
    chip->setObjectName(QStringLiteral("subtaskStatus"));
    // The chip background is the same hue at 12% alpha. name(HexArgb) keeps the alpha in the
    // stylesheet; plain name() would drop it and give a solid background.
    QColor tint = sc;
    tint.setAlphaF(0.12);
    chip->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 8px; font-weight: 700;")
            .arg(sc.name(), tint.name(QColor::HexArgb)));
    act->addWidget(chip);

    // Rights are computed only here, from the task and the current user. The body re-renders rows
    // when the task provider changes, which recomputes them.
    const auto task = container_.read(taskByIdProvider(taskId_));
    const SubtaskRowActions allowed = subtaskRowActions(task.get(), container_.read(currentUserIdProvider), item);
    if (allowed.claim) {
        auto* claimButton = outlinedButton(QStringLiteral("Nhận làm"), actions_);
        claimButton->setObjectName(QStringLiteral("subtaskClaim"));
        claimButton->setIcon(AppIcons::icon(QStringLiteral("hand"), AppColors::brandColor));
        connect(claimButton, &QPushButton::clicked, this, &ChecklistRow::claim);
        act->addWidget(claimButton);
    }
    // Each allowed status action becomes an icon button. Target "done" gets the check icon and any
    // other target gets the clockwise arrow; primary actions are tinted with the brand colour.
    for (const SubtaskStatusAction& a : allowed.status) {
        auto* b = new IconButton(
            a.target == QStringLiteral("done") ? QStringLiteral("check") : QStringLiteral("arrow-clockwise"), a.label,
            actions_);
        b->setObjectName(QStringLiteral("subtaskStatusAction"));
        b->setIconColor(a.primary ? AppColors::brandColor : t.mutedText);
        b->setIconStyle(AppIcons::Style::Solid);
        const QString target = a.target;
        // The target is copied into the lambda, so each button keeps its own string.
        connect(b, &QAbstractButton::clicked, this, [this, target] { go(target); });
        act->addWidget(b);
    }
    // Edit and delete are granted together by one flag.
    if (allowed.editDelete) {
        auto* e = new IconButton(QStringLiteral("note-pencil"), QStringLiteral("Sửa task con"), actions_);
        e->setObjectName(QStringLiteral("subtaskEdit"));
        connect(e, &QAbstractButton::clicked, this, &ChecklistRow::edit);
        act->addWidget(e);
        auto* d = new IconButton(QStringLiteral("trash"), QStringLiteral("Xoá task con"), actions_);
        d->setObjectName(QStringLiteral("subtaskDelete"));
        connect(d, &QAbstractButton::clicked, this, &ChecklistRow::remove);
        act->addWidget(d);
    }
    box->addWidget(actions_, 0, Qt::AlignTop);
}

// Switches between side-by-side and stacked at 640 px, touching the layout only when the threshold
// is crossed. For example, 700→600 stacks the row, and 600→500 changes nothing. When stacked, the
// actions align left instead of top.
void ChecklistRow::resizeEvent(QResizeEvent* event)
{
    const bool stack = width() < 640;
    if (stack != stacked_) {
        stacked_ = stack;
        static_cast<QBoxLayout*>(layout())->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        layout()->setAlignment(actions_, stack ? Qt::AlignLeft : Qt::AlignTop);
    }
    QWidget::resizeEvent(event);
}

// The card is painted by hand. The rect is inset by half a pixel so the 1 px pen falls on pixel
// centres, and hover darkens the fill by 4% (darker(104)).
void ChecklistRow::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = t.isDark() ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLowest;
    if (hovered_)
        fill = fill.darker(104);
    p.setPen(QPen(t.line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void ChecklistRow::enterEvent(QEnterEvent* event)
{
    // The flag only affects painting, so update() is needed to repaint with the hover fill.
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ChecklistRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

// The task returned by runReported is not awaited here; the row passes itself as the widget.
void ChecklistRow::go(const QString& target)
{
    auto actions = container_.read(taskActionsProvider);
    runReported(this, actions->changeChecklistStatus(taskId_, item_.id, target),
        QStringLiteral("Không đổi được trạng thái task con: "));
}

void ChecklistRow::claim()
{
    auto actions = container_.read(taskActionsProvider);
    runReported(this, actions->claimChecklistItem(taskId_, item_.id, item_.title),
        QStringLiteral("Không nhận được task con: "));
}

void ChecklistRow::edit()
{
    // The edit dialog is prefilled from item_ as it was when this row was built.
    editSubtaskFlow(this, &container_, taskId_, item_);
}

void ChecklistRow::remove()
{
    deleteSubtaskFlow(this, &container_, taskId_, item_);
}

TaskChecklistBody::TaskChecklistBody(
    state::ProviderContainer& container, const QString& taskId, TaskSection* section, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(taskId)
    , section_(section)
{
    setObjectName(QStringLiteral("taskChecklist"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A value renders rows. An error clears everything, makes the section count unknown and shows
    // an error label. Loading before the first value shows an indeterminate bar (range 0,0).
    // Loading after data has arrived leaves the current rows in place.
    state::watch(
        this, container_, taskChecklistProvider(taskId_), [this](const state::AsyncValue<QList<TaskChecklistItem>>& v) {
            if (v.hasValue()) {
                loaded_ = true;
                show(v.value());
            } else if (v.hasError()) {
                clear();
                section_->setCount(std::nullopt);
                auto* e = plain(QStringLiteral("Không tải được task con"), this);
                e->setObjectName(QStringLiteral("checklistError"));
                layout()->addWidget(e);
            } else if (!loaded_) {
                clear();
                auto* bar = new QProgressBar(this);
                bar->setRange(0, 0);
                bar->setMaximumHeight(3);
                bar->setTextVisible(false);
                layout()->addWidget(bar);
            }
        });
    // Rights follow the task and the user.
    state::listen(this, container_, taskByIdProvider(taskId_), [this](const auto&, const auto&) {
        if (loaded_)
            show(items_);
    });
}

// Empties the layout by taking item 0 until none remain. Widgets use deleteLater because show()
// can run inside the fold toggle's own click handler, and deleting that button immediately would
// destroy the signal's sender mid-emit.
void TaskChecklistBody::clear()
{
    while (QLayoutItem* it = layout()->takeAt(0)) {
        if (QWidget* w = it->widget())
            w->deleteLater();
        delete it;
    }
}

// Counts only ChecklistRow widgets, skipping the progress bar, toggle, empty state, loading bar
// and error label.
int TaskChecklistBody::shownRows() const
{
    int n = 0;
    for (int i = 0; i < layout()->count(); ++i)
        n += qobject_cast<ChecklistRow*>(layout()->itemAt(i)->widget()) ? 1 : 0;
    return n;
}

// Keeps the items so the fold toggle and task changes can re-render without new data. The section
// count is the total, not the number of visible rows.
void TaskChecklistBody::show(const QList<TaskChecklistItem>& items)
{
    items_ = items;
    clear();
    section_->setCount(int(items.size()));
    auto* column = static_cast<QVBoxLayout*>(layout());
    const AppTheme& t = AppTheme::of(this);
    // With no items, only the empty state with its add button is shown: no progress bar and no
    // toggle.
    if (items.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("checklistEmpty"));
        auto* box = new QVBoxLayout(empty);
        box->setAlignment(Qt::AlignHCenter);
        auto* icon = new QLabel(empty);
        icon->setPixmap(
            AppIcons::pixmap(QStringLiteral("list-checks"), 28, AppColors::brandColor, devicePixelRatioF()));
        box->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = plain(QStringLiteral("Chưa có công việc con"), empty);
        QFont f = t.text.bodyMedium.font();
        f.setBold(true);
        title->setFont(f);
        box->addWidget(title, 0, Qt::AlignHCenter);
        auto* hint = plain(
            QStringLiteral("Chia nhỏ nhiệm vụ giúp bạn dễ theo dõi, quản lý và hoàn thành tiến độ nhanh hơn."), empty);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(t.mutedText.name()));
        box->addWidget(hint);
        auto* add = outlinedButton(QStringLiteral("Thêm task con"), empty);
        add->setIcon(AppIcons::icon(QStringLiteral("plus"), AppColors::brandColor));
        connect(add, &QPushButton::clicked, this, &TaskChecklistBody::addSubtask);
        box->addWidget(add, 0, Qt::AlignHCenter);
        column->addWidget(empty);
        return;
    }
    // Progress counts item.done. For example, 5 items with 2 done give a bar with range 0..5 and
    // value 2.
    int done = 0;
    for (const TaskChecklistItem& i : items)
        done += i.done ? 1 : 0;
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("checklistProgress"));
    bar->setRange(0, int(items.size()));
    bar->setValue(done);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                      " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(t.scheme.surfaceContainerHighest.name(), AppColors::brandColor.name()));
    column->addWidget(bar);
    const QList<TaskChecklistItem> ordered = orderedSubtasks(items);
    // When folded, at most kSubtasksFolded rows of the ordered list appear. If that limit were 5
    // and there were 8 items, 5 rows would show and the toggle would offer 3 more.
    const int shown = expanded_ ? int(ordered.size()) : std::min(int(ordered.size()), kSubtasksFolded);
    for (int i = 0; i < shown; ++i)
        column->addWidget(new ChecklistRow(container_, taskId_, ordered.at(i), this));
    // The toggle appears only above the limit. expanded_ survives rebuilds, so data updates keep
    // the chosen fold state.
    if (ordered.size() > kSubtasksFolded) {
        const int more = int(ordered.size()) - kSubtasksFolded;
        auto* toggle = textButton(
            expanded_ ? QStringLiteral("Thu gọn") : QStringLiteral("Xem tất cả (%1 mục nữa)").arg(more), this);
        toggle->setObjectName(QStringLiteral("checklistToggle"));
        toggle->setIcon(AppIcons::icon(
            expanded_ ? QStringLiteral("caret-up") : QStringLiteral("caret-down"), AppColors::brandColor));
        connect(toggle, &QPushButton::clicked, this, [this] {
            expanded_ = !expanded_;
            show(items_);
        });
        column->addWidget(toggle, 0, Qt::AlignLeft);
    }
}

// Reached from the empty state's add button; the flow runs on its own after this returns.
void TaskChecklistBody::addSubtask()
{
    addSubtaskFlow(this, &container_, taskId_);
}

} // namespace tl
