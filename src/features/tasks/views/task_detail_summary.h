#pragma once

// The task detail as the list shows it beside itself, behind the builder the full detail page
// takes over: until then a summary of the task (title, status, deadline, people).

#include <QWidget>

#include <functional>

#include "platform/state/provider_container.h"
#include "platform/state/providers.h"
#include "src/features/tasks/task_navigation.h"

class QLabel;

namespace tl {

struct Task;

using TaskDetailViewBuilder
    = std::function<QWidget*(state::ProviderContainer&, const QString& taskId, bool embedded, TaskNavigation nav)>;

// Builds the detail of one task: embedded beside the wide list, or as its own page.
extern const state::Provider<TaskDetailViewBuilder> taskDetailViewProvider;

class TaskDetailSummary : public QWidget {
    Q_OBJECT
public:
    TaskDetailSummary(state::ProviderContainer& container, const QString& taskId, bool embedded, TaskNavigation nav,
        QWidget* parent = nullptr);

    QString taskId() const { return taskId_; }
    bool embedded() const { return embedded_; }

private:
    void show(const Task* task);

    QString taskId_;
    bool embedded_ = false;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* deadline_ = nullptr;
    QLabel* people_ = nullptr;
};

} // namespace tl
