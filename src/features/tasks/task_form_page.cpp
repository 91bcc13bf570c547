/*
 * Builds the page that creates a task or, when given a task id, edits it: title, description with
 * images, assignees, owners, deadline, priority and, on create only, a list of subtask drafts. In
 * edit mode the constructor watches the stored task and seeds the fields from it only once; the
 * profiles provider fills the people pickers' candidates. In wide layout the page hides its own
 * header and publishes its save action through taskFormHeaderProvider, which the destructor clears
 * later. save() checks the inputs, uploads description images, inserts or updates the task, writes
 * subtasks or an edit log entry, messages newly assigned people, refreshes the task list and then
 * pops the page.
 */
#include "src/features/tasks/task_form_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/task_description.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_form_save.h"
#include "src/features/tasks/task_invite_message.h"
#include "src/features/tasks/task_tile_rules.h"
#include "src/features/tasks/widgets/focus_drop.h"
#include "src/features/tasks/widgets/subtask_editor_sheet.h"
#include "src/features/tasks/widgets/task_description_field.h"
#include "src/features/tasks/widgets/task_due_field.h"
#include "src/features/tasks/widgets/task_field_label.h"
#include "src/features/tasks/widgets/task_people_field.h"
#include "src/features/tasks/widgets/task_save_button.h"

namespace tl {

namespace {

// One segment of the priority control: the text kept in priority_ and on the button's "value"
// property, and the label the button shows.
struct PriorityOption {
    const char* value;
    const char16_t* label;
    TaskPriority priority;
};
// The array order is the left-to-right order of the segment buttons.
constexpr PriorityOption kPriorities[] = {{"low", u"Thấp", TaskPriority::Low},
    {"medium", u"Trung bình", TaskPriority::Medium}, {"high", u"Cao", TaskPriority::High}};

// Only id, display name and avatar are copied, and a missing id becomes an empty text. Every other
// Profile field keeps its default.
Profile profileOf(const MiniProfile& m)
{
    Profile p;
    p.id = m.id.value_or(QString());
    p.displayName = m.displayName;
    p.avatarUrl = m.avatarUrl;
    return p;
}

// The exception message read as UTF-8, appended to the error toasts in save().
QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// One subtask draft of the form: a tap edits it, the x removes it.
class DraftRow : public QWidget {
public:
    // Set by rebuildDrafts to open the editor for this draft's index.
    std::function<void()> onTap;
    DraftRow(const SubtaskDraft& d, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("subtaskDraftRow"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        auto* circle = new QLabel(this);
        circle->setPixmap(AppIcons::icon(QStringLiteral("circle"), AppTheme::of(this).mutedText).pixmap(18, 18));
        row->addWidget(circle, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* title = new QLabel(d.title, this);
        title->setObjectName(QStringLiteral("subtaskDraftTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        lines->addWidget(title);
        // Caps the title at two lines plus 2 px, so a long title is clipped instead of making the
        // row taller.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        // The second line, with avatar, name, clock and time, is built only when the draft has an
        // assignee or a due time.
        if (d.assignee || d.due) {
            auto* second = new QHBoxLayout;
            second->setSpacing(4);
            const QColor muted = AppTheme::of(this).mutedText;
            if (d.assignee) {
                second->addWidget(
                    new UserAvatar({d.assignee->avatarUrl.value_or(QString()), d.assignee->displayName, 9}, this));
                auto* name = new QLabel(chipName(d.assignee->displayName), this);
                name->setTextFormat(Qt::PlainText);
                second->addWidget(name);
                second->addSpacing(8);
            }
            if (d.due) {
                auto* clock = new QLabel(this);
                clock->setPixmap(AppIcons::icon(QStringLiteral("clock"), muted).pixmap(14, 14));
                second->addWidget(clock);
                // The due time is shown in local time as day/month and 24-hour time, for example
                // "5/3 14:07".
                auto* when = new QLabel(d.due->toLocalTime().toString(QStringLiteral("d/M HH:mm")), this);
                when->setObjectName(QStringLiteral("subtaskDraftDue"));
                second->addWidget(when);
            }
            second->addStretch(1);
            lines->addLayout(second);
        }
        row->addLayout(lines, 1);
        // Public so rebuildDrafts can connect its click to removal. The row does not act on it
        // itself.
        remove = new IconButton(QStringLiteral("x"), QStringLiteral("Xoá"), this);
        remove->setObjectName(QStringLiteral("subtaskDraftRemove"));
        remove->setIconSize(14);
        row->addWidget(remove, 0, Qt::AlignTop);
    }
    IconButton* remove = nullptr;

protected:
    // Fires on any mouse release over the row. It does not check which button was pressed or where
    // the release happened.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (onTap)
            onTap();
    }
};

} // namespace

// The page edits when taskId holds a value and creates otherwise. isEditing() decides the heading,
// the drafts section, the owner preset and the task watch below.
TaskFormPage::TaskFormPage(
    state::ProviderContainer& container, std::optional<QString> taskId, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , taskId_(std::move(taskId))
    , nav_(std::move(nav))
{
    setObjectName(QStringLiteral("TaskFormPage"));
    setAutoFillBackground(true);
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("taskFormHeader"));
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(8, 8, 12, 8);
    auto* back = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), header_);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (nav_.pop)
            nav_.pop();
    });
    headerRow->addWidget(back);
    auto* heading = new QLabel(isEditing() ? QStringLiteral("Sửa nhiệm vụ") : QStringLiteral("Nhiệm vụ mới"), header_);
    heading->setFont(t.components.appBarTitle.font());
    headerRow->addWidget(heading, 1);
    headerSave_ = new TaskSaveButton(header_);
    headerRow->addWidget(headerSave_);
    column->addWidget(header_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("taskFormBody"));
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(24, 16, 24, 32);
    form->setSpacing(14);

