/*
 * Lays out the wide tasks screen as a row: a fixed-width sidebar, then a one-pixel divider, then a
 * stacked detail area. The sidebar holds a toolbar of sideways-scrolling status tabs and a create
 * button above a Wide TaskListPanel. The detail area follows selectedTaskProvider: showDetail
 * shows the placeholder when nothing is selected, and otherwise builds a page for the selected id
 * with the builder read from taskDetailViewProvider.
 */
#include "src/features/tasks/views/tasks_desktop_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/state_views.h"
#include "src/features/tasks/providers/task_providers.h"
#include "src/features/tasks/task_detail_page.h"
#include "src/features/tasks/views/task_list_panel.h"
#include "src/features/tasks/widgets/task_status_tabs.h"

namespace tl {

TasksDesktopView::TasksDesktopView(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , nav_(std::move(nav))
{
    setObjectName(QStringLiteral("TasksDesktopView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("taskSidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 10, 12, 6);
    toolbar->setSpacing(8);
    // The tabs scroll sideways when short of room.
    auto* tabsScroll = new QScrollArea(sidebar);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the tabs keep their own width and the area scrolls instead of squeezing
    // them; adjustSize below gives them that width before they are set.
    tabsScroll->setWidgetResizable(false);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* tabs = new TaskStatusTabs(container_, tabsScroll);
    tabs->adjustSize();
    tabsScroll->setWidget(tabs);
    tabsScroll->setFixedHeight(tabs->sizeHint().height() + 2);
    tabsScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolbar->addWidget(tabsScroll, 1);
    auto* create = filledButton(QStringLiteral("Tạo nhiệm vụ"), sidebar);
    create->setObjectName(QStringLiteral("createTask"));
    create->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
    toolbar->addWidget(create);
    column->addLayout(toolbar);
    // Shared by the toolbar button and the panel, which receives it for its empty state; without a
    // push function it does nothing.
    const auto onCreate = [this] {
        if (nav_.push)
            nav_.push(QStringLiteral("/tasks/new"));
    };
    connect(create, &QPushButton::clicked, this, onCreate);
    panel_ = new TaskListPanel(container_, TaskListPanel::Mode::Wide, onCreate, sidebar);
    column->addWidget(panel_, 1);
    row->addWidget(sidebar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::of(this).line.name(QColor::HexArgb)));
    row->addWidget(line);

    detailStack_ = new QStackedWidget(this);
    detailStack_->setObjectName(QStringLiteral("taskDetailPanel"));
    placeholder_ = new EmptyState(
        QStringLiteral("check-circle"), QStringLiteral("Chọn một nhiệm vụ để xem chi tiết"), {}, nullptr, true);
    placeholder_->setObjectName(QStringLiteral("taskDetailPlaceholder"));
    detailStack_->addWidget(placeholder_);
    row->addWidget(detailStack_, 1);
    // Each change of selection comes through showDetail.
    state::watch(this, container_, selectedTaskProvider, [this](const std::optional<QString>& id) { showDetail(id); });
}

void TasksDesktopView::showDetail(const std::optional<QString>& id)
{
    // Keeps the page when the same task is still shown; detail_ is a QPointer, so a page deleted
    // elsewhere no longer counts and is rebuilt.
    if (id && detail_ && *id == detailId_)
        return;
    // A fresh page per selected task.
    if (detail_) {
        detailStack_->removeWidget(detail_);
        // The old page leaves the stack at once but is deleted later from the event loop, not
        // during this call.
        detail_->deleteLater();
    }
    // An empty detailId_ stands for no selection.
    detailId_ = id.value_or(QString());
    if (!id) {
        detailStack_->setCurrentWidget(placeholder_);
        return;
    }
    const TaskDetailViewBuilder build = container_.read(taskDetailViewProvider);
    detail_ = build(container_, *id, true, nav_);
    detailStack_->addWidget(detail_);
    detailStack_->setCurrentWidget(detail_);
}

} // namespace tl
