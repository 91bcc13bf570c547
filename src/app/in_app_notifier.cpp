/*
 * Turns realtime database changes into in-app signals for the signed-in user: message toasts, the
 * buzz and alarm pages, and the desktop ringtone for incoming calls. start builds one channel
 * through a RealtimeGuard, and each handler runs its body inside guarded, which logs and drops any
 * event whose body throws. ringingCallId_ and ringTimer_ hold the single ringing call, shared by
 * startDesktopRing, ringTimedOut, stopDesktopRing and stop. inAppNotifierProvider creates one
 * notifier per signed-in user and stops it on dispose.
 */
#include "src/app/in_app_notifier.h"

#include "platform/routing/router.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "src/app/router.h"
#include "src/core/models/call.h"
#include "src/core/models/route_payloads.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/desktop_services.h"
#include "src/core/services/realtime_guard.h"
#include "src/core/utils/notification_texts.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"

#include <QDebug>

namespace tl {

namespace {

// Thrown by text for a column of the wrong type; guarded catches it as a std::exception.
struct RowTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text column: none when missing or null; another type aborts the event.
std::optional<QString> text(const QJsonObject& row, const char* column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RowTypeError(std::string("cột ") + column + " sai kiểu");
    return value.toString();
}

void callLog(const QString& line)
{
    qDebug().noquote() << line;
}

} // namespace

// Does nothing until start is called.
InAppNotifier::InAppNotifier(state::ProviderContainer& container, BackgroundEnvironment env)
    : container_(&container)
    , env_(std::move(env))
{
}

// Stops the ringtone, the ring timer and the channel when the notifier is destroyed.
InAppNotifier::~InAppNotifier()
{
    stop();
}

// Catches any std::exception from the body, logs it with the handler's name and drops the event,
// so a bad row never escapes into the realtime callback.
template <typename F> void InAppNotifier::guarded(const char* handler, F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("[notify] %1: bỏ sự kiện: %2")
                                  .arg(QString::fromUtf8(handler), QString::fromUtf8(error.what()));
    }
}

void InAppNotifier::start()
{
    // A second call does nothing while a guard exists, and a missing container makes the notifier
    // inert.
    if (guard_ || !container_)
        return;
    supabase::RealtimeClient* realtime = nullptr;
    // If the backend client can't be reached, start returns with guard_ still empty, so a later
    // start can try again.
    try {
        realtime = &backendClient(*container_).realtime();
    } catch (const std::exception&) {
        return;
    }
    // The realtime callbacks hold the notifier weakly and skip events that arrive after it is
    // destroyed.
    QPointer<InAppNotifier> self(this);
    // Registers five change handlers on the topic's channel; each passes the row's new record to a
    // member handler.
    auto build = [self, realtime](const QString& topic) {
        auto channel = realtime->channel(topic);
        auto on = [&channel, self](
                      const char* event, const char* table, void (InAppNotifier::*handler)(const QJsonObject&)) {
            channel->onPostgresChanges({.event = QLatin1String(event), .table = QLatin1String(table)},
                [self, handler](const supabase::PostgresChangePayload& change) {
                    if (self)
                        (self->*handler)(change.newRecord);
                });
        };
        on("INSERT", "messages", &InAppNotifier::onInsert);
        on("INSERT", "urgent_alerts", &InAppNotifier::onUrgentAlert);
        on("INSERT", "calls", &InAppNotifier::onIncomingCall);
        on("UPDATE", "calls", &InAppNotifier::onCallEnded);
        on("UPDATE", "call_participants", &InAppNotifier::onMyParticipantChanged);
        return channel;
    };
    guard_ = std::make_unique<RealtimeGuard>(
        QStringLiteral("in-app-notify"), build, std::function<void()>(), true, GuardEnvironment {.realtime = realtime});
    guard_->start();
}

