/*
 * Builds the task properties grid and runs its three editors: members, owners and due date. The
 * grid reads the current user once, works out that user's rights, and adds a pencil button only to
 * rows the user may edit. Each button starts a coroutine that opens a picker, compares the result
 * with the task copy captured when the grid was built, and writes through the task actions
 * provider via runReported with a readable change summary. Member and owner editing share
 * AssigneePicker, which keeps its own working selection and hands it back through the modal route.
 */
#include "src/features/tasks/task_detail_properties.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/state/provider_container.h"
#include "src/core/models/task.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/tasks/providers/task_actions.h"
#include "src/features/tasks/task_detail_pills.h"
#include "src/features/tasks/task_detail_rules.h"
#include "src/features/tasks/task_invite_message.h"
#include "src/features/tasks/widgets/person_pick_list.h"

namespace tl {

// A present id is removed (every copy of it) and an absent one is appended, so kept ids keep their
// places: toggling "a" in [a, b] gives [b], and toggling "c" gives [a, b, c]. The list is taken by
// value, so the caller's copy is untouched.
QStringList toggledSelection(QStringList selection, const QString& id)
{
    if (selection.contains(id))
        selection.removeAll(id);
    else
        selection.append(id);
    return selection;
}

// Added ids follow the order of `after` and removed ids the order of `before`: going from [a, b]
// to [b, c] gives added [c] and removed [a]. The same ids in a different order give an empty
// change, so reordering alone never leads to a write.
SelectionChange selectionChange(const QStringList& before, const QStringList& after)
{
    SelectionChange c;
    for (const QString& id : after)
        if (!before.contains(id))
            c.added.append(id);
    for (const QString& id : before)
        if (!after.contains(id))
            c.removed.append(id);
    return c;
}

namespace {

// Sheet content for picking people. It holds the working selection itself, redraws the list's
// checks after each tap, and closes the route with the selection only from the done button.
class AssigneePicker : public QWidget {
public:
    AssigneePicker(
        const QList<Profile>& members, const QStringList& preselected, const QString& title, ModalRoute* route)
        : selection_(preselected)
        , route_(route)
    {
        setObjectName(QStringLiteral("assigneePicker"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 16);
        auto* head = new QHBoxLayout;
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setTextFormat(Qt::PlainText);
        QFont f = titleLabel->font();
        f.setBold(true);
        f.setPixelSize(16);
        titleLabel->setFont(f);
        head->addWidget(titleLabel, 1);
        auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), this);
        close->setObjectName(QStringLiteral("pickerClose"));
        // The close button pops without passing a result, unlike the done button below. route_ is
        // a QPointer, so a route that is already gone is left alone.
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (route_)
                route_->pop();
        });
        head->addWidget(close);
        column->addLayout(head);
        list_ = new PersonPickList(this);
        list_->setPeople(members);
        list_->setChecked(selection_);
        list_->setMinimumHeight(320);
        // Each pick flips that person in the local selection and pushes the whole selection back
        // to the list, so the checks always mirror selection_.
        connect(list_, &PersonPickList::picked, this, [this](const Profile& p) {
            selection_ = toggledSelection(selection_, p.id);
            list_->setChecked(selection_);
        });
        column->addWidget(list_, 1);
        auto* done = filledButton(QStringLiteral("Xong"), this);
        done->setObjectName(QStringLiteral("pickerDone"));
        // The selection is wrapped in a QVariant so showAssigneePicker can read it back with
        // toStringList. An empty selection still goes out as a valid, empty list.
        connect(done, &QPushButton::clicked, this, [this] {
            if (route_)
                route_->pop(QVariant(selection_));
        });
        column->addWidget(done);
    }

private:
    QStringList selection_;
    QPointer<ModalRoute> route_;
    PersonPickList* list_ = nullptr;
};

