/*
 * Moves method calls as encoded bytes between the host and module sides of one window, and between
 * windows. A caller encodes [method, arguments], and BinaryMessenger::send delivers it to a
 * handler on the next event-loop turn. dispatchCall decodes the call, runs the typed handler and
 * encodes [0, result] or [1, code, message, details]; decodeReply turns that reply back into a
 * value or an exception. MultiWindow maps window ids to messengers, finds the targets of window
 * channels and creates windows through a factory.
 */
#include "platform/channels/method_channel.h"

#include "platform/channels/multi_window.h"
#include "platform/channels/standard_codec.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace tl::channels {

// what_ is built once as "code: message", so what() returns a pointer that stays valid as long as
// the error.
PlatformError::PlatformError(QString code_, QString message_, QVariant details_)
    : code(std::move(code_)), message(std::move(message_)), details(std::move(details_)),
      what_((code + QStringLiteral(": ") + message).toUtf8())
{
}

MissingPluginError::MissingPluginError(QString channel_, QString method_)
    : channel(std::move(channel_)), method(std::move(method_)),
      what_(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toUtf8())
{
}

BinaryMessenger::BinaryMessenger(qint64 windowId, QObject* parent) : QObject(parent), windowId_(windowId) {}

BinaryMessenger::~BinaryMessenger()
{
    // Only an entry that still maps this id to this messenger is removed, so a newer messenger
    // registered under the same id keeps its entry.
    if (MultiWindow::instance().messenger(windowId_) == this)
        MultiWindow::instance().unregisterWindow(windowId_);
}

void BinaryMessenger::setHandler(ChannelSide side, const QString& channel, Handler handler)
{
    // One table per side, indexed by the enum value: Host 0, Module 1.
    auto& table = handlers_[int(side)];
    if (handler)
        table.insert(channel, std::move(handler));
    else
        table.remove(channel);
}

bool BinaryMessenger::hasHandler(ChannelSide side, const QString& channel) const
{
    return handlers_[int(side)].contains(channel);
}

QCoro::Task<std::optional<QByteArray>> BinaryMessenger::send(QPointer<BinaryMessenger> target, ChannelSide side,
                                                             QString channel, QByteArray message,
                                                             qint64 fromWindowId)
{
    // Channel calls are always answered asynchronously, as on every platform.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The QPointer becomes null if the messenger was destroyed while waiting.
    if (!target)
        throw PlatformError(QStringLiteral("window_closed"), QStringLiteral("The target window is closed"));
    // The lookup happens after the wait, so a handler set or removed in the meantime is the one
    // that counts.
    const auto it = target->handlers_[int(side)].constFind(channel);
    if (it == target->handlers_[int(side)].cend())
        co_return std::nullopt;
    Handler handler = *it;  // a copy: the handler may replace itself while running
    co_return co_await handler(std::move(message), fromWindowId);
}

