#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tl::supabase {

class RealtimeClient;

enum class SubscribeStatus { Subscribed, ChannelError, TimedOut, Closed };
QString subscribeStatusName(SubscribeStatus status); // "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED"

enum class SendResult { Ok, TimedOut, Error };

struct ChannelOptions {
    struct Broadcast {
        bool ack = false;
        bool self = false;
    } broadcast;
    struct Presence {
        QString key;
    } presence;
    bool isPrivate = false;
};

// One database-change subscription: event "INSERT", "UPDATE", "DELETE" or "*"; an optional
// filter in the REST filter form ("group_id=eq.42").
struct PostgresChangesFilter {
    QString event = QStringLiteral("*");
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;
};

struct PostgresChangePayload {
    QString schema;
    QString table;
    QString eventType; // "INSERT", "UPDATE", "DELETE"
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
    QJsonValue errors;
};

using StatusCallback = std::function<void(SubscribeStatus, const QString& error)>;
using PostgresCallback = std::function<void(const PostgresChangePayload&)>;
// The whole broadcast message: {"type":"broadcast","event":…,"payload":{…}}.
using BroadcastCallback = std::function<void(const QJsonObject&)>;
using PresenceSyncCallback = std::function<void()>;

// presence key -> the presences under it; each holds the tracked payload and "presence_ref".
using PresenceState = QMap<QString, QList<QJsonObject>>;

namespace detail {
// One acknowledged push waiting for its answer; it finishes exactly once.
class PushWaiter : public QObject {
    Q_OBJECT
signals:
    void finished(tl::supabase::SendResult result);
};
} // namespace detail

// A realtime channel (topic) of the backend: database changes, broadcast and presence.
// Created by RealtimeClient::channel(); listeners are added before subscribe().
class RealtimeChannel : public QObject, public std::enable_shared_from_this<RealtimeChannel> {
    Q_OBJECT

public:
    enum class State { Closed, Joining, Joined, Leaving, Errored };

    ~RealtimeChannel() override;

    QString topic() const { return topic_; } // "realtime:" + the name given
    QString subTopic() const; // the name given
    State state() const { return state_; }
    const ChannelOptions& options() const { return options_; }

    RealtimeChannel& onPostgresChanges(PostgresChangesFilter filter, PostgresCallback callback);
    RealtimeChannel& onBroadcast(QString event, BroadcastCallback callback); // event "*" hears all
    RealtimeChannel& onPresenceSync(PresenceSyncCallback callback);

    // Joins; every later status (also those of automatic rejoins) reaches `callback`.
    // timeoutMs < 0 takes the client's default.
    void subscribe(StatusCallback callback = {}, int timeoutMs = -1);
    // Leaves; the status callback then hears CLOSED.
    void unsubscribe();

    // Broadcast on the joined channel. With ack on, waits for the server's answer; with ack
    // off, done once handed to the socket. Not joined: Error.
    QCoro::Task<SendResult> sendBroadcast(QString event, QJsonObject payload);
    QCoro::Task<SendResult> track(QJsonObject payload);
    QCoro::Task<SendResult> untrack();
    PresenceState presenceState() const { return presence_; }

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient* client, QString topic, ChannelOptions options);

    struct PostgresBinding {
        PostgresChangesFilter filter;
        PostgresCallback callback;
        qint64 serverId = -1;
    };

    QJsonObject joinPayload() const;
    void sendJoin();
    void scheduleRejoin();
    void setErrored(SubscribeStatus status, const QString& reason);
    void close(bool notify);
    void handleMessage(const QString& event, const QJsonObject& payload, const QString& ref, const QString& joinRef);
    void handleJoinReply(const QJsonObject& payload);
    void handlePresenceState(const QJsonObject& payload);
    void handlePresenceDiff(const QJsonObject& payload);
    void applyPresenceDiff(const QJsonObject& joins, const QJsonObject& leaves);
    void onSocketOpen();
    void onSocketError();
    void pushAccessToken(const QString& token);
    QString push(const QString& event, const QJsonObject& payload, int timeoutMs,
        std::shared_ptr<detail::PushWaiter> waiter = nullptr);
    void failPendingPushes();
    QCoro::Task<SendResult> pushAndWait(QString event, QJsonObject payload);
    void report(SubscribeStatus status, const QString& error = {});
    void finishPush(const QString& ref, SendResult result);

    QPointer<RealtimeClient> client_;
    QString topic_;
    ChannelOptions options_;
    State state_ = State::Closed;
    bool joinedOnce_ = false;
    int timeoutMs_ = 10000;
    QString joinRef_;
    QString joinToken_; // the access token the last join carried
    QString leaveRef_;
    QTimer joinTimer_;
    QTimer rejoinTimer_;
    int rejoinTries_ = 0;
    StatusCallback statusCallback_;
    std::vector<PostgresBinding> postgres_;
    std::vector<std::pair<QString, BroadcastCallback>> broadcast_;
    std::vector<PresenceSyncCallback> presenceSync_;
    PresenceState presence_;
    QString presenceJoinRef_;
    std::vector<QJsonObject> pendingDiffs_;
    struct PendingPush {
        std::unique_ptr<QTimer> timer;
        std::shared_ptr<detail::PushWaiter> waiter;
    };
    std::map<QString, PendingPush> pendingPushes_;
};

} // namespace tl::supabase
