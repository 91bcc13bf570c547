#pragma once

// Desktop notifications: show, replace and remove them, and hear which one the user clicked.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tl::os {

enum class NotificationStyle {
    Message, // the desktop's own sound
    InAppMessage, // silent: the app plays its own ding
    Buzz,
    Alarm, // critical, never expires
};

struct NotificationRequest {
    int id = 0; // the app's id; showing the same id again replaces the notification
    QString title;
    QString body;
    QString payload; // handed back when the user clicks it
    NotificationStyle style = NotificationStyle::Message;
};

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // Shows `request` (the service answers later; a refusal falls back to the balloon). False
    // when nothing could be raised at all.
    virtual bool show(const NotificationRequest& request) = 0;
    // Removes the notification with the app's id `id`, if this process showed it.
    virtual void cancel(int id) = 0;

signals:
    // The user clicked a notification this process showed.
    void activated(const QString& payload);
};

// What is used where the desktop has no notification service (or it refuses or vanishes):
// the tray's balloon. Returns whether it was shown.
using BalloonFallback = std::function<bool(const QString& title, const QString& body)>;

// The freedesktop Notifications service on the session bus (Linux), falling back to `balloon`.
std::unique_ptr<DesktopNotifications> createDesktopNotifications(BalloonFallback balloon);

} // namespace tl::os
