#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "platform/os/desktop_notifications.h"
#include "src/core/services/sound_fx.h"

namespace tl {

namespace routing {
class Router;
}
namespace supabase {
class SupabaseClient;
}

// What the notifications need from the window: bring it forward, whether it is wide (≥ 900 px),
// select a task in the wide layout.
struct PushHooks {
    std::function<void()> bringToFront;
    std::function<bool()> isWide;
    std::function<void(const QString& taskId)> selectTask;
};

// A data message of push messaging: its own notification part (title, body) when it has one,
// and its data of strings.
struct PushMessage {
    std::optional<QString> notificationTitle;
    std::optional<QString> notificationBody;
    bool hasNotificationPart = false;
    QJsonObject data;
    int hash = 0;
};

// What a push data message asks for.
struct PushDecision {
    enum class Kind { Nothing, CancelCall, IncomingCall, Show } kind = Kind::Nothing;
    QString callId;
    os::NotificationRequest request;
};
PushDecision decidePushMessage(const PushMessage& message, int clockId);

// The window's desktop notifications and their taps: chat toasts with their ding, task
// notifications, the urgent alert's removal, and routing a clicked notification inside the app
// (kept until the signed-in app hands over its router).
class PushService {
public:
    static constexpr int kUrgentId = 911;
    static constexpr int kCallId = 912;
    static constexpr int kTestId = 914;

    PushService(std::shared_ptr<os::DesktopNotifications> notifications, SoundOutputFactory sounds, PushHooks hooks);

    // The epoch milliseconds modulo 2^30.
    static int clockId();

    QCoro::Task<> init();

    void showLocalMessage(const QString& title, const QString& body, const QString& groupId, bool mentionsMe);
    void showTaskNotification(const QString& title, const QString& body, const QString& taskId);
    QString showTestNotification();
    void cancelCall();
    void cancelAlarm();
    // The push data-message handler; no transport on this platform calls it.
    void handlePushMessage(const PushMessage& message);
    QCoro::Task<> unregisterToken(supabase::SupabaseClient* client, QString userId);

    void attachRouter(routing::Router* router);
    void openWhatsNew();
    // A click on a notification (or the payload a start was launched with).
    void handleTap(const QString& payload);

    QSet<QString>& shownIncomingCallIds() { return shownIncomingCallIds_; }
    std::optional<QString> pendingPayload() const { return pendingPayload_; }

private:
    void ensureInitialised();
    bool show(const os::NotificationRequest& request);
    void navigate(const QString& payload);
    void route(const QString& payload);
    void pushWhatsNew();

    std::shared_ptr<os::DesktopNotifications> notifications_;
    SoundFx ding_;
    PushHooks hooks_;
    bool initialised_ = false;
    QPointer<routing::Router> router_;
    std::optional<QString> pendingPayload_;
    bool whatsNewPending_ = false;
    QSet<QString> shownIncomingCallIds_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tl
