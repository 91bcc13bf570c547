/*
 * Runs the main-window side of the media sub-window. provideMediaWindow overrides the controller
 * provider with a MediaWindowController bound to the given messenger, and replaces the chat media
 * opener so that taps on bubble pictures go to openChatMediaWindow. The controller creates the
 * window once, keeps the last payload it sent in last_, and answers the window's "ready" and
 * "forward" calls on the shared channel. Each send first makes sure the window exists, asks the
 * host to reveal it and then tries "open" several times; a window that missed them all gets last_
 * when it says "ready". Forward requests from the window are checked against last_'s targets
 * before a message row is inserted.
 */
#include "src/features/chat/media_window/media_window_manager.h"

#include "platform/channels/method_channel.h"
#include "platform/channels/multi_window.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/models/group_with_preview.h"
#include "src/core/models/iso_date_time.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/features/chat/media_viewers/video_player_page.h"
#include "src/features/chat/media_window/media_window_ipc.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_log.h"
#include "src/features/chat/providers/chat_media_provider.h"
#include "src/features/chat/providers/media_window_warm_up.h"
#include "src/features/chat/widgets/bubble_openers.h"

#include <QJsonObject>
#include <QWidget>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace tl {
namespace {

// Five tries 200 ms apart: at most four waits, so about 800 ms of delay on top of the calls
// themselves.
constexpr int kOpenTries = 5;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(200);

MediaWindowItem itemFromGallery(const ChatMediaItem& entry)
{
    // Gallery entries are always typed "video" or "image", depending on isVideo.
    return mediaWindowFallbackItem(entry.createdAt, entry.metadata, entry.id, entry.senderAvatarUrl, entry.senderName,
        entry.isVideo() ? u"video"_s : u"image"_s);
}

// Returns the first match, or -1 when no item has the id.
int indexOfId(const QList<MediaWindowItem>& items, const QString& id)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].id == id)
            return i;
    }
    return -1;
}

// What a tap on a picture or video of a bubble opens.
class MediaWindowOpener : public ChatMediaOpener {
public:
    void openImage(QWidget* context, const ChatMediaRequest& r) override
    {
        // Anything whose mime type does not start with "video/" is treated as an image.
        const QString type = r.file.mimeType.startsWith(u"video/"_s) ? u"video"_s : u"image"_s;
        // An empty avatar URL becomes nullopt rather than an empty string.
        MediaWindowItem fallback = mediaWindowFallbackItem(r.createdAt, r.file, r.itemId,
            r.senderAvatarUrl.isEmpty() ? std::nullopt : std::optional(r.senderAvatarUrl), r.senderName, type);
        openChatMediaWindow(context, r.groupId, r.itemId, std::move(fallback));
    }
    void openVideo(QWidget* context, const QString& url, const QString& title, qint64 size) override
    {
        // Direct video opens go to the player page, not to the media window.
        VideoPlayerPage::open(context, title, size, url);
    }
};

} // namespace

// The default value is null, so controllerOf returns null and the open and warm-up functions do
// nothing until provideMediaWindow overrides this provider.
const state::Provider<std::shared_ptr<MediaWindowController>> mediaWindowControllerProvider {
    [](state::Ref&) -> std::shared_ptr<MediaWindowController> { return nullptr; },
    state::ProviderOptions {.name = "mediaWindowControllerProvider"}};

void provideMediaWindow(state::ProviderContainer& container, channels::BinaryMessenger* messenger)
{
    QPointer<channels::BinaryMessenger> m(messenger);
    state::ProviderContainer* c = &container;
    // Each controller is attached as soon as it is built and disposed when the provider disposes
    // it.
    container.overrideWith(mediaWindowControllerProvider, [m, c](state::Ref& ref) {
        auto controller = std::make_shared<MediaWindowController>(*c, m.data());
        controller->attach();
        ref.onDispose([controller] { controller->dispose(); });
        return controller;
    });
    container.overrideWith(chatMediaOpenerProvider,
        [](state::Ref&) -> std::shared_ptr<ChatMediaOpener> { return std::make_shared<MediaWindowOpener>(); });
}

MediaWindowController::MediaWindowController(state::ProviderContainer& container, channels::BinaryMessenger* messenger)
    : container_(container)
    , messenger_(messenger)
{
}

