#pragma once

// The deadline area of the task detail: the pending extension banner (owners decide, the
// requester changes or withdraws), the assignee's commitment card, the row of members who
// committed to the current due date, and the owners' reminder button.

#include <QWidget>

namespace tl {

namespace state {
class ProviderContainer;
}
struct Task;

class TaskDeadlineArea : public QWidget {
    Q_OBJECT
public:
    TaskDeadlineArea(state::ProviderContainer& container, const QString& taskId, QWidget* parent = nullptr);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy, const QString& running = {});

private:
    void rebuild();
    QWidget* banner(const Task& task, bool owner, const QString& user);
    QWidget* commitCard(const Task& task);
    QWidget* confirmedRow(const Task& task, const QStringList& ids);
    QWidget* remindButton(const Task& task);

    state::ProviderContainer& container_;
    QString taskId_;
    bool busy_ = false;
    QString running_;
};

} // namespace tl