// Drops the ring timer first so it can't fire during teardown, silences the ringtone only while a
// call rings, and disposes the channel. A second call does nothing.
void InAppNotifier::stop()
{
    ringTimer_.reset();
    if (ringingCallId_) {
        ringingCallId_.reset();
        if (container_)
            container_->read(ringtoneServiceProvider)->stop();
    }
    if (guard_) {
        guard_->dispose();
        guard_.reset();
    }
}

std::optional<QString> InAppNotifier::userId() const
{
    return container_ ? container_->read(currentUserIdProvider) : std::nullopt;
}

bool InAppNotifier::inForeground() const
{
    return container_ && container_->read(appVisibilityProvider).visibility == AppVisibility::Foreground;
}

void InAppNotifier::bringToFront()
{
    if (!container_)
        return;
    if (const auto bring = container_->read(pushHooksProvider).bringToFront)
        bring();
}

void InAppNotifier::onInsert(const QJsonObject& row)
{
    guarded("_onInsert", [&] {
        // Read the columns now, so that a wrongly typed one drops the event here.
        text(row, "group_id");
        text(row, "sender_id");
        text(row, "content_type");
        text(row, "content");
        handleInsert(row);
    });
}

// The row is taken by value so it stays alive across the awaits. Own messages, system messages, a
// chat already open in the foreground, and unknown or muted groups are all dropped; any other
// message becomes a local toast.
QCoro::Task<> InAppNotifier::handleInsert(QJsonObject row)
{
    QPointer<InAppNotifier> self(this);
    const std::optional<QString> groupId = text(row, "group_id");
    const std::optional<QString> senderId = text(row, "sender_id");
    const std::optional<QString> me = userId();
    if (!groupId || !senderId || !container_ || *senderId == me)
        co_return;
    const QJsonValue metadata = row.value(QStringLiteral("metadata"));
    if (metadata.isObject() && metadata.toObject().value(QStringLiteral("kind")).toString() == QStringLiteral("buzz")) {
        // Only one buzz page opens at a time; further buzzes are dropped until showBuzz clears the
        // flag.
        if (buzzOpen_)
            co_return;
        // Flag it at once: a second buzz during the name lookup is dropped too.
        buzzOpen_ = true;
        const QString name = co_await senderName(*senderId);
        // The notifier may have been destroyed during the lookup.
        if (!self)
            co_return;
        co_await showBuzz(*groupId, name);
        co_return;
    }
    const QString contentType = text(row, "content_type").value_or(QString());
    if (contentType == QStringLiteral("system"))
        co_return;
    // A chat that is open while the window is in the background still gets a toast.
    if (container_->read(currentChatIdProvider) == groupId && inForeground())
        co_return;
    // If the group list hasn't loaded yet, the message is dropped with no toast.
    const auto groups = container_->read(allGroupsProvider);
    const GroupList* list = groups.valueOrNull();
    const GroupWithPreview* group = list ? list->find(*groupId) : nullptr;
    if (!group || group->isMuted())
        co_return;
    const QString title = group->displayName();
    const GroupType type = group->group.type.value();
    const QString content = text(row, "content").value_or(QString());
    const std::optional<Profile> profile = container_->read(currentProfileProvider);
    // Without a profile, the mention check gets an empty name.
    const bool mentions
        = notification_texts::mentionsMe(contentType, content, profile ? profile->displayName : QString());
    const QString preview = notification_texts::previewOf(contentType, content);
    const QString name = co_await senderName(*senderId);
    if (!self || !container_)
        co_return;
    const QString body = notification_texts::toastBody(name, preview, mentions, type);
    container_->read(pushServiceProvider)->showLocalMessage(title, body, *groupId, mentions);
}