MediaWindowController::~MediaWindowController()
{
    // dispose does nothing when the controller is already detached, so calling it here after an
    // earlier dispose is harmless.
    dispose();
}

void MediaWindowController::attach()
{
    // attach is idempotent, and with no messenger nothing is registered.
    if (!messenger_ || attached_)
        return;
    attached_ = true;
    QPointer<MediaWindowController> self(this);
    channels::WindowChannel(media_ipc::channelName(), messenger_)
        .setMethodCallHandler([self](channels::MethodCall call, qint64) -> QCoro::Task<QVariant> {
            if (!self)
                co_return QVariant();
            co_return co_await self->handleOutbound(call.method, call.arguments);
        });
}

void MediaWindowController::dispose()
{
    if (!attached_ || !messenger_)
        return;
    attached_ = false;
    // An empty handler removes this controller's registration from the channel.
    channels::WindowChannel(media_ipc::channelName(), messenger_).setMethodCallHandler({});
}

QCoro::Task<qint64> MediaWindowController::ensureWindow()
{
    if (windowId_)
        co_return *windowId_;
    QPointer<MediaWindowController> self(this);
    // Late callers poll every 5 ms; if the creation failed, windowId_ stays empty and they throw
    // instead of starting a second creation.
    if (creating_) {
        // Everyone arriving during a creation waits for that same creation.
        while (self && creating_)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (!self || !windowId_)
            throw std::runtime_error("media window not created");
        co_return *windowId_;
    }
    creating_ = true;
    try {
        const qint64 id = co_await createWindow();
        // If the controller was destroyed during creation, the id is still returned but nothing is
        // stored.
        if (self) {
            windowId_ = id;
            creating_ = false;
        }
        co_return id;
    } catch (...) {
        // creating_ is cleared on failure so a later call can try again; the error is rethrown to
        // the caller.
        if (self)
            creating_ = false;
        throw;
    }
}

QCoro::Task<qint64> MediaWindowController::createWindow()
{
    QPointer<MediaWindowController> self(this);
    if (messenger_) {
        try {
            const channels::MethodChannel host(media_ipc::subWindowChannelName(), messenger_);
            co_await host.invokeMethod(u"hint"_s, u"media"_s);
        } catch (const std::exception&) {
            // Without the hint the window merely gets a taskbar button from the start.
        }
    }
    if (!self)
        throw std::runtime_error("controller gone");
    // A negative id means no host could create the window.
    const qint64 id = channels::MultiWindow::instance().createWindow(media_ipc::windowArgument(), true);
    if (id < 0)
        throw std::runtime_error("no host can open the media window");
    co_return id;
}

QCoro::Task<> MediaWindowController::send(MediaWindowPayload payload)
{
    // last_ is stored before any await, so a "ready" from the window can still be answered with it
    // even if every "open" below fails.
    last_ = payload;
    QPointer<MediaWindowController> self(this);
    QPointer<channels::BinaryMessenger> messenger(messenger_);
    // Creation errors propagate to the caller; openChatMediaWindow and openMediaWindowForItems log
    // them.
    const qint64 id = co_await ensureWindow();
    if (!self || !messenger)
        co_return;
    // The window shows itself when "open" arrives; the host only gets its taskbar button now.
    try {
        const channels::MethodChannel host(media_ipc::subWindowChannelName(), messenger);
        co_await host.invokeMethod(u"revealMedia"_s);
    } catch (const std::exception&) {
    }
    const QString text = QString::fromUtf8(payload.encode());
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        if (!messenger)
            co_return;
        try {
            const channels::WindowChannel channel(media_ipc::channelName(), messenger);
            co_await channel.invokeMethod(id, u"open"_s, text);
            co_return;
        } catch (const std::exception&) {
        }
        // There is no wait after the last attempt.
        if (attempt + 1 < kOpenTries)
            co_await QCoro::sleepFor(kOpenRetryDelay);
    }
    // Given up: the window still asks for the payload with its own "ready".
}

