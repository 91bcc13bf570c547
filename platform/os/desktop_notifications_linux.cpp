/*
 * Sends desktop notifications to the freedesktop Notifications service on the session bus without
 * blocking. show sends Notify asynchronously, and when the reply arrives it links the server's id
 * to the app's id and to the payload. That link lets a later show with the same app id replace the
 * notification, lets cancel close it, and lets ActionInvoked be traced back to a payload. A cancel
 * that arrives before the reply is kept in cancelled_ and carried out once the server answers, and
 * NotificationClosed drops both links. With no bus, or when Notify fails, the balloon is used
 * instead.
 */
#include "platform/os/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QVariantMap>

namespace tl::os {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

class FreedesktopNotifications : public DesktopNotifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(BalloonFallback balloon)
        : balloon_(std::move(balloon))
        , bus_(QDBusConnection::sessionBus())
    {
        // Without a bus no signals are connected, and show goes straight to the balloon.
        if (!bus_.isConnected())
            return;
        bus_.connect(kNotificationsService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
            SLOT(onActionInvoked(uint, QString)));
        bus_.connect(kNotificationsService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
            SLOT(onClosed(uint, uint)));
    }

    bool show(const NotificationRequest& request) override
    {
        if (!bus_.isConnected())
            return balloon_ && balloon_(request.title, request.body);
        QVariantMap hints;
        // -1 leaves expiry to the server. Alarm sets 0, which the specification treats as never
        // expiring.
        int timeout = -1;
        switch (request.style) {
        case NotificationStyle::InAppMessage:
            hints.insert(QStringLiteral("suppress-sound"), true);
            hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
            break;
        case NotificationStyle::Alarm:
            // Urgency is sent as a byte, the type the specification gives this hint; 2 means
            // critical.
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
            timeout = 0;
            break;
        case NotificationStyle::Buzz:
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
            break;
        case NotificationStyle::Message:
            break;
        }
        // 0 asks the server for a new notification, while a known server id asks it to replace
        // that one.
        const uint replaces = serverIds_.value(request.id, 0);
        QDBusMessage call
            = QDBusMessage::createMethodCall(kNotificationsService, kPath, kInterface, QStringLiteral("Notify"));
        // The arguments follow Notify's order: app name, replaces id, icon, summary, body, actions
        // as key and label pairs, hints and timeout. onActionInvoked matches the "default" key.
        call << QStringLiteral("TeamLume") << replaces << QStringLiteral("teamlume") << request.title << request.body
             << QStringList {QStringLiteral("default"), QStringLiteral("Mở")} << hints << timeout;
        // Never wait on the bus from the UI thread: the answer maps the ids when it comes.
        cancelled_.remove(request.id);
        // The call times out after 5000 ms. The watcher is parented to this object and deletes
        // itself once finished.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this, [this, request, replaces](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    qDebug().noquote() << "[notify] Notify lỗi, dùng balloon:" << reply.error().message();
                    if (balloon_)
                        balloon_(request.title, request.body);
                    return;
                }
                const uint serverId = reply.value();
                // The server may return a new id instead of reusing the replaced one; the old id's
                // payload is then dropped so it no longer routes clicks.
                if (replaces && replaces != serverId)
                    byServer_.remove(replaces);
                serverIds_.insert(request.id, serverId);
                byServer_.insert(serverId, request.payload);
                // A cancel that came in while the reply was pending is carried out now that the
                // server id is known.
                if (cancelled_.remove(request.id))
                    cancel(request.id);
            });
        // True only means the call was sent. A failed reply still falls back to the balloon later.
        return true;
    }

    void cancel(int id) override
    {
        const auto it = serverIds_.find(id);
        // An unknown id is either still awaiting its reply or was never shown. It is remembered so
        // the reply handler closes it, and the next show with that id clears it.
        if (it == serverIds_.end()) {
            cancelled_.insert(id);
            return;
        }
        if (!bus_.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            kNotificationsService, kPath, kInterface, QStringLiteral("CloseNotification"));
        call << it.value();
        bus_.asyncCall(call);
        // The links are dropped at once rather than waiting for NotificationClosed.
        byServer_.remove(it.value());
        serverIds_.erase(it);
    }

public slots:
    // The signals are bus-wide: only notifications this process raised are routed.
    void onActionInvoked(uint serverId, const QString& action)
    {
        const auto it = byServer_.constFind(serverId);
        // Only the default action, a click on the notification itself, is passed on; ids this
        // process did not record are ignored.
        if (it == byServer_.constEnd() || action != QStringLiteral("default"))
            return;
        emit activated(it.value());
    }

    // The close reason is ignored. Both links for that server id are dropped, so a later show with
    // the same app id creates a new notification.
    void onClosed(uint serverId, uint)
    {
        byServer_.remove(serverId);
        for (auto it = serverIds_.begin(); it != serverIds_.end(); ++it) {
            if (it.value() == serverId) {
                serverIds_.erase(it);
                break;
            }
        }
    }

private:
    BalloonFallback balloon_;
    QDBusConnection bus_;
    QHash<int, uint> serverIds_; // the app's id -> the server's
    QHash<uint, QString> byServer_; // the server's id -> payload
    QSet<int> cancelled_; // cancelled before the server answered
};

} // namespace

// The returned object owns the fallback and the bus connections.
std::unique_ptr<DesktopNotifications> createDesktopNotifications(BalloonFallback balloon)
{
    return std::make_unique<FreedesktopNotifications>(std::move(balloon));
}

} // namespace tl::os

#include "desktop_notifications_linux.moc"
