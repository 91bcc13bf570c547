#pragma once

// The "Nhật ký" tab: the task's activity rows, newest first, one sentence each (who, what, the
// detail) with a relative time, on the painted list.

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

namespace tl {

namespace state {
class ProviderContainer;
}
namespace list {
class ListView;
}

class TaskActivityLogView : public QWidget {
    Q_OBJECT
public:
    TaskActivityLogView(state::ProviderContainer& container, const QString& taskId, QWidget* parent = nullptr);
    ~TaskActivityLogView() override;
    list::ListView* view() const { return view_; }
    int rowCount() const;
    QString sentenceAt(int row) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Source;
    void watchRows();
    state::ProviderContainer& container_;
    QString taskId_;
    QLabel* empty_ = nullptr;
    QProgressBar* loading_ = nullptr;
    list::ListView* view_ = nullptr;
    std::unique_ptr<Source> source_;
    bool watching_ = false;
};

} // namespace tl