QList<MediaWindowForwardTarget> MediaWindowController::forwardTargets(
    const QList<GroupWithPreview>& chats, const QString& exclude)
{
    QList<MediaWindowForwardTarget> targets;
    for (const GroupWithPreview& chat : chats) {
        // An empty exclude keeps every chat.
        if (!exclude.isEmpty() && chat.group.id == exclude)
            continue;
        MediaWindowForwardTarget t;
        t.groupId = chat.group.id;
        if (chat.isDm()) {
            const QString peer = chat.dmPeerDisplayName.value_or(QString());
            // A direct chat without a peer name falls back to a fixed label.
            t.name = peer.isEmpty() ? u"Tin nhắn riêng"_s : peer;
            t.avatarUrl = chat.dmPeerAvatarUrl;
        } else {
            t.name = chat.group.name;
            t.avatarUrl = chat.group.avatarUrl;
        }
        targets.append(t);
    }
    return targets;
}

QList<MediaWindowForwardTarget> MediaWindowController::currentTargets(const QString& exclude) const
{
    const auto chats = container_.read(chatGroupsProvider);
    // Before the chat list has loaded there are no forward targets.
    return chats.hasValue() ? forwardTargets(chats.value(), exclude) : QList<MediaWindowForwardTarget>();
}

QCoro::Task<> MediaWindowController::openForGroup(
    QString groupId, QString idToShow, std::optional<MediaWindowItem> fallback)
{
    QPointer<MediaWindowController> self(this);
    const ChatMediaBundle bundle = co_await container_.future(chatMediaProvider(groupId));
    if (!self)
        co_return;
    QList<MediaWindowItem> items;
    items.reserve(bundle.media.size());
    // Items follow bundle.media in reverse order.
    for (auto it = bundle.media.crbegin(); it != bundle.media.crend(); ++it)
        items.append(itemFromGallery(*it));
    int index = indexOfId(items, idToShow);
    // The fallback is added only when the gallery lacks the id and the fallback carries that same
    // id; the stable sort then puts it in time order. For example, items at 10:00 and 10:05 plus a
    // fallback at 10:02 give index 1.
    if (index < 0 && fallback && fallback->id == idToShow) {
        items.append(*fallback);
        std::stable_sort(items.begin(), items.end(),
            [](const MediaWindowItem& a, const MediaWindowItem& b) { return a.createdAtDate() < b.createdAtDate(); });
        index = indexOfId(items, idToShow);
    }
    if (items.isEmpty())
        co_return;
    MediaWindowPayload payload;
    payload.title = u"Phương tiện"_s;
    const auto chats = container_.read(chatGroupsProvider);
    if (chats.hasValue()) {
        for (const GroupWithPreview& chat : chats.value()) {
            if (chat.group.id == groupId) {
                // If the group is not in the chat list, the fixed default title is kept.
                payload.title = chat.displayName();
                break;
            }
        }
    }
    payload.groupId = groupId;
    // An id that is still missing opens the window at the first item.
    payload.initialIndex = qMax(0, index);
    payload.items = std::move(items);
    // The chat being viewed is left out of the forward targets.
    payload.forwardTargets = currentTargets(groupId);
    co_await send(std::move(payload));
}

QCoro::Task<> MediaWindowController::openForItems(QList<MediaWindowItem> items, QString idToShow, QString title)
{
    if (items.isEmpty())
        co_return;
    MediaWindowPayload payload;
    payload.title = title;
    payload.initialIndex = qMax(0, indexOfId(items, idToShow));
    payload.items = std::move(items);
    payload.forwardTargets = currentTargets(QString());
    co_await send(std::move(payload));
}

QCoro::Task<QVariant> MediaWindowController::handleOutbound(QString method, QVariant arguments)
{
    if (method == u"ready"_s) {
        // "ready" is answered only after a payload has been sent and the window id is known; a
        // failed reply is ignored.
        if (last_ && messenger_ && windowId_) {
            try {
                const channels::WindowChannel channel(media_ipc::channelName(), messenger_);
                const QString text = QString::fromUtf8(last_->encode());
                co_await channel.invokeMethod(*windowId_, u"open"_s, text);
            } catch (const std::exception&) {
            }
        }
        co_return QVariant();
    }
    if (method == u"forward"_s) {
        // Invalid or null arguments pass through as an empty string, which forward then rejects.
        if (arguments.isValid() && !arguments.isNull() && arguments.typeId() != QMetaType::QString)
            throw channels::PlatformError(u"bad_argument"_s, u"forward takes the request text"_s);
        co_await forward(arguments.toString());
    }
    co_return QVariant();
}

