#pragma once

// The subtask section of the task detail: progress, the ordered rows (seven until "Xem tất cả"),
// each row's actions by the user's rights, and adding a subtask through the subtask editor.

#include <QList>
#include <QWidget>

#include "src/core/models/task_checklist_item.h"

namespace tl {

namespace state {
class ProviderContainer;
}
class TaskSection;

// One subtask: text column, then meta chip, status chip and the allowed actions; the actions
// go under the text below 640 px.
class ChecklistRow : public QWidget {
    Q_OBJECT
public:
    ChecklistRow(state::ProviderContainer& container, const QString& taskId, const TaskChecklistItem& item,
        QWidget* parent = nullptr);
    bool isStacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void go(const QString& target);
    void claim();
    void edit();
    void remove();

    state::ProviderContainer& container_;
    QString taskId_;
    TaskChecklistItem item_;
    QWidget* text_ = nullptr;
    QWidget* actions_ = nullptr;
    bool stacked_ = false;
    bool hovered_ = false;
};

class TaskChecklistBody : public QWidget {
    Q_OBJECT
public:
    TaskChecklistBody(
        state::ProviderContainer& container, const QString& taskId, TaskSection* section, QWidget* parent = nullptr);
    void addSubtask();
    int shownRows() const;

private:
    void show(const QList<TaskChecklistItem>& items);
    void clear();

    state::ProviderContainer& container_;
    QString taskId_;
    TaskSection* section_ = nullptr;
    QList<TaskChecklistItem> items_;
    bool expanded_ = false;
    bool loaded_ = false;
};

} // namespace tl
