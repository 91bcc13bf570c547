/*
 * Builds the form that adds or edits one subtask and returns its result through a shared slot. The
 * assignee tile toggles a PersonPickList that a HeightReveal opens and closes. A pick sets or
 * clears chosen_, closes the list and updates the tile text and the check mark through
 * showAssignee. submit validates the title and due time, writes the draft into result_ and pops
 * the route with true. showSubtaskEditor creates the slot, awaits the sheet and copies the draft
 * out only when the close carried a value.
 */
#include "src/features/tasks/widgets/subtask_editor_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/tasks/task_tile_rules.h"
#include "src/features/tasks/widgets/focus_drop.h"
#include "src/features/tasks/widgets/height_reveal.h"
#include "src/features/tasks/widgets/person_pick_list.h"
#include "src/features/tasks/widgets/task_due_field.h"
#include "src/features/tasks/widgets/task_field_label.h"

namespace tl {

namespace {

// The assignee tile: a tap opens or closes the member list.
class Tile : public QLabel {
public:
    // Set by the owner after construction; a release with no callback does nothing.
    std::function<void()> onTap;
    using QLabel::QLabel;

protected:
    // Any release on the tile counts as a tap, whatever the position or button.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (onTap)
            onTap();
    }
};

} // namespace

SubtaskEditor::SubtaskEditor(QList<Profile> members, std::optional<SubtaskDraft> initial, ModalRoute* route,
    std::shared_ptr<std::optional<SubtaskDraft>> result, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent)
    , route_(route)
    , result_(std::move(result))
{
    setObjectName(QStringLiteral("SubtaskEditor"));
    // Edit mode depends only on whether initial is given; it picks the badge icon, the heading and
    // the save label.
    const bool edit = initial.has_value();
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* badge = new QLabel(this);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #0E9F5D; border-radius: 10px;"));
    badge->setPixmap(
        AppIcons::icon(edit ? QStringLiteral("pencil-simple") : QStringLiteral("plus"), Qt::white).pixmap(18, 18));
    header->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* heading = new QLabel(edit ? QStringLiteral("Sửa task con") : QStringLiteral("Thêm task con"), this);
    heading->setObjectName(QStringLiteral("subtaskEditorTitle"));
    heading->setFont(t.text.titleMedium.font());
    titles->addWidget(heading);
    titles->addWidget(new QLabel(QStringLiteral("Đặt tên, người làm và hạn chót"), this));
    header->addLayout(titles, 1);
    auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("subtaskTitle"));
    title_->setPlaceholderText(QStringLiteral("Tên task con"));
    connect(title_, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(title_);
    desc_ = new QPlainTextEdit(this);
    desc_->setObjectName(QStringLiteral("subtaskDescription"));
    desc_->setPlaceholderText(QStringLiteral("Mô tả (không bắt buộc)"));
    desc_->setTabChangesFocus(true);
    // Room for three lines of text plus 20 pixels of frame and padding.
    desc_->setFixedHeight(desc_->fontMetrics().lineSpacing() * 3 + 20);
    column->addWidget(desc_);

    column->addWidget(taskFieldLabel(QStringLiteral("users"), QStringLiteral("Người làm"), this));
    auto* tile = new Tile(this);
    tile->setObjectName(QStringLiteral("subtaskAssignee"));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(40);
    tile->setStyleSheet(
        QStringLiteral("#subtaskAssignee { border: 1px solid %1; border-radius: 10px; padding: 6px 10px; }")
            .arg(t.scheme.outlineVariant.name()));
    tile->onTap = [this] { toggleMemberList(); };
    assignee_ = tile;
    column->addWidget(tile);
    members_ = new PersonPickList(this);
    // Created before setPeople. Its constructor hides the list and caps it at 300 pixels, so the
    // editor opens with the list closed.
    reveal_ = new HeightReveal(members_, 300);
    members_->setPeople(members);
    column->addWidget(members_);
    connect(members_, &PersonPickList::picked, this, [this](const Profile& p) {
        // The chosen one again clears the choice.
        if (chosen_ && chosen_->id == p.id)
            chosen_.reset();
        else
            chosen_ = p;
        // Clearing the search after a pick makes the next opening show every member again.
        members_->clearSearch();
        reveal_->setOpen(false);
        showAssignee();
    });

    column->addWidget(taskFieldLabel(QStringLiteral("clock"), QStringLiteral("Hạn chót"), this));
    due_ = new TaskDueField(true, std::move(today), this);
    column->addWidget(due_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(QStringLiteral("Huỷ"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (route_)
            route_->pop();
    });
    auto* save = filledButton(edit ? QStringLiteral("Lưu") : QStringLiteral("Thêm"), this);
    save->setObjectName(QStringLiteral("subtaskSubmit"));
    connect(save, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);

    // Filled in after all widgets exist; showAssignee below then shows the initial assignee and
    // marks it in the list.
    if (initial) {
        title_->setText(initial->title);
        desc_->setPlainText(initial->description.value_or(QString()));
        // The initial assignee may be empty, which leaves the subtask unassigned.
        chosen_ = initial->assignee;
        due_->setDue(initial->due);
    }
    showAssignee();
    new FocusDrop(this, {title_, desc_, members_->search()});
}

bool SubtaskEditor::isMemberListOpen() const
{
    return reveal_->isOpen();
}

void SubtaskEditor::toggleMemberList()
{
    // Each opening or closing starts from an empty query.
    members_->clearSearch();
    reveal_->setOpen(!isMemberListOpen());
}

void SubtaskEditor::showAssignee()
{
    assignee_->setText(chosen_ ? chosen_->displayName : QStringLiteral("Chưa giao"));
    // At most one id is marked, since only one assignee can be chosen.
    members_->setChecked(chosen_ ? QStringList {chosen_->id} : QStringList {});
}

void SubtaskEditor::submit()
{
    // A title of only whitespace counts as empty; the editor stays open and shows a notice.
    const QString title = title_->text().trimmed();
    if (title.isEmpty()) {
        showAppInfo(this, QStringLiteral("Vui lòng nhập tên task con"));
        return;
    }
    if (!due_->due()) {
        showAppInfo(this, QStringLiteral("Vui lòng chọn hạn chót cho task con"));
        return;
    }
    const QString desc = desc_->toPlainText().trimmed();
    *result_ = SubtaskDraft {title, desc.isEmpty() ? std::nullopt : std::optional<QString>(desc), chosen_, due_->due()};
    // The slot is filled before the route pops, so the awaiting coroutine reads the finished
    // draft.
    if (route_)
        route_->pop(true);
}

QCoro::Task<std::optional<SubtaskDraft>> showSubtaskEditor(
    QWidget* context, QList<Profile> members, std::optional<SubtaskDraft> initial)
{
    // Shared between this coroutine and the editor, so the draft stays reachable here after the
    // editor closes.
    auto result = std::make_shared<std::optional<SubtaskDraft>>();
    AdaptiveSheetOptions options;
    options.dialogMaxWidth = 420;
    options.isScrollControlled = true;
    options.accessibleName = initial ? QStringLiteral("Sửa task con") : QStringLiteral("Thêm task con");
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [members, initial, result](ModalRoute* route) -> QWidget* {
        return new SubtaskEditor(members, initial, route, result);
    };
    const QVariant closed = co_await showAdaptiveSheet(context, build, options);
    // submit pops with true, which is a valid value; the close and cancel buttons pop with no
    // value, and that case is treated as not saved.
    if (!closed.isValid())
        co_return std::nullopt;
    std::optional<SubtaskDraft> out = *result;
    co_return out;
}

} // namespace tl
