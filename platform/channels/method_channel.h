#pragma once

#include <QObject>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "platform/channels/channels_export.h"

namespace tl::channels {

// An error answered by the other side of a channel: a code, a message and optional details.
class TL_CHANNELS_EXPORT PlatformError : public std::exception {
public:
    PlatformError(QString code, QString message = {}, QVariant details = {});
    const char* what() const noexcept override { return what_.constData(); }

    QString code;
    QString message;
    QVariant details;

private:
    QByteArray what_;
};

// No handler answers the method on that channel (or the handler does not implement it).
class TL_CHANNELS_EXPORT MissingPluginError : public std::exception {
public:
    explicit MissingPluginError(QString channel, QString method);
    const char* what() const noexcept override { return what_.constData(); }

    QString channel;
    QString method;

private:
    QByteArray what_;
};

// Thrown by a method-call handler to answer "not implemented".
struct MethodNotImplemented {};

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The two ends of a window's channels: the host executable and the application module.
enum class ChannelSide { Host, Module };

// Carries encoded messages between the two sides of one window, and between windows.
// Each window has exactly one; it lives as long as the window.
class TL_CHANNELS_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // A handler gets the message and the id of the sending window (-1 within the same window)
    // and answers bytes; no answer (nullopt) means "not implemented".
    using Handler = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray message, qint64 fromWindowId)>;

    explicit BinaryMessenger(qint64 windowId, QObject* parent = nullptr);
    ~BinaryMessenger() override;

    qint64 windowId() const { return windowId_; }

    void setHandler(ChannelSide side, const QString& channel, Handler handler);
    bool hasHandler(ChannelSide side, const QString& channel) const;

    // Delivers the message to the handler of `side` on the next turn of the event loop.
    // nullopt: no handler is registered, or it did not implement the call.
    // Throws PlatformError("window_closed") when this messenger is destroyed before delivery.
    static QCoro::Task<std::optional<QByteArray>> send(QPointer<BinaryMessenger> target, ChannelSide side,
                                                       QString channel, QByteArray message,
                                                       qint64 fromWindowId = -1);

private:
    qint64 windowId_;
    QHash<QString, Handler> handlers_[2];
};

using MethodHandler = std::function<QCoro::Task<QVariant>(MethodCall call)>;

// A named channel between the module and the host of one window.
// Calls cross to the other side; arguments and results are standard-codec values.
class TL_CHANNELS_EXPORT MethodChannel {
public:
    MethodChannel(QString name, BinaryMessenger* messenger, ChannelSide side = ChannelSide::Module);

    const QString& name() const { return name_; }

    // Throws PlatformError for an error answer, MissingPluginError when nothing handles the call,
    // CodecError when the arguments hold a type outside the codec.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Replaces any earlier handler; an empty function removes it.
    void setMethodCallHandler(MethodHandler handler) const;

private:
    QString name_;
    QPointer<BinaryMessenger> messenger_;
    ChannelSide side_;
};

using WindowMethodHandler = std::function<QCoro::Task<QVariant>(MethodCall call, qint64 fromWindowId)>;

// A named channel between windows of the process ("teamlume/media_window", "teamlume/call_window").
class TL_CHANNELS_EXPORT WindowChannel {
public:
    WindowChannel(QString name, BinaryMessenger* ownMessenger);

    // Throws PlatformError("window_closed") when the target window does not exist (any more).
    QCoro::Task<QVariant> invokeMethod(qint64 targetWindowId, QString method, QVariant arguments = {}) const;
    void setMethodCallHandler(WindowMethodHandler handler) const;

private:
    QString name_;
    QPointer<BinaryMessenger> messenger_;
};

namespace detail {
QByteArray encodeCall(const QString& method, const QVariant& arguments);
QCoro::Task<std::optional<QByteArray>> dispatchCall(std::function<QCoro::Task<QVariant>(MethodCall)> handler,
                                                    QByteArray message);
QVariant decodeReply(const QString& channel, const QString& method, const std::optional<QByteArray>& reply);
}  // namespace detail

}  // namespace tl::channels
