#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

#include "platform/state/provider_container.h"
#include "src/features/tasks/subtask_draft.h"
#include "src/features/tasks/task_navigation.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tl {

class LayoutModeWatcher;
class TaskDescriptionField;
class TaskDueField;
class TaskPeopleField;
class TaskSaveButton;
struct Task;

// The page that creates a task ("/tasks/new") or edits one ("/tasks/:taskId/edit"): title,
// description with images, people, due date, priority and, when creating, subtask drafts; one
// save. Narrow windows get the page's own header with the save button; wide ones publish the
// save action for the top bar through `taskFormHeaderProvider`.
class TaskFormPage : public QWidget {
    Q_OBJECT
public:
    TaskFormPage(state::ProviderContainer& container, std::optional<QString> taskId, TaskNavigation nav,
        QWidget* parent = nullptr);
    ~TaskFormPage() override;

    bool isEditing() const { return taskId_.has_value(); }
    std::optional<QString> taskId() const { return taskId_; }
    bool isSaving() const { return saving_; }
    bool isSeeded() const { return seeded_; }
    QLineEdit* titleInput() const { return title_; }
    TaskDescriptionField* description() const { return description_; }
    TaskPeopleField* assignees() const { return assignees_; }
    TaskPeopleField* owners() const { return owners_; }
    TaskDueField* dueField() const { return due_; }
    QString priority() const { return priority_; }
    void setPriority(const QString& priority);
    const QList<SubtaskDraft>& drafts() const { return drafts_; }
    void setDrafts(const QList<SubtaskDraft>& drafts);
    // The id of the task this form created, once its row is written.
    std::optional<QString> createdTaskId() const { return createdId_; }

    QCoro::Task<> save();
    QCoro::Task<> editSubtask(std::optional<int> index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void seed(const Task& task);
    void setSaving(bool saving);
    void publishHeader();
    void layoutProperties(bool wide);
    void rebuildDrafts();
    QList<Profile> people() const;

    state::ProviderContainer& container_;
    std::optional<QString> taskId_;
    TaskNavigation nav_;
    LayoutModeWatcher* watcher_ = nullptr;
    QWidget* header_ = nullptr;
    TaskSaveButton* headerSave_ = nullptr;
    QLineEdit* title_ = nullptr;
    TaskDescriptionField* description_ = nullptr;
    TaskPeopleField* assignees_ = nullptr;
    TaskPeopleField* owners_ = nullptr;
    TaskDueField* due_ = nullptr;
    QList<QPushButton*> priorityButtons_;
    QBoxLayout* properties_ = nullptr;
    QWidget* draftsBox_ = nullptr;
    QVBoxLayout* draftsColumn_ = nullptr;
    QString priority_ = QStringLiteral("medium");
    QList<SubtaskDraft> drafts_;
    QList<Profile> profiles_;
    bool saving_ = false;
    bool seeded_ = false;
    std::optional<QString> createdId_;
    std::optional<QString> createdCode_;
};

} // namespace tl