// A name is cached per user. When the profile has an empty display name, the fallback is cached
// too; when the query throws, nothing is cached and the next message tries again.
QCoro::Task<QString> InAppNotifier::senderName(QString userId)
{
    const auto cached = names_.constFind(userId);
    if (cached != names_.constEnd())
        co_return cached.value();
    QPointer<InAppNotifier> self(this);
    QString name = QStringLiteral("Ai đó");
    try {
        if (!container_)
            co_return name;
        auto query = backendClient(*container_).from(QStringLiteral("profiles")).select(QStringLiteral("display_name"));
        query.eq(QStringLiteral("id"), userId).maybeSingle();
        const QJsonValue found = co_await query;
        const QString stored = found.toObject().value(QStringLiteral("display_name")).toString();
        if (!stored.isEmpty())
            name = stored;
        if (self)
            names_.insert(userId, name);
    } catch (const std::exception&) {
    }
    co_return name;
}

// The flag is cleared only after the awaited push of the buzz page completes, or at once when
// there is no active router.
QCoro::Task<> InAppNotifier::showBuzz(QString groupId, QString senderName)
{
    QPointer<InAppNotifier> self(this);
    buzzOpen_ = true;
    bringToFront();
    QPointer<routing::Router> router = container_ ? container_->read(activeRouterProvider) : nullptr;
    if (router) {
        auto done = router->push(QStringLiteral("/buzz"), BuzzPayload {senderName, groupId});
        co_await done;
    }
    if (self)
        buzzOpen_ = false;
}

// Acts only on alerts for the current user and skips them while the alarm is already playing. A
// missing or blank title falls back to a fixed text.
void InAppNotifier::onUrgentAlert(const QJsonObject& row)
{
    guarded("_onUrgentAlert", [&] {
        const std::optional<QString> target = text(row, "target_user_id");
        const std::optional<QString> storedTitle = text(row, "title");
        const std::optional<QString> body = text(row, "body");
        if (!target || !container_ || target != userId())
            return;
        if (container_->read(alarmServiceProvider)->isPlaying())
            return;
        if (!inForeground())
            bringToFront();
        const QString title
            = storedTitle && !storedTitle->trimmed().isEmpty() ? *storedTitle : QStringLiteral("Thông báo khẩn cấp");
        if (QPointer<routing::Router> router = container_->read(activeRouterProvider))
            router->push(QStringLiteral("/alarm"), AlarmPayload {title, body.value_or(QString())});
    });
}

// Logs every row first, then ignores the user's own calls, calls not ringing, and any call while
// another one is active. The shared set of shown ids in the push service keeps one call from
// ringing twice.
void InAppNotifier::onIncomingCall(const QJsonObject& row)
{
    guarded("_onIncomingCall", [&] {
        const Call call = Call::fromJson(row);
        const std::optional<CallState> active = container_ ? container_->read(activeCallProvider) : std::nullopt;
        callLog(QStringLiteral("[CALL] _onIncomingCall id=%1 status=%2 callerId=%3 activeCallId=%4")
                    .arg(call.id, call.status.text(), call.callerId, active ? active->callId : QStringLiteral("null")));
        if (!container_ || call.callerId == userId() || call.status.value() != CallStatus::Ringing)
            return;
        if (active)
            return;
        QSet<QString>& shown = container_->read(pushServiceProvider)->shownIncomingCallIds();
        if (shown.contains(call.id))
            return;
        shown.insert(call.id);
        container_->notifier(incomingCallProvider)->ring(call.id);
        startDesktopRing(call.id);
    });
}

// Replaces any earlier timer. The timer carries its call id, so ringTimedOut ignores a timeout
// that belongs to a call no longer ringing.
void InAppNotifier::startDesktopRing(const QString& callId)
{
    ringingCallId_ = callId;
    container_->read(ringtoneServiceProvider)->start(RingtoneKind::Incoming);
    ringTimer_.reset();
    QPointer<InAppNotifier> self(this);
    ringTimer_ = env_.startTimer(kRingTimeout, false, [self, callId] {
        if (self)
            self->ringTimedOut(callId);
    });
}

