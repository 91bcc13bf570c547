#pragma once

// A Phoenix-protocol realtime endpoint on a ScriptedServer, speaking as the backend's realtime
// service does: joins with database-change subscriptions, heartbeats, broadcast with ack and
// self, presence state and diffs, access-token pushes. Tests steer it through its knobs.

#include "support/scripted_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace tl::test {

class FakeRealtime : public QObject {
    Q_OBJECT

public:
    explicit FakeRealtime(ScriptedServer& server);

    struct Join {
        QPointer<QWebSocket> socket;
        QString topic;
        QString joinRef;
        QJsonObject config;
        QString accessToken;
        QList<qint64> ids; // server ids of its database-change subscriptions, in order
        bool left = false;
    };

    // Knobs.
    bool replyHeartbeats = true;
    bool replyJoins = true;
    // When set, decides the answer to a join: a "status" and a "response".
    std::function<std::optional<QJsonObject>(const Join& join)> joinReply;

    // What came in.
    QList<QJsonObject> received;
    QList<QJsonObject> receivedWithEvent(const QString& event) const;
    QList<Join> joins;
    QList<Join> activeJoins(const QString& topic) const;
    int heartbeats = 0;

    // Sends to every socket joined on the topic.
    void pushChange(const QString& topic, const QString& table, const QString& type, const QJsonObject& record,
        const QJsonObject& oldRecord = {});
    void pushBroadcast(const QString& topic, const QString& event, const QJsonObject& payload);
    void pushPresenceState(const QString& topic, const QJsonObject& state);
    void pushPresenceDiff(const QString& topic, const QJsonObject& joins, const QJsonObject& leaves);
    void pushEvent(const QString& topic, const QString& event, const QJsonObject& payload = {});

signals:
    void joined(QString topic);

private:
    void onMessage(QWebSocket* socket, const QJsonObject& message);
    void reply(QWebSocket* socket, const QJsonObject& message, const QString& status, const QJsonObject& response);
    void sendTo(const Join& join, const QString& event, const QJsonObject& payload);

    ScriptedServer& server_;
    qint64 nextId_ = 1000;
    int nextPresenceRef_ = 1;
};

} // namespace tl::test