// Only people who are neither bots nor disabled accounts can be picked. While the profiles
// provider has no value, the list is empty.
QList<Profile> activePeople(state::ProviderContainer& c)
{
    const auto all = c.read(allProfilesProvider);
    QList<Profile> out;
    if (all.hasValue())
        for (const Profile& p : all.value())
            if (p.role != ProfileRole::Bot && p.status != AccountStatus::Disabled)
                out.append(p);
    return out;
}

// An unknown id falls back to a fixed placeholder name, so the result keeps one entry per id. If
// several profiles share an id, the last match wins.
QString namesOf(state::ProviderContainer& c, const QStringList& ids)
{
    QStringList names;
    const auto all = c.read(allProfilesProvider);
    for (const QString& id : ids) {
        QString name = QStringLiteral("Ai đó");
        if (all.hasValue())
            for (const Profile& p : all.value())
                if (p.id == id)
                    name = p.displayName;
        names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

// The added part comes before the removed part, and each is left out when it has no ids. An empty
// change gives an empty string.
QString changeSummary(state::ProviderContainer& c, const SelectionChange& change)
{
    QStringList parts;
    if (!change.added.isEmpty())
        parts.append(QStringLiteral("Thêm: ") + namesOf(c, change.added));
    if (!change.removed.isEmpty())
        parts.append(QStringLiteral("Gỡ: ") + namesOf(c, change.removed));
    return parts.join(QStringLiteral(" · "));
}

// Profiles without an id are skipped, so the starting selection only holds people who can be
// matched by id.
QStringList idsOf(const QList<MiniProfile>& people)
{
    QStringList ids;
    for (const MiniProfile& p : people)
        if (p.id)
            ids.append(*p.id);
    return ids;
}

// The task is the copy taken when the grid was built, so `before` reflects that snapshot rather
// than any later state.
QCoro::Task<> editMembers(QPointer<QWidget> self, state::ProviderContainer* c, Task task)
{
    const QStringList before = idsOf(task.assigneeList());
    const QList<Profile> people = activePeople(*c);
    const QString title = QStringLiteral("Chọn thành viên");
    // self is checked again after the await because the grid may be destroyed while the sheet is
    // open. A dismissed picker (nullopt) also ends here.
    const std::optional<QStringList> picked = co_await showAssigneePicker(self, people, before, title);
    if (!picked || !self)
        co_return;
    const SelectionChange change = selectionChange(before, *picked);
    // An unchanged selection, even a reordered one, causes no write and no summary.
    if (change.isEmpty())
        co_return;
    auto actions = c->read(taskActionsProvider);
    const bool ok = co_await runReported(self, actions->updateAssignees(task.id, *picked, changeSummary(*c, change)),
        QStringLiteral("Không cập nhật được nhiệm vụ: "));
    // Invitations go out only after a successful write and only to newly added ids; removals never
    // send anything.
    if (!ok || change.added.isEmpty())
        co_return;
    // c is a raw pointer used after several awaits, so the container must outlive this coroutine.
    supabase::SupabaseClient* client = &backendClient(*c);
    TaskInviteOptions options;
    options.added = true;
    try {
        co_await sendTaskInviteMessages(
            client, task.dueDate, task.priority.text(), change.added, task.id, task.title, options);
    } catch (...) {
        // Invitations are a courtesy; the members are already on the task.
    }
}

QCoro::Task<> editOwners(QPointer<QWidget> self, state::ProviderContainer* c, Task task)
{
    const QStringList before = task.ownerIds();
    const QList<Profile> people = activePeople(*c);
    const QString title = QStringLiteral("Chọn người giao việc");
    const std::optional<QStringList> picked = co_await showAssigneePicker(self, people, before, title);
    if (!picked || !self)
        co_return;
    // Unlike members, owners can't be cleared: an empty but valid selection is refused with an
    // info message before any diff or write.
    if (picked->isEmpty()) {
        showAppInfo(self, QStringLiteral("Phải có ít nhất một người giao việc"));
        co_return;
    }
    const SelectionChange change = selectionChange(before, *picked);
    if (change.isEmpty())
        co_return;
    auto actions = c->read(taskActionsProvider);
    // The bool from runReported is not needed here, since nothing follows the write.
    co_await runReported(self, actions->updateOwners(task.id, *picked, changeSummary(*c, change)),
        QStringLiteral("Không cập nhật được nhiệm vụ: "));
}

QCoro::Task<> editDue(QPointer<QWidget> self, state::ProviderContainer* c, Task task)
{
    // isNone means the picker closed without a choice; isClear means the user asked to remove the
    // due date.
    const DatePickResult picked = co_await showDueDatePicker(self, task.dueDate);
    if (picked.isNone() || !self)
        co_return;
    // The old date is formatted in local time and is empty when the task had none.
    const QString old = task.dueDate ? Formatters::dateTime(task.dueDate->toLocalTime()) : QString();
    QString summary;
    std::optional<QDateTime> due;
    // There are three summaries: a clear that quotes the old date, a change from the old date to
    // the new one, or a first setting. `due` stays nullopt only for a clear, and that empty value
    // is what gets passed to updateDueDate.
    if (picked.isClear()) {
        summary = QStringLiteral("Xoá hạn chót (cũ: ") + old + u')';
    } else {
        due = picked.date;
        const QString now = Formatters::dateTime(due->toLocalTime());
        summary = task.dueDate ? QStringLiteral("Đổi hạn chót: ") + old + QStringLiteral(" → ") + now
                               : QStringLiteral("Đặt hạn chót: ") + now;
    }
    auto actions = c->read(taskActionsProvider);
    co_await runReported(
        self, actions->updateDueDate(task.id, due, summary), QStringLiteral("Không cập nhật được nhiệm vụ: "));
}

// Builds a plain-text, word-wrapped label. A default QColor is invalid, so without a colour no
// stylesheet is set and the label keeps its inherited colour.
QLabel* small(const QString& text, QWidget* parent, const QColor& colour = {})
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (colour.isValid())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return l;
}

// Shows one avatar and name per person, or the empty text in the muted colour when the list is
// empty. The trailing stretch keeps the items packed to the left.
QWidget* peopleCell(const QList<MiniProfile>& people, const QString& emptyText, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (people.isEmpty())
        row->addWidget(small(emptyText, cell, AppTheme::of(parent).mutedText));
    for (const MiniProfile& p : people) {
        row->addWidget(new UserAvatar(UserAvatar::Fields {p.avatarUrl.value_or(QString()), p.displayName, 11}, cell));
        row->addWidget(small(p.displayName, cell));
    }
    row->addStretch(1);
    return cell;
}

} // namespace

