/*
 * Turns push data messages and local events into desktop notifications and routes taps on them
 * inside the app. decidePushMessage is a pure function that picks a kind and a request.
 * PushService shows requests through the shared DesktopNotifications and connects to its activated
 * signal once, in ensureInitialised. Taps go through handleTap to route, which runs after a zero
 * timer. A tap that comes before attachRouter is kept in pendingPayload_, and a What's New request
 * in whatsNewPending_; both are replayed when a router is attached.
 */
#include "src/core/providers/push_service.h"

#include "platform/routing/router.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace tl {

namespace {

void log(const QString& line)
{
    qDebug().noquote() << line;
}

// A missing key and a non-string value both read as an empty string, which the callers treat as
// absent.
QString dataText(const QJsonObject& data, const char* key)
{
    return data.value(QLatin1String(key)).toString();
}

} // namespace

// Has no side effects; the caller passes in clockId, so the id a buzz notification gets is fixed
// outside this function.
PushDecision decidePushMessage(const PushMessage& message, int clockId)
{
    PushDecision out;
    // Messages that carry their own notification part stay Nothing; only pure data messages are
    // handled here.
    if (message.hasNotificationPart)
        return out;
    const QJsonObject& data = message.data;
    const QString call = dataText(data, "call");
    // The call checks come first, so a message whose call is cancel or true never shows a toast,
    // even if it has a title.
    if (call == QStringLiteral("cancel")) {
        out.kind = PushDecision::Kind::CancelCall;
        out.callId = dataText(data, "call_id");
        return out;
    }
    if (call == QStringLiteral("true")) {
        out.kind = PushDecision::Kind::IncomingCall;
        out.callId = dataText(data, "call_id");
        return out;
    }
    const bool urgent = dataText(data, "urgent") == QStringLiteral("true");
    const bool buzz = dataText(data, "buzz") == QStringLiteral("true");
    // A notification title that is present wins over the data title, even when it is empty;
    // trimming makes whitespace-only text count as empty.
    QString title = message.notificationTitle.value_or(dataText(data, "title")).trimmed();
    QString body = message.notificationBody.value_or(dataText(data, "body")).trimmed();
    // Plain messages with no text are dropped, but an urgent or buzz flag forces a toast, filled
    // with the default title and body below.
    if (!urgent && !buzz && title.isEmpty() && body.isEmpty())
        return out;
    if (title.isEmpty())
        title = QStringLiteral("TeamLume");
    if (body.isEmpty())
        body = QStringLiteral("Bạn có thông báo mới");
    out.kind = PushDecision::Kind::Show;
    out.request.title = title;
    out.request.body = body;
    out.request.payload = dataText(data, "group_id");
    // Urgent wins when both flags are set. Urgent toasts share kUrgentId, the id cancelAlarm
    // removes; buzz ones get the caller's clock id; plain ones use the message hash, so messages
    // with an equal hash get the same id.
    if (urgent) {
        out.request.id = PushService::kUrgentId;
        out.request.style = os::NotificationStyle::Alarm;
    } else if (buzz) {
        out.request.id = clockId;
        out.request.style = os::NotificationStyle::Buzz;
    } else {
        out.request.id = message.hash;
        out.request.style = os::NotificationStyle::Message;
    }
    return out;
}

PushService::PushService(
    std::shared_ptr<os::DesktopNotifications> notifications, SoundOutputFactory sounds, PushHooks hooks)
    : notifications_(std::move(notifications))
    , ding_(std::move(sounds))
    , hooks_(std::move(hooks))
{
}

int PushService::clockId()
{
    // Keeps the low 30 bits, so the id is a non-negative int; it repeats about every 12.4 days
    // (2^30 ms), and two calls in the same millisecond give the same id.
    return int(QDateTime::currentMSecsSinceEpoch() & ((qint64(1) << 30) - 1));
}

void PushService::ensureInitialised()
{
    // show and init both call this, and this guard makes sure the activated handler is connected
    // only once.
    if (initialised_)
        return;
    if (notifications_) {
        // The connection's context is the notifications object, which is shared and can outlive
        // this service; the weak token turns a late activation into a no-op once the service is
        // destroyed.
        std::weak_ptr<int> alive = alive_;
        QObject::connect(notifications_.get(), &os::DesktopNotifications::activated, notifications_.get(),
            [this, alive](const QString& payload) {
                if (alive.lock())
                    handleTap(payload);
            });
    }
    initialised_ = true;
}

QCoro::Task<> PushService::init()
{
    ensureInitialised();
    log(QStringLiteral("PushService: nền tảng không hỗ trợ FCM — chỉ dùng thông báo cục bộ."));
    co_return;
}

bool PushService::show(const os::NotificationRequest& request)
{
    ensureInitialised();
    if (!notifications_)
        return false;
    return notifications_->show(request);
}

void PushService::showLocalMessage(const QString& title, const QString& body, const QString& groupId, bool mentionsMe)
{
    // Each chat toast gets a fresh clock id, so successive toasts do not share an id unless they
    // fall in the same millisecond.
    show({.id = clockId(),
        .title = title,
        .body = body,
        .payload = groupId,
        .style = os::NotificationStyle::InAppMessage});
    // The ding plays even when no notification could be shown.
    ding_.play(mentionsMe ? QStringLiteral("sounds/mention.mp3") : QStringLiteral("sounds/mess.mp3"));
}