    title_ = new QLineEdit(body);
    title_->setObjectName(QStringLiteral("taskTitle"));
    title_->setPlaceholderText(QStringLiteral("Nhập tiêu đề nhiệm vụ..."));
    title_->setFrame(false);
    title_->setFont(t.text.headlineSmall.font());
    title_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    form->addWidget(title_);
    description_ = new TaskDescriptionField(body);
    form->addWidget(description_);
    form->addWidget(new Divider(body));
    new FocusDrop(this, {title_, description_->input()});

    assignees_ = new TaskPeopleField(TaskPeopleField::Kind::Assignees, body);
    owners_ = new TaskPeopleField(TaskPeopleField::Kind::Owners, body);
    auto* deadline = new QWidget(body);
    auto* deadlineColumn = new QVBoxLayout(deadline);
    deadlineColumn->setContentsMargins(0, 0, 0, 0);
    deadlineColumn->addWidget(taskFieldLabel(QStringLiteral("clock"), QStringLiteral("Hạn chót"), deadline));
    due_ = new TaskDueField(false, {}, deadline);
    deadlineColumn->addWidget(due_);

    auto* priority = new QWidget(body);
    priority->setObjectName(QStringLiteral("priorityField"));
    auto* priorityColumn = new QVBoxLayout(priority);
    priorityColumn->setContentsMargins(0, 0, 0, 0);
    priorityColumn->addWidget(taskFieldLabel(QStringLiteral("flag"), QStringLiteral("Độ ưu tiên"), priority));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(4);
    for (const PriorityOption& o : kPriorities) {
        auto* b = new QPushButton(QString::fromUtf16(o.label), priority);
        b->setObjectName(QStringLiteral("priority_") + QLatin1String(o.value));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        // setPriority reads this property back to choose the checked button and its color.
        b->setProperty("value", QLatin1String(o.value));
        connect(b, &QPushButton::clicked, this, [this, v = QString::fromLatin1(o.value)] { setPriority(v); });
        segments->addWidget(b, 1);
        priorityButtons_.append(b);
    }
    priorityColumn->addLayout(segments);
    auto* hint = new QLabel(QStringLiteral("Giúp đội ngũ biết mức độ quan trọng của công việc này."), priority);
    hint->setWordWrap(true);
    priorityColumn->addWidget(hint);

    auto* left = new QVBoxLayout;
    left->setSpacing(14);
    left->addWidget(assignees_);
    left->addWidget(owners_);
    left->addWidget(deadline);
    auto* right = new QVBoxLayout;
    right->addWidget(priority);
    right->addStretch(1);
    // layoutProperties switches this direction: left and right columns side by side when wide,
    // stacked when narrow.
    properties_ = new QBoxLayout(QBoxLayout::LeftToRight);
    properties_->setSpacing(24);
    properties_->addLayout(left, 1);
    properties_->addLayout(right, 1);
    form->addLayout(properties_);

