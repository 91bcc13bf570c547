/*
 * Declares the wide tasks screen. The constructor builds the sidebar and the detail area, and the
 * private showDetail, driven by the selection, swaps the detail page; panel() and detail() give
 * access to the list panel and to the current page.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/state/provider_container.h"
#include "src/features/tasks/task_navigation.h"

class QStackedWidget;

namespace tl {

class TaskListPanel;

// Wide: the 420 px sidebar (status tabs, create button, cards) beside the chosen task's detail.
class TasksDesktopView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 420;

    TasksDesktopView(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent = nullptr);

    TaskListPanel* panel() const { return panel_; }
    QWidget* detail() const { return detail_; }

private:
    void showDetail(const std::optional<QString>& id);

    state::ProviderContainer& container_;
    TaskNavigation nav_;
    TaskListPanel* panel_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QPointer<QWidget> detail_;
    QString detailId_;
};

} // namespace tl
