#pragma once

#include "backend/gateway/gateway.h"
#include "backend/gateway/pg.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <memory>

class QSocketNotifier;
class QTimer;
class QWebSocket;

namespace tl::backend {

// The realtime service: Phoenix channels over a websocket with database changes (from the
// change log that table triggers fill), broadcast and presence.
class Realtime : public QObject {
    Q_OBJECT
public:
    Realtime(Gateway& g, QString conninfo);
    ~Realtime() override;

    bool start(QString* error);
    void accept(QWebSocket* socket);

private:
    // Forgets a closed socket: its channels are left (presence too) and its state freed.
    void drop(QWebSocket* socket);
    struct Subscription {
        qint64 id = 0;
        QString event; // "*", "INSERT", "UPDATE", "DELETE"
        QString table;
        QString filterColumn;
        QString filterOp;
        QStringList filterValues;
        QString filter;
    };
    struct Channel {
        QString topic;
        QString joinRef;
        bool broadcastSelf = false;
        bool broadcastAck = false;
        QString presenceKey;
        bool tracked = false;
        QJsonObject presenceMeta;
        QList<Subscription> subs;
        Caller caller;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        bool arrayFormat = false;
        Caller caller;
        QHash<QString, Channel> channels;
    };

    void onMessage(Client* c, const QString& text);
    void send(Client* c, const QString& topic, const QString& event, const QJsonObject& payload,
        const QJsonValue& ref = QJsonValue(), const QJsonValue& joinRef = QJsonValue());
    void replyOk(Client* c, const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef,
        const QJsonObject& response = {});
    void replyError(
        Client* c, const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef, const QString& reason);
    void join(
        Client* c, const QString& topic, const QJsonObject& payload, const QJsonValue& ref, const QJsonValue& joinRef);
    void leave(Client* c, const QString& topic);
    void presenceDiff(const QString& topic, const QJsonObject& joins, const QJsonObject& leaves);
    QJsonObject presenceState(const QString& topic) const;
    void drainNotifications();
    bool openListener(QString* error);
    void listenerLost();
    void dispatch(qint64 id, const QString& table, const QString& type, const QJsonObject& rec, const QJsonObject& old,
        const QString& at);
    bool visible(const Caller& caller, const QString& table, const QJsonObject& row, QHash<QString, bool>& cache);
    // Whether the caller may still use the channel: a live session of an unlocked account and,
    // on a call's channels, membership of the call's group. Answers are cached per check round.
    bool mayUse(const Caller& caller, const QString& topic, QHash<QString, bool>& cache);
    // Ends the channel on the server at once: no more deliveries either way, presence left.
    void endChannel(Client* c, const QString& topic, const QString& reason);
    // Rights of this user changed (removed from a group, locked, signed out): ends what they lost.
    void recheckUser(const QString& userId);
    void sweepExpired();

    Gateway& g_;
    QString conninfo_;
    PgConnection listen_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* maintenance_ = nullptr;
    QTimer* expirySweep_ = nullptr;
    qint64 lastChange_ = 0;
    qint64 startChange_ = 0; // changes up to here were made before this gateway started
    QSet<qint64> seen_; // delivered ids within the reorder window
    qint64 nextSubId_ = 1;
    qint64 nextPresenceRef_ = 1;
    QHash<QWebSocket*, Client*> clients_;
};

} // namespace tl::backend