    // The drafts section exists only when creating. draftsColumn_ stays null when editing, so
    // rebuildDrafts returns at once.
    if (!isEditing()) {
        form->addWidget(new Divider(body));
        draftsBox_ = new QWidget(body);
        draftsColumn_ = new QVBoxLayout(draftsBox_);
        draftsColumn_->setContentsMargins(0, 0, 0, 0);
        form->addWidget(draftsBox_);
        rebuildDrafts();
    }
    form->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Paints the priority buttons for the initial value of priority_. Until then no button is
    // checked.
    setPriority(priority_);

    // Creating: the signed-in user is the first owner when known.
    if (!isEditing()) {
        // Only on create, and only when a profile is loaded. In edit mode seed() sets the owners
        // from the stored task.
        if (const std::optional<Profile> me = container_.read(currentProfileProvider)) {
            Profile owner = profileOf(MiniProfile {me->id, me->displayName, me->avatarUrl, std::nullopt});
            owners_->setPeople({owner});
        }
    }
    // Runs on every change of the profiles provider. While it is loading or in error, profiles_
    // stays empty. Bots are always dropped before taskCandidates filters the list.
    state::watch(this, container_, allProfilesProvider, [this](const state::AsyncValue<QList<Profile>>& v) {
        profiles_.clear();
        if (v.hasValue() && !v.hasError()) {
            for (const Profile& p : v.value()) {
                if (!p.isBot())
                    profiles_.append(p);
            }
        }
        const QList<Profile> candidates = taskCandidates(profiles_);
        assignees_->setCandidates(candidates);
        owners_->setCandidates(candidates);
    });
    if (isEditing()) {
        // The seeded_ check means only the first arrival of the task fills the form, so later
        // updates to the stored task do not overwrite what the user typed.
        state::watch(this, container_, taskByIdProvider(*taskId_), [this](const TaskList::Entry& task) {
            if (task && !seeded_)
                seed(*task);
        });
    }

    watcher_ = new LayoutModeWatcher(this);
    // In wide mode the page's own header is hidden and the save action is published to the shared
    // header after the current event is handled.
    const auto applyLayout = [this](bool wide) {
        header_->setVisible(!wide);
        layoutProperties(wide);
        if (wide)
            QTimer::singleShot(0, this, [this] { publishHeader(); });
    };
    connect(watcher_, &LayoutModeWatcher::wideChanged, this, applyLayout);
    applyLayout(watcher_->isWide());
    // Installs the save callback on headerSave_. It has to come after watcher_ exists, because
    // setSaving reads watcher_ to decide whether to publish.
    setSaving(false);
}

TaskFormPage::~TaskFormPage()
{
    // Cleared after this frame, and only while this form still owns the top bar's action, so a
    // newer form's action survives.
    QPointer<state::ProviderContainer> container(&container_);
    // Kept only as an address to compare against the published form. It is never dereferenced
    // after this object is gone.
    const QWidget* self = this;
    QTimer::singleShot(0, container, [container, self] {
        if (!container)
            return;
        const auto header = container->read(taskFormHeaderProvider);
        // A null form pointer means the form that published the action has already been destroyed.
        // The action is also cleared then, as well as when it is this form's own.
        if (header && (header->form.isNull() || header->form.data() == self))
            container->notifier(taskFormHeaderProvider)->setState(std::nullopt);
    });
}

// The priority stylesheets embed theme colors, so a palette change repaints them through
// setPriority.
void TaskFormPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setPriority(priority_);
}