void PushService::showTaskNotification(const QString& title, const QString& body, const QString& taskId)
{
    // The task: prefix is what route recognises to open the task.
    show({.id = clockId(), .title = title, .body = body, .payload = QStringLiteral("task:") + taskId});
}

QString PushService::showTestNotification()
{
    // Uses the fixed kTestId; the returned hint is for the caller to show, whether or not the
    // toast appeared.
    show({.id = kTestId,
        .title = QStringLiteral("TeamLume"),
        .body = QStringLiteral("Thông báo thử — nếu bạn thấy dòng này thì thông báo đã hoạt động.")});
    return QStringLiteral("Đã gửi thông báo thử. Nếu không thấy banner, kiểm tra Trung tâm thông báo (góc phải "
                          "trên) và chế độ Tập trung / Không làm phiền.");
}

void PushService::cancelCall()
{
    if (notifications_)
        notifications_->cancel(kCallId);
}

void PushService::cancelAlarm()
{
    if (notifications_)
        notifications_->cancel(kUrgentId);
}

void PushService::handlePushMessage(const PushMessage& message)
{
    const PushDecision decision = decidePushMessage(message, clockId());
    switch (decision.kind) {
    case PushDecision::Kind::Nothing:
    case PushDecision::Kind::IncomingCall: // the call subsystem's presenter takes it
        break;
    case PushDecision::Kind::CancelCall:
        cancelCall();
        break;
    case PushDecision::Kind::Show:
        show(decision.request);
        break;
    }
}

QCoro::Task<> PushService::unregisterToken(supabase::SupabaseClient* client, QString userId)
{
    // Any std::exception, including the one for a missing client, is logged and swallowed, so
    // callers can await this without handling errors.
    try {
        if (!client)
            throw std::runtime_error("không có backend");
        // Only this user's rows whose device_name is in this one-entry list are deleted; rows with
        // other device names stay.
        const QStringList devices(QStringLiteral("Windows"));
        auto query = client->from(QStringLiteral("device_tokens")).delete_();
        query.eq(QStringLiteral("user_id"), userId).in(QStringLiteral("device_name"), devices);
        co_await query;
    } catch (const std::exception& error) {
        log(QStringLiteral("unregisterToken (xoá DB) lỗi: ") + QString::fromUtf8(error.what()));
    }
}

void PushService::attachRouter(routing::Router* router)
{
    // Attaching the same router again, or null while none is attached, changes nothing.
    if (router == router_)
        return;
    router_ = router;
    // The early tap is cleared before navigating, so it is replayed only once.
    if (pendingPayload_) {
        const QString payload = *pendingPayload_;
        pendingPayload_.reset();
        navigate(payload);
    }
    // std::exchange reads and clears the flag in one step, so a deferred What's New request is
    // pushed once.
    if (std::exchange(whatsNewPending_, false))
        pushWhatsNew();
}

void PushService::openWhatsNew()
{
    if (!router_) {
        whatsNewPending_ = true;
        return;
    }
    pushWhatsNew();
}

void PushService::handleTap(const QString& payload)
{
    // The window comes forward on every tap, even one with an empty payload or no router yet.
    if (hooks_.bringToFront)
        hooks_.bringToFront();
    if (payload.isEmpty())
        return;
    if (!router_) {
        // Only the latest early tap is kept; a second tap before attachRouter replaces the first.
        pendingPayload_ = payload;
        return;
    }
    navigate(payload);
}

void PushService::navigate(const QString& payload)
{
    std::weak_ptr<int> alive = alive_;
    // After the events already queued (the next frame).
    QTimer::singleShot(0, [this, alive, payload] {
        if (alive.lock() && router_)
            route(payload);
    });
}

void PushService::pushWhatsNew()
{
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (alive.lock() && router_)
            router_->push(QStringLiteral("/whats-new"));
    });
}

void PushService::route(const QString& payload)
{
    routing::Router& router = *router_;
    if (payload.startsWith(QStringLiteral("task:"))) {
        const QString taskId = payload.mid(5);
        // In the wide layout, with both hooks set, the task is selected in place on /tasks;
        // otherwise the detail page is pushed on top of /tasks.
        if (hooks_.isWide && hooks_.isWide() && hooks_.selectTask) {
            hooks_.selectTask(taskId);
            router.go(QStringLiteral("/tasks"));
        } else {
            router.go(QStringLiteral("/tasks"));
            router.push(QStringLiteral("/tasks/") + taskId);
        }
        return;
    }
    if (payload.startsWith(QStringLiteral("update:"))) {
        router.go(QStringLiteral("/settings"));
        router.push(QStringLiteral("/whats-new"));
        return;
    }
    if (payload.startsWith(QStringLiteral("call:"))) {
        const QString callId = payload.mid(5);
        // Each call id opens the incoming page at most once per service; an empty id or one
        // already in shownIncomingCallIds_ is ignored.
        if (callId.isEmpty() || shownIncomingCallIds_.contains(callId))
            return;
        shownIncomingCallIds_.insert(callId);
        router.push(QStringLiteral("/call/incoming/") + callId);
        return;
    }
    // Any other payload is taken as a group id. Comparing only the URL path means that at
    // /chat/abc?x=1 a tap with abc does nothing, so no duplicate page is pushed.
    const QString target = QStringLiteral("/chat/") + payload;
    if (QUrl(router.currentLocation()).path() == target)
        return;
    router.go(QStringLiteral("/chat"));
    router.push(target);
}

} // namespace tl
