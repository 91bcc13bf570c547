#pragma once

#include <QObject>

namespace tl {

// The unread count on the main window's taskbar button. Ignores an unchanged count; a negative
// one counts as 0. The tray draws the overlay on `countChanged`.
class TaskbarBadgeService : public QObject {
    Q_OBJECT
public:
    static TaskbarBadgeService& instance();
    static void update(int count) { instance().set(count); }

    int count() const { return count_; }

signals:
    void countChanged(int count);

private:
    void set(int count);
    int count_ = 0;
};

} // namespace tl