// Called with the layout watcher's current width mode.
void TaskFormPage::layoutProperties(bool wide)
{
    properties_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Does nothing in narrow mode, where headerSave_ carries the action instead.
void TaskFormPage::publishHeader()
{
    if (!watcher_->isWide())
        return;
    const auto current = container_.read(taskFormHeaderProvider);
    // Skips a redundant setState when the provider already holds this form with the same saving
    // flag.
    if (current && current->form == this && current->saving == saving_)
        return;
    QPointer<TaskFormPage> self(this);
    TaskFormHeaderState state;
    state.saving = saving_;
    // While saving, the published state has no onSave, so the top bar has nothing to trigger. The
    // QPointer check skips the call if the page is gone.
    if (!saving_)
        state.onSave = [self] {
            if (self)
                self->save();
        };
    state.form = this;
    container_.notifier(taskFormHeaderProvider)->setState(state);
}

// Both save entry points follow this flag: headerSave_ gets an empty callback while saving, and in
// wide mode the shared header is republished on the next event-loop turn.
void TaskFormPage::setSaving(bool saving)
{
    saving_ = saving;
    QPointer<TaskFormPage> self(this);
    headerSave_->setState(saving_, saving_ ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->save();
    }));
    if (watcher_ && watcher_->isWide())
        QTimer::singleShot(0, this, [this] { publishHeader(); });
}

// A priority text that matches no button leaves every button unchecked and painted with muted
// colors.
void TaskFormPage::setPriority(const QString& priority)
{
    priority_ = priority;
    const AppTheme& t = AppTheme::of(this);
    for (QPushButton* b : priorityButtons_) {
        const QString value = b->property("value").toString();
        const bool on = value == priority_;
        b->setChecked(on);
        // The accent color comes from the parsed enum. Text that does not parse falls back to
        // TaskPriority::Unknown.
        const QColor c = priorityColor(closedFromText<TaskPriority>(value).value_or(TaskPriority::Unknown));
        b->setIcon(AppIcons::icon(QStringLiteral("circle"), on ? c : t.faintText, AppIcons::Style::Solid));
        b->setStyleSheet(on
                ? QStringLiteral("QPushButton { color: %1; font-weight: 600; border: 1px solid %2; "
                                 "border-radius: 8px; padding: 6px; background: %3; }")
                      .arg(c.name(), t.scheme.outlineVariant.name(), t.components.cardColor.name())
                : QStringLiteral("QPushButton { color: %1; border: 1px solid transparent; border-radius: 8px; "
                                 "padding: 6px; background: %2; }")
                      .arg(t.mutedText.name(), t.scheme.surfaceContainerHigh.name()));
    }
}

// Sets seeded_ first so the watch never seeds twice. The description is split into text and image
// URLs, and each URL becomes a remote image.
void TaskFormPage::seed(const Task& task)
{
    seeded_ = true;
    title_->setText(task.title);
    const TaskDescriptionParts parts = parseTaskDescription(task.description);
    description_->setText(parts.text);
    QList<DescImage> images;
    for (const QString& url : parts.images)
        images.append(DescImage::remote(url));
    description_->setImages(images);
    priority_ = task.priority.text();
    setPriority(priority_);
    due_->setDue(task.dueDate);
    QList<Profile> owners;
    QStringList ownerIds;
    for (const MiniProfile& m : task.ownerList()) {
        if (m.id) {
            owners.append(profileOf(m));
            ownerIds.append(*m.id);
        }
    }
    // Ids in assignedByIds that have no profile in ownerList are still kept as owners, shown as
    // "Ai đó". For example, ownerList [A] with assignedByIds [A, B] gives owners A and B ("Ai
    // đó").
    for (const QString& id : task.assignedByIds) {
        if (!ownerIds.contains(id)) {
            Profile someone;
            someone.id = id;
            someone.displayName = QStringLiteral("Ai đó");
            owners.append(someone);
            ownerIds.append(id);
        }
    }
    owners_->setPeople(owners);
    QList<Profile> assignees;
    // Assignees without an id are dropped, unlike the owners above.
    for (const MiniProfile& m : task.assigneeList()) {
        if (m.id)
            assignees.append(profileOf(m));
    }
    assignees_->setPeople(assignees);
}

void TaskFormPage::setDrafts(const QList<SubtaskDraft>& drafts)
{
    drafts_ = drafts;
    rebuildDrafts();
}

