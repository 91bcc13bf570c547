#pragma once

// The subtask editor: title, optional description, an optional assignee from the given members
// and a required due time. It writes nothing; the caller stores the draft it hands back.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "src/features/tasks/subtask_draft.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tl {

class HeightReveal;
class ModalRoute;
class PersonPickList;
class TaskDueField;

class SubtaskEditor : public QWidget {
    Q_OBJECT
public:
    SubtaskEditor(QList<Profile> members, std::optional<SubtaskDraft> initial, ModalRoute* route,
        std::shared_ptr<std::optional<SubtaskDraft>> result, std::function<QDate()> today = {},
        QWidget* parent = nullptr);

    QLineEdit* titleInput() const { return title_; }
    QPlainTextEdit* descriptionInput() const { return desc_; }
    PersonPickList* members() const { return members_; }
    TaskDueField* dueField() const { return due_; }
    QLabel* assigneeLabel() const { return assignee_; }
    bool isMemberListOpen() const;
    void toggleMemberList();
    void submit();

private:
    void showAssignee();

    QPointer<ModalRoute> route_;
    std::shared_ptr<std::optional<SubtaskDraft>> result_;
    std::optional<Profile> chosen_;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* desc_ = nullptr;
    QLabel* assignee_ = nullptr;
    PersonPickList* members_ = nullptr;
    HeightReveal* reveal_ = nullptr;
    TaskDueField* due_ = nullptr;
};

// Opens the editor (a dialog at most 420 wide, or a bottom sheet when narrow); edit mode when
// `initial` is given. Nothing when it was closed without saving.
QCoro::Task<std::optional<SubtaskDraft>> showSubtaskEditor(
    QWidget* context, QList<Profile> members, std::optional<SubtaskDraft> initial = std::nullopt);

} // namespace tl
