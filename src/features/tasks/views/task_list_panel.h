#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/state/provider_container.h"
#include "src/features/tasks/providers/task_list.h"

class QStackedWidget;

namespace tl {

class EmptyState;
class LoadingView;
namespace list {
class ListView;
}

// The task cards of `filteredTasksProvider` on one painted list, with the loading, error and
// empty states. Wide: cards marked by `selectedTaskProvider`, a framed empty state with the
// create button. Narrow: no selection, a plain empty state, pull to refresh.
class TaskListPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Wide, Narrow };
    // Dragging past the top by this much refreshes (narrow only).
    static constexpr int kPullThreshold = 72;

    TaskListPanel(
        state::ProviderContainer& container, Mode mode, std::function<void()> onCreate, QWidget* parent = nullptr);
    ~TaskListPanel() override;

    list::ListView* view() const { return view_; }
    int rowCount() const;
    const Task* taskAt(int row) const;
    bool isRefreshing() const { return refreshing_; }
    QWidget* currentState() const;

signals:
    void taskActivated(const QString& taskId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Source;
    void show(const state::AsyncValue<QList<TaskList::Entry>>& value);
    void setSelected(const std::optional<QString>& id);
    bool atTop() const;
    void pulled(int distance);
    void startRefresh();

    state::ProviderContainer& container_;
    Mode mode_;
    std::unique_ptr<Source> source_;
    QStackedWidget* stack_ = nullptr;
    list::ListView* view_ = nullptr;
    QWidget* listPage_ = nullptr;
    LoadingView* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* empty_ = nullptr;
    LoadingView* pullSpinner_ = nullptr;
    bool refreshing_ = false;
    int pressY_ = -1;
    int wheelPull_ = 0;
    qint64 lastWheelMs_ = 0;
};

} // namespace tl