// Rebuilds the whole drafts section from drafts_: header with count pill, one DraftRow per draft,
// then the add button.
void TaskFormPage::rebuildDrafts()
{
    if (!draftsColumn_)
        return;
    // Old widgets go through deleteLater, because this can run from the click handler of a button
    // inside one of them.
    while (QLayoutItem* item = draftsColumn_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* head = taskFieldLabel(QStringLiteral("list-checks"), QStringLiteral("Task con"), draftsBox_);
    head->setObjectName(QStringLiteral("subtasksHeader"));
    if (!drafts_.isEmpty()) {
        // The number of drafts as a pill after the label.
        auto* count = new QLabel(QString::number(drafts_.size()), head);
        count->setObjectName(QStringLiteral("subtaskCount"));
        count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(14, 159, 93, 0.14); "
                                            "border-radius: 8px; padding: 1px 7px; font-weight: 600; }")
                                 .arg(QColor::fromRgba(kTaskGreen).name()));
        // The pill goes just before the last item of the label's row layout.
        auto* row = static_cast<QHBoxLayout*>(head->layout());
        row->insertWidget(row->count() - 1, count);
    }
    draftsColumn_->addWidget(head);
    // Each row captures its index i. Any change to drafts_ must be followed by a rebuild so these
    // indices match again.
    for (int i = 0; i < drafts_.size(); ++i) {
        auto* row = new DraftRow(drafts_[i], draftsBox_);
        row->onTap = [this, i] { editSubtask(i); };
        // The rebuild is queued until after this click handler returns, because it deletes the row
        // that owns the clicked button.
        connect(row->remove, &QAbstractButton::clicked, this, [this, i] {
            drafts_.removeAt(i);
            QTimer::singleShot(0, this, [this] { rebuildDrafts(); });
        });
        draftsColumn_->addWidget(row);
    }
    auto* add = textButton(QStringLiteral("Thêm task con"), draftsBox_);
    add->setObjectName(QStringLiteral("addSubtask"));
    add->setIcon(AppIcons::icon(QStringLiteral("plus"), QColor::fromRgba(kTaskGreen)));
    connect(add, &QPushButton::clicked, this, [this] { editSubtask(std::nullopt); });
    draftsColumn_->addWidget(add, 0, Qt::AlignLeft);
}

// With no index, or one out of range, the editor opens empty and a result is appended. If the user
// cancels the editor, drafts_ is not changed.
QCoro::Task<> TaskFormPage::editSubtask(std::optional<int> index)
{
    QPointer<TaskFormPage> self(this);
    const QList<Profile> members = taskCandidates(profiles_);
    std::optional<SubtaskDraft> initial;
    if (index && *index >= 0 && *index < drafts_.size())
        initial = drafts_[*index];
    const std::optional<SubtaskDraft> draft = co_await showSubtaskEditor(this, members, initial);
    if (!self || !draft)
        co_return;
    // The range is checked again after the await, because drafts_ may have changed while the
    // editor was open.
    if (index && *index >= 0 && *index < drafts_.size())
        drafts_[*index] = *draft;
    else
        drafts_.append(*draft);
    rebuildDrafts();
}

