/*
 * Default implementation of the room's actions. Room writes find the open room's MessagesNotifier
 * in the container and forward to it. Clipboard and picture helpers go through QGuiApplication and
 * ImageLoader, and the dialog openers await their sheets until they close. The direct-chat call
 * runs the backend RPC in a detached task and polls a shared outcome against its own time-out. Two
 * providers hand out the services object and the route push that narrow layouts use.
 */
#include "src/features/chat/views/chat_action_services.h"
#include "src/features/chat/sheets/forward_message_dialog.h"
#include "src/features/chat/views/member_info_dialog.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/providers/chat_log.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/widgets/message_text_page.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <stdexcept>

namespace tl {

namespace {

// Looks up the notifier of the group's messages provider. When none exists the room is not open,
// and the action fails with a runtime_error instead of opening it.
MessagesNotifier& roomNotifier(state::ProviderContainer& container, const QString& groupId)
{
    auto* notifier = container.notifier(messagesProvider(groupId));
    if (!notifier)
        throw std::runtime_error("room not open");
    return *notifier;
}

// Shared between the running RPC and its waiter. done marks the end, and either value or error
// holds the result.
struct RpcOutcome {
    bool done = false;
    QJsonValue value;
    QString error;
};

// Runs the call to its end whoever still waits for it, so a time-out can leave it behind.
QCoro::Task<> runRpc(supabase::PostgrestQuery query, std::shared_ptr<RpcOutcome> outcome)
{
    // Exceptions are caught and kept as text, so the task, which nobody awaits, ends normally and
    // the waiter rethrows the message.
    try {
        outcome->value = co_await query.execute();
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    // Set last, after value or error, so a waiter that sees done can read either.
    outcome->done = true;
}

} // namespace

QCoro::Task<> ChatActionServices::setPinned(
    state::ProviderContainer& container, QString groupId, QString messageId, bool pinned)
{
    co_await roomNotifier(container, groupId).setPinned(messageId, pinned);
}

QCoro::Task<> ChatActionServices::recall(state::ProviderContainer& container, QString groupId, QString messageId)
{
    co_await roomNotifier(container, groupId).recall(messageId);
}

QCoro::Task<bool> ChatActionServices::hideForMe(state::ProviderContainer& container, QString groupId, QString messageId)
{
    const bool accepted = co_await roomNotifier(container, groupId).hideForMe(messageId);
    co_return accepted;
}

QCoro::Task<> ChatActionServices::addReaction(
    state::ProviderContainer& container, QString groupId, QString messageId, QString key)
{
    co_await roomNotifier(container, groupId).addReaction(messageId, key);
}

void ChatActionServices::copyText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool ChatActionServices::copyImage(const QByteArray& bytes)
{
    // Empty bytes are rejected before decoding. A null decoded image means the bytes are not a
    // picture.
    if (bytes.isEmpty())
        return false;
    const QImage image = ImageLoader::decodeBytes(bytes);
    if (image.isNull())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

QCoro::Task<QByteArray> ChatActionServices::imageBytes(QWidget* context, QString url)
{
    QByteArray bytes = co_await ImageLoader::of(context)->fileBytes(url);
    co_return bytes;
}

QCoro::Task<> ChatActionServices::openForwardDialog(QWidget* context, Message message, QString sourceGroupId)
{
    co_await showForwardDialog(context, std::move(message), std::move(sourceGroupId));
}

QCoro::Task<> ChatActionServices::openMemberInfo(QWidget* context, QString groupId, Profile profile)
{
    co_await showMemberInfoDialog(context, std::move(groupId), std::move(profile));
}

QCoro::Task<> ChatActionServices::openTextPage(QWidget* context, QString text)
{
    AdaptiveSheetOptions options;
    options.dialogMaxWidth = 560;
    options.isScrollControlled = true;
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [text](ModalRoute*) -> QWidget* { return new MessageTextPage(text); };
    co_await showAdaptiveSheet(context, build, options);
}

void ChatActionServices::pushRoute(QWidget* context, const QString& location)
{
    state::ProviderContainer* container = state::containerOf(context);
    // With no container, or with the default empty push, the route is dropped without navigating.
    const ChatRoutePush push = container ? container->read(chatRoutePushProvider) : nullptr;
    if (push && *push)
        (*push)(location);
}

QCoro::Task<QString> ChatActionServices::createDmGroup(
    state::ProviderContainer& container, QString userId, int timeoutMs)
{
    QJsonObject params;
    params.insert(QStringLiteral("target_user_id"), userId);
    // Held through shared_ptr so the RPC task can still write into it after this coroutine has
    // left on a time-out.
    auto outcome = std::make_shared<RpcOutcome>();
    // Not awaited: the task starts the call and runs on its own. This coroutine learns of its end
    // only through outcome.
    runRpc(backendClient(container).rpc(QStringLiteral("create_dm_group"), params), outcome);
    QElapsedTimer clock;
    clock.start();
    // Checks every 20 ms; with timeoutMs of 10000 that is about 500 checks before TimeoutError is
    // raised.
    while (!outcome->done) {
        if (clock.elapsed() >= timeoutMs)
            throw supabase::TimeoutError(timeoutMs);
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    // A failed call is rethrown with its message. A successful one must return a non-empty string,
    // the group id.
    if (!outcome->error.isEmpty())
        throw std::runtime_error(outcome->error.toStdString());
    if (!outcome->value.isString() || outcome->value.toString().isEmpty())
        throw std::runtime_error("create_dm_group did not return a group id");
    co_return outcome->value.toString();
}

// The default builds a plain ChatActionServices shared through shared_ptr by whoever reads it.
const state::Provider<std::shared_ptr<ChatActionServices>> chatActionServicesProvider {
    [](state::Ref&) { return std::make_shared<ChatActionServices>(); },
    state::ProviderOptions {.name = "chatActionServicesProvider"}};

// Defaults to a null push, which pushRoute treats as no navigation until the app provides its own.
const state::Provider<ChatRoutePush> chatRoutePushProvider {
    [](state::Ref&) { return ChatRoutePush {}; }, state::ProviderOptions {.name = "chatRoutePushProvider"}};

} // namespace tl
