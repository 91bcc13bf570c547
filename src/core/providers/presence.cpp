/*
 * Tracks who is online through a realtime presence channel named online-users, and remembers when
 * each user was last seen. For each signed-in user the notifier first gets the device id, then
 * opens the channel and seeds last-seen times from profiles; it tracks its own payload only while
 * the app is in the foreground and the channel is subscribed. Each presence sync replaces the
 * online set and records departures in lastSeen and leftAt, and the per-user providers answer from
 * that state.
 */
#include "src/core/providers/presence.h"

#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/services/device_id.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace tl {

namespace {

// Keeps the later of the stored sighting and `at`.
void keepLatest(QHash<QString, QDateTime>& lastSeen, const QString& id, const QDateTime& at)
{
    // Example: with 10:00 stored, an at of 09:59 keeps 10:00 and an at of 10:01 replaces it; a
    // missing entry takes at.
    const auto seen = lastSeen.constFind(id);
    if (seen == lastSeen.constEnd() || seen.value() < at)
        lastSeen.insert(id, at);
}

} // namespace

bool PresenceState::isOnline(const QString& userId, const QDateTime& now) const
{
    if (onlineIds.contains(userId))
        return true;
    const auto seen = lastSeen.constFind(userId);
    if (seen == lastSeen.constEnd())
        return false;
    const auto left = leftAt.constFind(userId);
    // A departure recorded at or after the last sighting means the user left, so they are offline
    // at once, without the grace period.
    if (left != leftAt.constEnd() && !(seen.value() > left.value()))
        return false;
    // Otherwise a sighting fewer than kGraceSeconds seconds before now still counts as online.
    return seen.value().msecsTo(now) < kGraceSeconds * 1000;
}

std::optional<QDateTime> PresenceState::lastSeenOf(const QString& userId, const QDateTime& now) const
{
    if (onlineIds.contains(userId))
        return now;
    const auto seen = lastSeen.constFind(userId);
    if (seen == lastSeen.constEnd())
        return std::nullopt;
    return seen.value();
}

const state::ProviderFamily<bool, QString> isUserOnlineProvider {
    [](state::Ref& ref, const QString& userId) {
        if (userId.isEmpty())
            return false;
        return ref.watch(presenceProvider).isOnline(userId);
    },
    state::ProviderOptions {.name = "isUserOnlineProvider"}};

const state::ProviderFamily<std::optional<QDateTime>, QString> userLastSeenProvider {
    [](state::Ref& ref, const QString& userId) -> std::optional<QDateTime> {
        if (userId.isEmpty())
            return std::nullopt;
        return ref.watch(presenceProvider).lastSeenOf(userId);
    },
    state::ProviderOptions {.name = "userLastSeenProvider"}};

PresenceNotifier::~PresenceNotifier()
{
    teardown();
}

QSet<QString> PresenceNotifier::onlineIdsOf(const QMap<QString, QList<QJsonObject>>& presence)
{
    QSet<QString> ids;
    for (auto it = presence.constBegin(); it != presence.constEnd(); ++it) {
        if (it.value().isEmpty())
            continue;
        // The first entry's user_id names the user, with the presence key as fallback; keys with
        // no entries are skipped.
        const QJsonValue id = it.value().first().value(QStringLiteral("user_id"));
        ids.insert(id.isString() ? id.toString() : it.key());
    }
    return ids;
}

PresenceState PresenceNotifier::build()
{
    const std::optional<QString> userId = ref().watch(currentUserIdProvider);
    // Registered before the early return, so a build without a user still tears down on dispose.
    ref().onDispose([this] { teardown(); });
    if (!userId)
        return {};
    userId_ = *userId;
    start();
    // The current visibility is applied at once because the listener reports only changes; before
    // subscription this only sets foreground_, and tracking waits for Subscribed.
    applyForeground(ref().read(appVisibilityProvider).visibility == AppVisibility::Foreground);
    ref().listen(
        appVisibilityProvider, [this](const std::optional<AppVisibilityState>&, const AppVisibilityState& next) {
            applyForeground(next.visibility == AppVisibility::Foreground);
        });
    return {};
}

QJsonObject PresenceNotifier::payload() const
{
    return {{QStringLiteral("user_id"), userId_}, {QStringLiteral("device_id"), deviceId_},
        {QStringLiteral("platform"), QStringLiteral("windows")}};
}

QCoro::Task<> PresenceNotifier::start()
{
    const std::shared_ptr<bool> disposed = disposed_;
    const auto life = lifetime();
    const QString deviceId = co_await DeviceId::get();
    // Both were taken before awaiting the device id; if the notifier was disposed meanwhile, no
    // channel is opened.
    if (*disposed || !life)
        co_return;
    deviceId_ = deviceId;
    openChannel();
    fetchLastSeen();
}