// Re-entry is ignored while a save is running. Each await is followed by a QPointer check, because
// the page can be destroyed while a call is pending.
QCoro::Task<> TaskFormPage::save()
{
    if (saving_)
        co_return;
    QPointer<TaskFormPage> self(this);
    QPointer<state::ProviderContainer> container(&container_);
    const std::optional<QString> userId = container_.read(currentUserIdProvider);
    const QString me = userId.value_or(QString());
    const QString title = title_->text().trimmed();
    // taskOwnerIds combines the chosen owners with the current user's id.
    const QStringList ownerIds = taskOwnerIds(owners_->people(), me);
    const TaskList::Entry stored = taskId_ ? container_.read(taskByIdProvider(*taskId_)) : TaskList::Entry();
    // When editing, the stored task's creator is used if the task is loaded. Otherwise the current
    // user counts as the creator.
    const QString creator = taskId_ && stored ? stored->createdBy : me;
    QStringList listIds;
    for (const Profile& p : assignees_->people())
        listIds.append(p.id);
    // Validation runs before setSaving, so a rejected form shows an info toast and stays editable.
    const std::optional<QString> problem = taskFormCheck({title, description_->text(),
        int(description_->images().size()), listIds, ownerIds, creator, userId.has_value(), due_->due()});
    if (problem) {
        showAppInfo(this, *problem);
        co_return;
    }
    // Disables both save entry points until the save succeeds or fails.
    setSaving(true);
    const QStringList assigneeIds = taskAssigneeIds(assignees_->people(), drafts_, creator, ownerIds);
    supabase::SupabaseClient* client = &backendClient(container_);
    const std::shared_ptr<ApiService> api = container_.read(apiServiceProvider);
    TasksNotifier* tasks = container_.notifier(tasksProvider);

    std::optional<QString> description;
    try {
        // Uploads each image to the "task_descriptions" folder and returns its stored URL.
        DescUpload upload = [api](QByteArray bytes, QString name, QString mime) -> QCoro::Task<QString> {
            const FileMetadata stored
                = co_await api->uploadAttachment(std::move(bytes), name, QStringLiteral("task_descriptions"), mime);
            QString url = stored.url;
            co_return url;
        };
        // uploadDescriptionImages gets the current time in milliseconds. It returns the
        // description value to store.
        description = co_await uploadDescriptionImages(
            upload, description_->text(), description_->images(), QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        showAppError(this, QStringLiteral("Tải ảnh trong mô tả lên thất bại: ") + errorText(e));
        setSaving(false);
        co_return;
    }
    if (!self)
        co_return;

    // Read after the uploads: the inputs stay editable while the save runs.
    TaskRowValues values {title, description, priority_, ownerIds, assigneeIds, due_->due()};
    const QList<SubtaskDraft> drafts = drafts_;
    try {
        // When creating, the id and code of the inserted task are stored on the page, so a retry
        // after a failed subtask insert does not insert the task twice.
        if (!taskId_) {
            // A retry after a failed subtask insert reuses the task already written.
            if (!createdId_) {
                // The id is stored only while the page still exists. The check after this line
                // then stops the save if it does not.
                const CreatedTask created = co_await insertTask(client, taskRowForCreate(values, me));
                if (self) {
                    createdId_ = created.id;
                    createdCode_ = created.code;
                }
                if (!self)
                    co_return;
            }
            const QString id = *createdId_;
            // Subtasks are written only when drafts exist, and only after the task row, because
            // they reference its id.
            if (!drafts.isEmpty())
                co_await insertSubtasks(client, subtaskRows(id, drafts, me));
            if (!self)
                co_return;
            // The current user is never sent an invite for their own assignment. The messages are
            // sent without an await.
            QStringList invited = assigneeIds;
            invited.removeAll(me);
            sendTaskInviteMessages(client, values.due, values.priority, invited, id, values.title,
                TaskInviteOptions {false, createdCode_, values.description});
        } else {
            // The row is updated with the current local time. The edit log entry needs the stored
            // task to describe the changes, so it is skipped when the task was not loaded.
            co_await updateTask(client, *taskId_, taskRowForEdit(values, QDateTime::currentDateTime()));
            // taskEditDetail compares the stored task with the new values to describe the edit.
            if (stored) {
                const QString detail = taskEditDetail(*stored,
                    TaskEditValues {
                        values.title, values.description, values.priority, values.due, assigneeIds, ownerIds});
                co_await logTaskEdited(client, *taskId_, me, detail);
            }
            // Only newly added assignees are invited. For example, previous [A, B] and new [B, C,
            // me] invites only C.
            QStringList previous;
            if (stored) {
                for (const MiniProfile& p : stored->assigneeList())
                    previous.append(p.id.value_or(QString()));
            }
            QStringList invited;
            for (const QString& id : assigneeIds) {
                if (id != me && !previous.contains(id))
                    invited.append(id);
            }
            sendTaskInviteMessages(client, values.due, values.priority, invited, *taskId_, values.title,
                TaskInviteOptions {true, stored ? stored->code : std::nullopt, values.description});
        }
        // A failed refresh is swallowed here, so a saved task still closes the form.
        try {
            if (container)
                co_await tasks->refresh();
        } catch (...) {
            // The list shows its own failure; the form still closes.
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // The toast prefix says "save" in edit mode and "create" otherwise. setSaving(false) makes
        // the form usable again for a retry.
        showAppError(this,
            (taskId_ ? QStringLiteral("Lưu nhiệm vụ thất bại: ") : QStringLiteral("Tạo nhiệm vụ thất bại: "))
                + errorText(e));
        setSaving(false);
        co_return;
    }
    // On success the saving state is reset, and the page pops only if a pop callback was given.
    if (!self)
        co_return;
    setSaving(false);
    if (nav_.pop)
        nav_.pop();
}

} // namespace tl
