#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "src/core/models/app_notification.h"

namespace tl {

// One system notification: the type's icon on its accent, the title (bold while unread), the
// body (or, for a group of comment notifications, how many there are), the relative time and a
// status chip. The plain form sits in lists and popups; the card form stands alone.
class NotifRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        AppNotification notification;
        std::optional<int> groupCount; // 1 when absent
        std::optional<bool> unreadOverride;
        bool card = false;
        std::function<void()> onTap;
    };
    explicit NotifRow(Fields fields, QWidget* parent = nullptr);

    void setNotification(const AppNotification& notification);
    const AppNotification& notification() const { return fields_.notification; }
    bool isUnread() const;
    QString bodyText() const;
    QString chipText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Fields fields_;
    bool hovered_ = false;
};

// The icon and accent colour of a notification type.
struct NotifLook {
    QString icon;
    QColor accent;
};
NotifLook notifLook(const AppNotification& notification);

} // namespace tl
