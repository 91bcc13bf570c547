/*
 * Builds the narrow tasks screen: sideways-scrolling status tabs above a Narrow TaskListPanel. An
 * activated task becomes a push of its own route, /tasks/ followed by its id.
 */
#include "src/features/tasks/views/tasks_mobile_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "src/features/tasks/views/task_list_panel.h"
#include "src/features/tasks/widgets/task_status_tabs.h"

namespace tl {

TasksMobileView::TasksMobileView(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TasksMobileView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabsScroll = new QScrollArea(this);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tabs line up with the cards and scroll sideways when short of room.
    auto* holder = new QWidget(tabsScroll);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(12, 0, 12, 0);
    auto* tabs = new TaskStatusTabs(container, holder);
    row->addWidget(tabs);
    row->addStretch(1);
    holder->adjustSize();
    tabsScroll->setWidget(holder);
    // Made resizable after the holder is set, so the holder spans at least the visible width and
    // the stretch keeps the tabs at the left, while a holder wider than the view still scrolls.
    tabsScroll->setWidgetResizable(true);
    tabsScroll->setFixedHeight(holder->sizeHint().height() + 2);
    column->addSpacing(8);
    column->addWidget(tabsScroll);
    // No create callback: the narrow empty state has no create button.
    panel_ = new TaskListPanel(container, TaskListPanel::Mode::Narrow, {}, this);
    column->addWidget(panel_, 1);
    connect(panel_, &TaskListPanel::taskActivated, this, [nav](const QString& id) {
        if (nav.push)
            nav.push(QStringLiteral("/tasks/") + id);
    });
}

} // namespace tl
