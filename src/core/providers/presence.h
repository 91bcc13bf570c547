#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "platform/state/providers.h"

namespace tl {

namespace supabase {
class RealtimeChannel;
class RealtimeClient;
} // namespace supabase

// Who is online now and when each user was last seen.
struct PresenceState {
    static constexpr qint64 kGraceSeconds = 120;

    QSet<QString> onlineIds; // present on the channel at the last sync
    QHash<QString, QDateTime> lastSeen; // stored last_seen_at, or when seen leaving or when the channel fell
    QHash<QString, QDateTime> leftAt; // when each was last seen leaving

    // On the channel; otherwise seen less than 120 s ago and not since gone. Only instants are
    // compared, so the default clock is UTC: it spares the zone lookup of a local reading on
    // every peer row each time presence changes.
    bool isOnline(const QString& userId, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    std::optional<QDateTime> lastSeenOf(
        const QString& userId, const QDateTime& now = QDateTime::currentDateTime()) const;

    bool operator==(const PresenceState&) const = default;
};

// Announces the signed-in user on "online-users" while the app is in the foreground, keeps the
// online set from the channel's syncs and reads everyone's last_seen_at once per sign-in.
class PresenceNotifier : public state::Notifier<PresenceState> {
public:
    ~PresenceNotifier() override;

    // Each presence key's first payload's "user_id" (the key when it has none).
    static QSet<QString> onlineIdsOf(const QMap<QString, QList<QJsonObject>>& presence);

protected:
    PresenceState build() override;

private:
    QCoro::Task<> start();
    void openChannel();
    void applyForeground(bool foreground);
    void trackIfReady();
    void untrackNow();
    void onSync();
    void applyOnline(const QSet<QString>& ids);
    void onChannelDown();
    QCoro::Task<> fetchLastSeen();
    void teardown();
    QJsonObject payload() const;

    supabase::RealtimeClient* realtime_ = nullptr;
    std::shared_ptr<supabase::RealtimeChannel> channel_;
    QString userId_;
    QString deviceId_;
    bool foreground_ = false;
    bool subscribed_ = false;
    std::shared_ptr<bool> disposed_ = std::make_shared<bool>(false);
};

inline const state::NotifierProvider<PresenceNotifier> presenceProvider {{.name = "presenceProvider"}};

// Keyed by a user id (empty: nobody).
extern const state::ProviderFamily<bool, QString> isUserOnlineProvider;
extern const state::ProviderFamily<std::optional<QDateTime>, QString> userLastSeenProvider;

} // namespace tl