namespace detail {

QByteArray encodeCall(const QString& method, const QVariant& arguments)
{
    return StandardCodec::encode(QVariantList{method, arguments});
}

QCoro::Task<std::optional<QByteArray>> dispatchCall(std::function<QCoro::Task<QVariant>(MethodCall)> handler,
                                                    QByteArray message)
{
    MethodCall call;
    try {
        const QVariantList envelope = StandardCodec::decode(message).toList();
        if (envelope.size() != 2 || envelope[0].typeId() != QMetaType::QString)
            throw CodecError("malformed method call");
        call.method = envelope[0].toString();
        // A null codec value becomes an invalid QVariant, the same form decodeReply gives to
        // callers.
        call.arguments = envelope[1].typeId() == QMetaType::Nullptr ? QVariant() : envelope[1];
    } catch (const CodecError& e) {
        // Undecodable input is still answered, as an error reply with code bad_message.
        co_return StandardCodec::encode(
            QVariantList{1, QStringLiteral("bad_message"), QString::fromUtf8(e.what()), QVariant()});
    }
    try {
        QVariant result = co_await handler(std::move(call));
        co_return StandardCodec::encode(QVariantList{0, result});
    } catch (const MethodNotImplemented&) {
        // No reply, which the caller's decodeReply turns into MissingPluginError.
        co_return std::nullopt;
    } catch (const PlatformError& e) {
        co_return StandardCodec::encode(QVariantList{1, e.code, e.message, e.details});
    } catch (const CodecError& e) {
        // Reached when encoding the result fails or the handler itself throws CodecError.
        co_return StandardCodec::encode(
            QVariantList{1, QStringLiteral("bad_result"), QString::fromUtf8(e.what()), QVariant()});
    } catch (const std::exception& e) {
        // Any other standard exception becomes an error reply; exceptions of other types are not
        // caught here.
        co_return StandardCodec::encode(
            QVariantList{1, QStringLiteral("error"), QString::fromUtf8(e.what()), QVariant()});
    }
}

QVariant decodeReply(const QString& channel, const QString& method, const std::optional<QByteArray>& reply)
{
    if (!reply)
        throw MissingPluginError(channel, method);
    const QVariantList envelope = StandardCodec::decode(*reply).toList();
    auto nullToInvalid = [](const QVariant& v) { return v.typeId() == QMetaType::Nullptr ? QVariant() : v; };
    // For example, [0, 42] returns 42, and [1, "denied", "no", null] throws
    // PlatformError("denied", "no") with invalid details.
    if (envelope.size() == 2 && envelope[0].toInt() == 0)
        return nullToInvalid(envelope[1]);
    if (envelope.size() == 4 && envelope[0].toInt() == 1)
        throw PlatformError(envelope[1].toString(), envelope[2].toString(), nullToInvalid(envelope[3]));
    throw CodecError("malformed method reply");
}

}  // namespace detail

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger, ChannelSide side)
    : name_(std::move(name)), messenger_(messenger), side_(side)
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    const QByteArray message = detail::encodeCall(method, arguments);
    const ChannelSide other = side_ == ChannelSide::Module ? ChannelSide::Host : ChannelSide::Module;
    // Copied before suspending, so after co_await the coroutine reads only its own locals and no
    // members of this channel.
    const QString name = name_;
    // A null messenger_ makes send throw window_closed after the wait.
    const auto reply = co_await BinaryMessenger::send(messenger_, other, name, message);
    co_return detail::decodeReply(name, method, reply);
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const
{
    if (!messenger_)
        return;
    if (!handler) {
        messenger_->setHandler(side_, name_, {});
        return;
    }
    // Method channels ignore the sending window id.
    messenger_->setHandler(side_, name_, [handler](QByteArray message, qint64) {
        return detail::dispatchCall(handler, std::move(message));
    });
}

namespace {
QString windowChannelKey(const QString& name)
{
    // The prefix keeps window channels apart from method channels of the same name in the Module
    // table.
    return QStringLiteral("window:") + name;
}
}  // namespace

WindowChannel::WindowChannel(QString name, BinaryMessenger* ownMessenger)
    : name_(std::move(name)), messenger_(ownMessenger)
{
}

QCoro::Task<QVariant> WindowChannel::invokeMethod(qint64 targetWindowId, QString method, QVariant arguments) const
{
    const QByteArray message = detail::encodeCall(method, arguments);
    const QString name = name_;
    const qint64 from = messenger_ ? messenger_->windowId() : -1;
    // Checked now and again inside send, since the window may close during the wait.
    QPointer<BinaryMessenger> target = MultiWindow::instance().messenger(targetWindowId);
    if (!target)
        throw PlatformError(QStringLiteral("window_closed"),
                            QStringLiteral("Window %1 does not exist").arg(targetWindowId));
    const auto reply = co_await BinaryMessenger::send(target, ChannelSide::Module, windowChannelKey(name), message, from);
    co_return detail::decodeReply(name, method, reply);
}

void WindowChannel::setMethodCallHandler(WindowMethodHandler handler) const
{
    if (!messenger_)
        return;
    if (!handler) {
        messenger_->setHandler(ChannelSide::Module, windowChannelKey(name_), {});
        return;
    }
    messenger_->setHandler(ChannelSide::Module, windowChannelKey(name_), [handler](QByteArray message, qint64 from) {
        // Binds the sender's id so that dispatchCall can run the two-argument handler as a
        // MethodHandler.
        return detail::dispatchCall([handler, from](MethodCall call) { return handler(std::move(call), from); },
                                    std::move(message));
    });
}

MultiWindow& MultiWindow::instance()
{
    // A function-local static: one registry, built on first use.
    static MultiWindow registry;
    return registry;
}

void MultiWindow::setFactory(Factory factory)
{
    factory_ = std::move(factory);
}

qint64 MultiWindow::createWindow(const QString& argument, bool hidden)
{
    return factory_ ? factory_(argument, hidden) : -1;
}

void MultiWindow::registerWindow(BinaryMessenger* messenger)
{
    // A second registration under the same id replaces the first.
    windows_.insert(messenger->windowId(), messenger);
}

void MultiWindow::unregisterWindow(qint64 id)
{
    windows_.remove(id);
}

BinaryMessenger* MultiWindow::messenger(qint64 id) const
{
    return windows_.value(id).data();
}

QList<qint64> MultiWindow::windowIds() const
{
    QList<qint64> ids;
    // Skips entries whose stored messenger is null.
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
        if (it.value())
            ids.append(it.key());
    // QHash order is unspecified, so the ids are sorted ascending.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace tl::channels
