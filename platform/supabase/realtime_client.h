#pragma once

#include "platform/supabase/client_core.h"
#include "platform/supabase/realtime_channel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace tl::supabase {

struct RealtimeOptions {
    int heartbeatIntervalMs = 25000;
    int timeoutMs = 10000; // join, leave and acknowledged pushes
    // Pause before reconnecting the socket, by attempt (1, 2, …).
    std::function<int(int tries)> reconnectAfterMs;
    // Pause before rejoining a failed channel, by attempt.
    std::function<int(int tries)> rejoinAfterMs;
};

// The realtime socket (Phoenix channels, JSON protocol 1.0.0) at /realtime/v1/websocket.
// Connects when the first channel subscribes; heartbeats; reconnects with back-off and
// rejoins its channels; closes when the last channel is removed.
class RealtimeClient : public QObject {
    Q_OBJECT

public:
    RealtimeClient(std::shared_ptr<const ClientCore> core, RealtimeOptions options = {});
    ~RealtimeClient() override;

    std::shared_ptr<RealtimeChannel> channel(const QString& name, ChannelOptions options = {});
    QList<std::shared_ptr<RealtimeChannel>> getChannels() const { return channels_; }
    // Leaves the channel and forgets it; closes the socket when no channel is left.
    void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
    void removeAllChannels();

    // The token sent with joins; pushed at once to every joined channel when it changes.
    // Empty: the public key.
    void setAuth(const QString& accessToken);
    QString accessToken() const;

    void connectSocket();
    void disconnectSocket();
    bool isConnected() const;
    QUrl endpointUrl() const;
    const RealtimeOptions& options() const { return options_; }

signals:
    void socketOpened();
    void socketClosed();

private:
    friend class RealtimeChannel;
    QString makeRef();
    void send(const QJsonObject& message);
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString& text);
    void sendHeartbeat();
    void forget(RealtimeChannel* channel);

    std::shared_ptr<const ClientCore> core_;
    RealtimeOptions options_;
    std::unique_ptr<QWebSocket> socket_;
    QList<std::shared_ptr<RealtimeChannel>> channels_;
    // Channels that were removed but still wait for their leave to finish.
    QList<std::shared_ptr<RealtimeChannel>> leaving_;
    QList<QByteArray> sendBuffer_;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    int reconnectTries_ = 0;
    bool manualClose_ = false;
    bool open_ = false;
    QString pendingHeartbeatRef_;
    quint64 ref_ = 0;
    QString accessToken_;
};

} // namespace tl::supabase
