#pragma once

#include <QWidget>

#include "platform/state/provider_container.h"
#include "src/features/tasks/task_navigation.h"

namespace tl {

class TaskListPanel;

// Narrow: the status tabs above the pull-to-refresh list of cards; a card opens its own page.
class TasksMobileView : public QWidget {
    Q_OBJECT
public:
    TasksMobileView(state::ProviderContainer& container, TaskNavigation nav, QWidget* parent = nullptr);

    TaskListPanel* panel() const { return panel_; }

private:
    TaskListPanel* panel_ = nullptr;
};

} // namespace tl
