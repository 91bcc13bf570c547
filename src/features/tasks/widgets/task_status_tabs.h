#pragma once

#include <QWidget>

#include "platform/state/provider_container.h"

namespace tl {

class TaskStatusTab;

// "Đang làm" and "Đã xong" side by side in one box; follows and sets the list filter's status.
class TaskStatusTabs : public QWidget {
    Q_OBJECT
public:
    explicit TaskStatusTabs(state::ProviderContainer& container, QWidget* parent = nullptr);

    QString active() const { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const QString& status);

    state::ProviderContainer& container_;
    TaskStatusTab* doing_ = nullptr;
    TaskStatusTab* done_ = nullptr;
    QString active_;
};

} // namespace tl
