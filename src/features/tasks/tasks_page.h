#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/state/provider_container.h"
#include "src/features/tasks/task_navigation.h"
#include "src/features/tasks/views/tasks_desktop_view.h"
#include "src/features/tasks/views/tasks_mobile_view.h"

namespace tl {

class LayoutModeWatcher;

// The screen of "/tasks": the master-detail view when the window is wide, the narrow page with
// its title bar and floating create button otherwise. The filter and the selection live in
// providers, so crossing the breakpoint keeps both.
class TasksPage : public QWidget {
    Q_OBJECT
public:
    TasksPage(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent = nullptr);

    TasksDesktopView* desktopView() const { return desktop_; }
    TasksMobileView* mobileView() const { return mobile_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(bool wide);
    void placeFab();

    state::ProviderContainer& container_;
    TaskNavigation nav_;
    LayoutModeWatcher* watcher_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<TasksDesktopView> desktop_;
    QPointer<TasksMobileView> mobile_;
    QPointer<QWidget> fab_;
    int built_ = -1;
};

} // namespace tl