void PresenceNotifier::openChannel()
{
    if (userId_.isEmpty())
        return;
    supabase::SupabaseClient* client = nullptr;
    try {
        client = &backendClient(ref());
    } catch (const std::exception&) {
        return;
    }
    supabase::ChannelOptions options;
    options.presence.key = userId_;
    realtime_ = &client->realtime();
    channel_ = client->realtime().channel(QStringLiteral("online-users"), options);
    // The callbacks hold a QPointer, so channel events that arrive after the notifier is gone do
    // nothing.
    QPointer<PresenceNotifier> self(this);
    channel_->onPresenceSync([self] {
        if (self)
            self->onSync();
    });
    channel_->subscribe([self](supabase::SubscribeStatus status, const QString&) {
        if (!self)
            return;
        if (status == supabase::SubscribeStatus::Subscribed) {
            self->subscribed_ = true;
            self->trackIfReady();
        } else {
            // Any other status marks the channel down and moves everyone who was online into
            // lastSeen.
            self->subscribed_ = false;
            self->onChannelDown();
        }
    });
}

void PresenceNotifier::applyForeground(bool foreground)
{
    // Repeated signals with the same visibility are ignored, so track and untrack are sent only on
    // a change.
    if (foreground == foreground_)
        return;
    foreground_ = foreground;
    if (foreground)
        trackIfReady();
    else
        untrackNow();
}

void PresenceNotifier::trackIfReady()
{
    if (!foreground_ || !subscribed_ || !channel_ || userId_.isEmpty())
        return;
    // The track runs as a detached coroutine that holds its own channel pointer; a failure is
    // dropped, and the next sync that lacks this user retries.
    [](std::shared_ptr<supabase::RealtimeChannel> channel, QJsonObject payload) -> QCoro::Task<> {
        try {
            co_await channel->track(payload);
        } catch (const std::exception&) {
        }
    }(channel_, payload());
}

void PresenceNotifier::untrackNow()
{
    if (!channel_ || !subscribed_)
        return;
    [](std::shared_ptr<supabase::RealtimeChannel> channel) -> QCoro::Task<> {
        try {
            co_await channel->untrack();
        } catch (const std::exception&) {
        }
    }(channel_);
}

void PresenceNotifier::onSync()
{
    if (!channel_)
        return;
    const QSet<QString> ids = onlineIdsOf(channel_->presenceState());
    applyOnline(ids);
    if (foreground_ && subscribed_ && !userId_.isEmpty() && !ids.contains(userId_))
        trackIfReady();
}

void PresenceNotifier::applyOnline(const QSet<QString>& ids)
{
    const QDateTime now = QDateTime::currentDateTime();
    PresenceState next = state();
    // Each user in the old set but not the new one gets now as both sighting and departure; the
    // new set then replaces the old.
    for (const QString& id : std::as_const(next.onlineIds)) {
        if (ids.contains(id))
            continue;
        keepLatest(next.lastSeen, id, now);
        next.leftAt.insert(id, now);
    }
    next.onlineIds = ids;
    setState(std::move(next));
}

void PresenceNotifier::onChannelDown()
{
    // Writes nothing unless mounted; with nobody online there is nothing to record.
    if (!mounted() || state().onlineIds.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    PresenceState next = state();
    for (const QString& id : std::as_const(next.onlineIds))
        keepLatest(next.lastSeen, id, now);
    next.onlineIds.clear();
    setState(std::move(next));
}

QCoro::Task<> PresenceNotifier::fetchLastSeen()
{
    const auto life = lifetime();
    QJsonValue rows;
    try {
        rows
            = co_await backendClient(ref()).from(QStringLiteral("profiles")).select(QStringLiteral("id, last_seen_at"));
    } catch (const std::exception&) {
        co_return;
    }
    if (!life)
        co_return;
    PresenceState next = state();
    for (const QJsonValue& value : rows.toArray()) {
        const QJsonObject row = value.toObject();
        const QString id = row.value(QStringLiteral("id")).toString();
        const std::optional<IsoDateTime> at = IsoDateTime::parse(row.value(QStringLiteral("last_seen_at")).toString());
        if (id.isEmpty() || !at)
            continue;
        // Rows with no id or an unparsable last_seen_at are skipped; times are converted to local
        // time and merged by keepLatest, so a newer live sighting stays.
        keepLatest(next.lastSeen, id, at->toLocal());
    }
    setState(std::move(next));
}

void PresenceNotifier::teardown()
{
    *disposed_ = true;
    subscribed_ = false;
    // std::exchange clears channel_ first, so a second teardown, on dispose and then in the
    // destructor, finds nothing to remove.
    if (auto channel = std::exchange(channel_, nullptr)) {
        if (realtime_)
            realtime_->removeChannel(channel);
    }
}

} // namespace tl