// When the ring times out, the user's participant row is marked missed unless it is already
// joined. The update runs on its own and its failures are ignored. The incoming state is then
// cleared and the ringtone stopped.
void InAppNotifier::ringTimedOut(const QString& callId)
{
    if (ringingCallId_ != callId || !container_)
        return;
    if (const std::optional<QString> me = userId()) {
        // The coroutine takes its inputs as parameters, so copies live in its frame after this
        // function returns. The container is held weakly and checked before use.
        [](QPointer<state::ProviderContainer> container, QString callId, QString me) -> QCoro::Task<> {
            try {
                if (!container)
                    co_return;
                const QJsonObject values {{QStringLiteral("status"), QStringLiteral("missed")}};
                auto query = backendClient(*container).from(QStringLiteral("call_participants")).update(values);
                query.eq(QStringLiteral("call_id"), callId)
                    .eq(QStringLiteral("user_id"), me)
                    .neq(QStringLiteral("status"), QStringLiteral("joined"));
                co_await query;
            } catch (const std::exception&) {
            }
        }(container_, callId, *me);
    }
    container_->notifier(incomingCallProvider)->clear(callId);
    stopDesktopRing(callId);
}

// Events for any call other than the ringing one leave the ringtone playing.
void InAppNotifier::stopDesktopRing(const QString& callId)
{
    if (ringingCallId_ != callId)
        return;
    ringTimer_.reset();
    ringingCallId_.reset();
    if (container_)
        container_->read(ringtoneServiceProvider)->stop();
}

// Removing the id from the shown set lets a later ringing event for the same id show again.
void InAppNotifier::endIncoming(const QString& callId)
{
    const std::shared_ptr<PushService> push = container_->read(pushServiceProvider);
    push->cancelCall();
    push->shownIncomingCallIds().remove(callId);
    // The platform's incoming-call display: none on the desktop.
    container_->notifier(incomingCallProvider)->clear(callId);
}

// Acts only on updates whose call is over; it ends the incoming state and stops the ring for that
// call.
void InAppNotifier::onCallEnded(const QJsonObject& row)
{
    guarded("_onCallEnded", [&] {
        const Call call = Call::fromJson(row);
        if (!container_ || !call.isOver())
            return;
        endIncoming(call.id);
        stopDesktopRing(call.id);
    });
}

// Any change of the user's own participant status away from ringing stops the ring. The incoming
// state is kept when that call is already active or being accepted, and ended otherwise.
void InAppNotifier::onMyParticipantChanged(const QJsonObject& row)
{
    guarded("_onMyParticipantChanged", [&] {
        const std::optional<QString> user = text(row, "user_id");
        const std::optional<QString> callId = text(row, "call_id");
        const std::optional<QString> status = text(row, "status");
        if (!user || !callId || !container_ || user != userId() || !status || *status == QStringLiteral("ringing"))
            return;
        stopDesktopRing(*callId);
        const std::optional<CallState> active = container_->read(activeCallProvider);
        if (active && active->callId == *callId)
            return;
        if (container_->notifier(activeCallProvider)->isAcceptingCall(*callId))
            return;
        endIncoming(*callId);
    });
}

// Watching the user id rebuilds the notifier on each sign-in and sign-out; there is no notifier
// without a user. onDispose stops the old notifier before it is released.
const state::Provider<std::shared_ptr<InAppNotifier>> inAppNotifierProvider {
    [](state::Ref& ref) -> std::shared_ptr<InAppNotifier> {
        if (!ref.watch(currentUserIdProvider))
            return nullptr;
        auto notifier = std::make_shared<InAppNotifier>(ref.container(), ref.read(backgroundEnvironmentProvider));
        notifier->start();
        ref.onDispose([notifier] { notifier->stop(); });
        return notifier;
    },
    state::ProviderOptions {.name = "inAppNotifierProvider"}};

} // namespace tl
