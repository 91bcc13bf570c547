/*
 * Supplies the default task detail builder and the summary widget it creates: a title and three
 * plain-text lines kept in step with tasksProvider. The constructor builds the layout once; each
 * provider update then looks the task up by id and refills the labels through show.
 */
#include "src/features/tasks/views/task_detail_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/features/tasks/providers/task_providers.h"

namespace tl {

const state::Provider<TaskDetailViewBuilder> taskDetailViewProvider {
    [](state::Ref&) {
        return TaskDetailViewBuilder(
            [](state::ProviderContainer& c, const QString& id, bool embedded, TaskNavigation nav) -> QWidget* {
                // The summary is created without a parent; the caller places it.
                return new TaskDetailSummary(c, id, embedded, std::move(nav));
            });
    },
    state::ProviderOptions {.name = "taskDetailViewProvider"}};

TaskDetailSummary::TaskDetailSummary(
    state::ProviderContainer& container, const QString& taskId, bool embedded, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , taskId_(taskId)
    , embedded_(embedded)
{
    setObjectName(QStringLiteral("TaskDetailPage"));
    setAutoFillBackground(true);
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    // Only the standalone page gets a back button; it pops through the navigation copy captured
    // here and does nothing without a pop function.
    if (!embedded) {
        auto* back = new IconButton(QStringLiteral("arrow-left"), QStringLiteral("Quay lại"), this);
        connect(back, &QAbstractButton::clicked, this, [nav] {
            if (nav.pop)
                nav.pop();
        });
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("taskDetailTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(t.text.headlineSmall.font());
    column->addWidget(title_);
    // Each info line is plain text with word wrap, added below the title in call order.
    const auto line = [this, column](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        column->addWidget(l);
        return l;
    };
    status_ = line("taskDetailStatus");
    deadline_ = line("taskDetailDeadline");
    people_ = line("taskDetailPeople");
    // The stretch keeps the lines at the top of a tall page.
    column->addStretch(1);
    state::watch(this, container, tasksProvider,
        [this](const state::AsyncValue<TaskList>& v) { show(v.hasValue() ? v.value().find(taskId_) : nullptr); });
}

void TaskDetailSummary::show(const Task* task)
{
    // Not found: a fixed title and emptied lines, so details from an earlier task never linger.
    if (!task) {
        title_->setText(QStringLiteral("Không tìm thấy nhiệm vụ"));
        status_->clear();
        deadline_->clear();
        people_->clear();
        return;
    }
    title_->setText(task->title);
    // Only two status texts: done, or anything else reads as in progress.
    status_->setText(QStringLiteral("Trạng thái: ")
        + (task->status == TaskStatus::Done ? QStringLiteral("Đã xong") : QStringLiteral("Đang làm")));
    deadline_->setText(QStringLiteral("Hạn chót: ")
        + (task->dueDate ? Formatters::dateTime(task->dueDate->toLocalTime()) : QStringLiteral("Không có")));
    QStringList names;
    for (const MiniProfile& p : task->assigneeList())
        names.append(p.displayName);
    // Assignee names join with ", "; with none a placeholder shows instead.
    people_->setText(
        QStringLiteral("Thành viên: ") + (names.isEmpty() ? QStringLiteral("Chưa giao") : names.join(u", ")));
}

} // namespace tl