// Unlike a silent success, a refused or impossible forward fails the call, so the window can say so.
QCoro::Task<> MediaWindowController::forward(QString requestText)
{
    const auto me = container_.read(currentUserIdProvider);
    // No text or no signed-in user fails the call, as does the request decoding to no target
    // below.
    if (requestText.isEmpty() || !me)
        throw channels::PlatformError(u"forward_failed"_s, u"no request or no signed-in user"_s);
    const auto request = MediaForwardRequest::decode(requestText.toUtf8());
    if (!request || !request->targetGroupId)
        throw channels::PlatformError(u"forward_failed"_s, u"no target"_s);
    // Only a chat the last payload offered: the window is not trusted to name any room.
    const bool offered = last_
        && std::any_of(last_->forwardTargets.cbegin(), last_->forwardTargets.cend(),
            [&](const MediaWindowForwardTarget& t) { return t.groupId == *request->targetGroupId; });
    if (!offered)
        throw channels::PlatformError(u"forward_failed"_s, u"target not offered"_s);
    supabase::SupabaseClient* client = container_.read(backendClientProvider);
    if (!client)
        throw channels::PlatformError(u"forward_failed"_s, u"no backend"_s);
    // The inserted message is sent as the current user, with the content, type and metadata taken
    // from the window's request.
    const QJsonObject row {{u"group_id"_s, *request->targetGroupId}, {u"sender_id"_s, *me},
        {u"content"_s, request->content}, {u"content_type"_s, request->contentType},
        {u"metadata"_s, request->metadata}};
    try {
        co_await client->from(u"messages"_s).insert(row);
    } catch (const std::exception& e) {
        // The failure is logged and then passed back to the window as forward_failed with the
        // backend's message.
        chatLog("chuyển tiếp phương tiện thất bại:", e.what());
        throw channels::PlatformError(u"forward_failed"_s, QString::fromUtf8(e.what()));
    }
}

namespace {

std::shared_ptr<MediaWindowController> controllerOf(QWidget* context)
{
    auto* container = context ? state::containerOf(context) : nullptr;
    return container ? container->read(mediaWindowControllerProvider) : nullptr;
}

QCoro::Task<> warmUp(std::shared_ptr<MediaWindowController> controller)
{
    try {
        // Warm-up creates the window ahead of time; a failure is only logged, and a later
        // ensureWindow tries again.
        co_await controller->ensureWindow();
    } catch (const std::exception& e) {
        chatLog("media window warm-up:", e.what());
    }
}

} // namespace

void warmUpMediaWindow(QWidget* context)
{
    // The warm-up task is started and not awaited.
    if (auto controller = controllerOf(context))
        warmUp(std::move(controller));
}

QCoro::Task<> openChatMediaWindow(
    QWidget* context, QString groupId, QString idToShow, std::optional<MediaWindowItem> fallback)
{
    auto controller = controllerOf(context);
    if (!controller)
        co_return;
    try {
        co_await controller->openForGroup(std::move(groupId), std::move(idToShow), std::move(fallback));
    } catch (const std::exception& e) {
        chatLog("media window open:", e.what());
    }
}

QCoro::Task<> openMediaWindowForItems(QWidget* context, QList<MediaWindowItem> items, int index, QString title)
{
    auto controller = controllerOf(context);
    if (!controller || items.isEmpty())
        co_return;
    // The index is clamped into range: with 3 items, index 7 shows item 2 and index -1 shows item
    // 0.
    const QString id = items.value(qBound(0, index, int(items.size()) - 1)).id;
    try {
        co_await controller->openForItems(std::move(items), id, std::move(title));
    } catch (const std::exception& e) {
        chatLog("media window open:", e.what());
    }
}

MediaWindowItem mediaWindowFallbackItem(const QDateTime& time, const FileMetadata& file, const QString& id,
    const std::optional<QString>& senderAvatarUrl, const QString& senderName, const QString& type)
{
    MediaWindowItem item;
    item.id = id;
    item.type = type;
    item.url = file.url;
    item.fileName = file.fileName;
    item.fileSize = file.fileSize;
    item.mimeType = file.mimeType;
    item.width = file.width;
    item.height = file.height;
    // Besides the copied file fields, the full file metadata travels as JSON, and the time is
    // stored as an ISO UTC string.
    item.metadata = file.toJson();
    item.senderName = senderName;
    item.senderAvatarUrl = senderAvatarUrl;
    item.createdAt = toIsoUtc(time);
    return item;
}

} // namespace tl
