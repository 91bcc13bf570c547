#pragma once

// The screen on which a user works one task: routed on "/tasks/:taskId" or embedded beside the
// wide task list. Tabs "Chi tiết" (title, properties, deadline, subtasks, attachments, comments
// and the composer) and "Nhật ký" (the activity log); status buttons by role in the header.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/state/providers.h"
#include "src/features/tasks/task_navigation.h"

class QLabel;
class QStackedWidget;
class QTabBar;
class QHBoxLayout;
class QVBoxLayout;
class QScrollArea;

namespace tl {

namespace state {
class ProviderContainer;
}
struct Task;
class TaskSection;
class TaskCommentList;
class TaskCommentBox;

using TaskDetailViewBuilder
    = std::function<QWidget*(state::ProviderContainer&, const QString& taskId, bool embedded, TaskNavigation nav)>;

// Builds the detail of one task: embedded beside the wide list, or as its own page.
extern const state::Provider<TaskDetailViewBuilder> taskDetailViewProvider;

class TaskDetailPage : public QWidget {
    Q_OBJECT
public:
    TaskDetailPage(state::ProviderContainer& container, const QString& taskId, bool embedded, TaskNavigation nav,
        QWidget* parent = nullptr);
    ~TaskDetailPage() override;

    QString taskId() const { return taskId_; }
    bool embedded() const { return embedded_; }
    bool hasTask() const { return body_ != nullptr; }
    QTabBar* tabs() const { return tabs_; }
    QWidget* statusRow() const { return statusRow_; }
    QStringList statusButtonLabels() const;
    TaskCommentList* comments() const { return comments_; }
    TaskCommentBox* composer() const { return composer_; }
    void confirmDelete();

private:
    void markRead();
    void showTask(const Task* task);
    void buildBody();
    void refresh();
    void refreshHeader(const Task& task);
    void refreshMain(const Task& task);
    void reportDone();
    void changeStatus(const QString& status);

    state::ProviderContainer& container_;
    QString taskId_;
    bool embedded_ = false;
    TaskNavigation nav_;
    QVBoxLayout* root_ = nullptr;
    QWidget* missing_ = nullptr;
    QWidget* body_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* properties_ = nullptr;
    QWidget* deadline_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* description_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    TaskCommentList* comments_ = nullptr;
    TaskCommentBox* composer_ = nullptr;
    QWidget* activity_ = nullptr;
    bool wide_ = true;
    QString descriptionShown_;
    bool descriptionBuilt_ = false;
};

} // namespace tl