// The builder captures copies of the members, preselection and title, so each widget it makes owns
// its inputs. An invalid result from the sheet maps to nullopt. Any valid value is read as a
// string list, so an empty choice comes back as an empty list rather than nullopt.
QCoro::Task<std::optional<QStringList>> showAssigneePicker(
    QWidget* context, QList<Profile> members, QStringList preselected, QString title)
{
    AdaptiveSheetOptions options;
    options.dialogMaxWidth = 420;
    options.isScrollControlled = true;
    options.accessibleName = title;
    const auto build = [members, preselected, title](ModalRoute* route) -> QWidget* {
        return new AssigneePicker(members, preselected, title, route);
    };
    const QVariant closed = co_await showAdaptiveSheet(context, build, options);
    if (!closed.isValid())
        co_return std::nullopt;
    std::optional<QStringList> out = closed.toStringList();
    co_return out;
}

// Rights are computed once here, so the edit buttons stay as they are until the grid is rebuilt.
QWidget* buildPropertiesGrid(state::ProviderContainer& container, const Task& task, QWidget* parent)
{
    const AppTheme& t = AppTheme::of(parent);
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("taskProperties"));
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 4, 0, 4);
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(10);
    g->setColumnStretch(1, 1);
    const std::optional<QString> user = container.read(currentUserIdProvider);
    const TaskRights rights = taskRightsOf(task, user);
    const bool owner = rights.owner;
    // Editors receive the grid as a QPointer, so their checks of `self` after each await fail once
    // the grid is gone.
    QPointer<QWidget> ctx(grid);
    state::ProviderContainer* c = &container;
    int row = 0;
    // addRow captures locals by reference and must only run while this function is building. Each
    // call fills the label, the value and an optional pencil in the next row, then advances row.
    const auto addRow
        = [&](const QString& label, QWidget* value, const QString& editName, std::function<void()> onEdit) {
              g->addWidget(small(label, grid, t.mutedText), row, 0, Qt::AlignTop);
              g->addWidget(value, row, 1);
              // An empty std::function means the row is read-only: no pencil button is created for
              // it.
              if (onEdit) {
                  auto* edit = new IconButton(QStringLiteral("pencil-simple"), QStringLiteral("Sửa"), grid);
                  edit->setObjectName(editName);
                  edit->setIconSize(15);
                  QObject::connect(edit, &QAbstractButton::clicked, grid, onEdit);
                  g->addWidget(edit, row, 2, Qt::AlignTop);
              }
              ++row;
          };
    // Status and priority pills.
    auto* pills = new QWidget(grid);
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    // Only Done counts as finished; every other status shows the in-progress text and colour.
    const bool done = task.status == TaskStatus::Done;
    const QColor sc = done ? AppColors::brandColor : QColor::fromRgb(0x2563EB);
    auto* status = small(done ? QStringLiteral("Đã xong") : QStringLiteral("Đang làm"), pills);
    status->setObjectName(QStringLiteral("propStatus"));
    status->setStyleSheet(
        QStringLiteral("color: %1; border: 1px solid %1; border-radius: 9px; padding: 1px 8px;").arg(sc.name()));
    pillRow->addWidget(status);
    // Any priority other than High or Low shows the medium label.
    const QString pr = task.priority == TaskPriority::High ? QStringLiteral("Cao")
        : task.priority == TaskPriority::Low               ? QStringLiteral("Thấp")
                                                           : QStringLiteral("Trung bình");
    auto* priority = small(pr, pills, t.mutedText);
    pillRow->addWidget(priority);
    pillRow->addStretch(1);
    addRow(QStringLiteral("Trạng thái"), pills, {}, {});

    // Overdue dates get a fixed colour; otherwise the invalid default QColor leaves the label
    // uncoloured.
    auto* due = small(task.dueDate ? Formatters::dateTime(task.dueDate->toLocalTime()) : QStringLiteral("Không có"),
        grid, task.isOverdue() ? QColor::fromRgb(0xDC2626) : QColor());
    due->setObjectName(QStringLiteral("propDue"));
    // Due date and owners need owner rights and members need member rights; the status and creator
    // rows are never editable. Each lambda copies the task, so the editor works on the snapshot
    // this grid shows.
    addRow(QStringLiteral("Hạn chót"), due, QStringLiteral("editDue"),
        owner ? std::function<void()>([ctx, c, task] { editDue(ctx, c, task); }) : std::function<void()>());
    addRow(QStringLiteral("Thành viên"), peopleCell(task.assigneeList(), QStringLiteral("Chưa giao"), grid),
        QStringLiteral("editMembers"),
        rights.member ? std::function<void()>([ctx, c, task] { editMembers(ctx, c, task); }) : std::function<void()>());
    addRow(QStringLiteral("Người tạo"),
        peopleCell(
            task.creator ? QList<MiniProfile> {*task.creator} : QList<MiniProfile> {}, QStringLiteral("—"), grid),
        {}, {});
    addRow(QStringLiteral("Người giao việc"), peopleCell(task.ownerList(), QStringLiteral("—"), grid),
        QStringLiteral("editOwners"),
        owner ? std::function<void()>([ctx, c, task] { editOwners(ctx, c, task); }) : std::function<void()>());
    return grid;
}

} // namespace tl
