/*
 * Builds the ComposerServices bundle through which the composer reaches everything outside itself:
 * posting and uploading, pickers, dialogs, toasts, the clock, voice recording and folder zipping.
 * NotifierRoomPoster sends through the room's messages notifier and keeps the room's message state
 * subscribed while a call runs. ThreadPoster wraps any room poster so that each send targets the
 * thread's root, with answers to other comments marked in the metadata. defaultComposerServices
 * fills every hook with the application's dialogs and services, and composerServicesProvider hands
 * that bundle out through the provider container.
 */
#include "src/features/chat/views/composer/composer_services.h"

#include "src/features/chat/media_viewers/send_image_preview_page.h"
#include "src/features/chat/polls/poll_actions.h"
#include "src/features/chat/sheets/emoji_picker_panel.h"
#include "src/features/chat/sheets/sticker_picker_panel.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/api_service.h"
#include "src/core/services/audio_recorder_service.h"
#include "src/core/services/folder_archive_service.h"
#include "src/core/theme/app_icons.h"
#include "src/core/utils/formatters.h"
#include "src/core/utils/media_support.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/composer/composer_rules.h"

#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

// Posts through the room's MessagesNotifier; every call (and every hold token) keeps a
// subscription to the room's auto-dispose message state, so it is not dropped mid-send.
class NotifierRoomPoster : public RoomPoster, public std::enable_shared_from_this<NotifierRoomPoster> {
public:
    // The container and anchor are held as QPointer, so a poster kept alive by shared ownership
    // after the page is gone sees null instead of a dangling pointer.
    NotifierRoomPoster(state::ProviderContainer& container, QString groupId, QWidget* anchor)
        : container_(&container)
        , groupId_(std::move(groupId))
        , anchor_(anchor)
    {
    }

    // Returns a subscription behind a type-erased shared pointer; the listener stays registered
    // while any copy lives. The callback ignores values, since only the subscription matters.
    // Without a container it returns an empty pointer.
    std::shared_ptr<void> hold() override
    {
        if (!container_)
            return {};
        using Sub = state::ProviderSubscription<state::AsyncValue<MessageList>>;
        return std::make_shared<Sub>(container_->listen(messagesProvider(groupId_), [](const auto&, const auto&) {}));
    }

    QCoro::Task<bool> sendText(QString content, QString contentType, std::optional<QJsonObject> metadata,
        std::optional<QString> replyTo) override
    {
        // keep lives until the coroutine ends, across the co_await, so the room's state stays
        // subscribed for the whole send. A missing notifier reports failure instead of throwing.
        auto keep = hold();
        MessagesNotifier* n = notifier();
        if (!n)
            co_return false;
        co_return co_await n->sendText(content, contentType, metadata, replyTo);
    }
    QCoro::Task<bool> sendFile(QString contentType, FileMetadata file, std::optional<QString> caption,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        auto keep = hold();
        MessagesNotifier* n = notifier();
        if (!n)
            co_return false;
        // The notifier takes extra before replyTo, the reverse of this method's parameters.
        co_return co_await n->sendFile(contentType, file, caption, extra, replyTo);
    }
    QCoro::Task<bool> sendFiles(std::optional<QString> caption, QList<FileMetadata> files,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        auto keep = hold();
        MessagesNotifier* n = notifier();
        if (!n)
            co_return false;
        co_return co_await n->sendFiles(caption, files, replyTo, extra);
    }
    QCoro::Task<bool> sendPoll(PollDraft poll) override
    {
        auto keep = hold();
        MessagesNotifier* n = notifier();
        if (!n)
            co_return false;
        co_return co_await n->sendPoll(
            poll.question, poll.options, poll.multipleChoice, poll.anonymous, poll.allowAddOptions, poll.expiresAt);
    }
    // Without a notifier nothing happens, and no failure is reported.
    QCoro::Task<> edit(QString messageId, QString content) override
    {
        auto keep = hold();
        if (MessagesNotifier* n = notifier())
            co_await n->edit(messageId, content);
    }
    // Uploads go straight to the API service with no hold, because they do not touch the room's
    // message state. A lost container throws instead of returning metadata.
    QCoro::Task<FileMetadata> upload(QByteArray bytes, QString fileName, QString folder, QString mimeType,
        std::function<void(double)> onProgress) override
    {
        if (!container_)
            throw std::runtime_error("no window");
        std::shared_ptr<ApiService> api = container_->read(apiServiceProvider);
        co_return co_await api->uploadChatFile(bytes, fileName, folder, mimeType, onProgress);
    }
    void cacheImage(const QString& url, const QByteArray& bytes) override
    {
        // The loader of the page's window; once the page is gone the bubble downloads it.
        if (anchor_)
            ImageLoader::of(anchor_)->insert(url, bytes);
    }
    // Marks the room read in the group list; does nothing once the container is gone.
    void markRead() override
    {
        if (container_)
            container_->notifier(allGroupsProvider)->markRead(groupId_);
    }

private:
    MessagesNotifier* notifier() { return container_ ? container_->notifier(messagesProvider(groupId_)) : nullptr; }

    QPointer<state::ProviderContainer> container_;
    QString groupId_;
    QPointer<QWidget> anchor_;
};

// Every send goes to the thread's root as its reply target. The caller's replyTo survives only as
// "reply_comment" metadata. Polls are refused; edits, uploads, image caching and read marks pass
// through unchanged.
class ThreadPoster : public RoomPoster {
public:
    ThreadPoster(std::shared_ptr<RoomPoster> room, QString rootId)
        : room_(std::move(room))
        , rootId_(std::move(rootId))
    {
    }

    std::shared_ptr<void> hold() override { return room_->hold(); }
    QCoro::Task<bool> sendText(QString content, QString contentType, std::optional<QJsonObject> metadata,
        std::optional<QString> replyTo) override
    {
        // The local copy keeps the wrapped poster alive for the whole await, independent of this
        // wrapper's member.
        auto room = room_;
        co_return co_await room->sendText(content, contentType, marked(metadata, replyTo), rootId_);
    }
    QCoro::Task<bool> sendFile(QString contentType, FileMetadata file, std::optional<QString> caption,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        auto room = room_;
        co_return co_await room->sendFile(contentType, file, caption, rootId_, marked(extra, replyTo));
    }
    QCoro::Task<bool> sendFiles(std::optional<QString> caption, QList<FileMetadata> files,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        auto room = room_;
        co_return co_await room->sendFiles(caption, files, rootId_, marked(extra, replyTo));
    }
    // Polls cannot be posted in a thread; the room is never contacted.
    QCoro::Task<bool> sendPoll(PollDraft) override { co_return false; }
    QCoro::Task<> edit(QString messageId, QString content) override { return room_->edit(messageId, content); }
    QCoro::Task<FileMetadata> upload(QByteArray bytes, QString fileName, QString folder, QString mimeType,
        std::function<void(double)> onProgress) override
    {
        return room_->upload(bytes, fileName, folder, mimeType, onProgress);
    }
    void cacheImage(const QString& url, const QByteArray& bytes) override { room_->cacheImage(url, bytes); }
    void markRead() override { room_->markRead(); }

private:
    // With root "r1", replyTo "c7" adds reply_comment "c7" to the given metadata, or to a new
    // object, replacing any earlier value. A missing or empty replyTo, or "r1" itself, leaves the
    // metadata as it is, since replying to the root is already implied.
    std::optional<QJsonObject> marked(std::optional<QJsonObject> metadata, const std::optional<QString>& replyTo) const
    {
        if (!replyTo || replyTo->isEmpty() || *replyTo == rootId_)
            return metadata;
        QJsonObject out = metadata.value_or(QJsonObject());
        out.insert(QStringLiteral("reply_comment"), *replyTo);
        return out;
    }

    std::shared_ptr<RoomPoster> room_;
    QString rootId_;
};

// Adapts AudioRecorderService to VoiceRecorder. Each recorder owns its own service, created with
// it; stop yields the recording's path, if any.
class ServiceRecorder : public VoiceRecorder {
public:
    ServiceRecorder()
        : service_(std::make_unique<AudioRecorderService>())
    {
    }
    QCoro::Task<bool> start() override { co_return co_await service_->start(); }
    QCoro::Task<std::optional<QString>> stop() override { co_return co_await service_->stop(); }
    QCoro::Task<> cancel() override { co_await service_->cancel(); }

private:
    std::unique_ptr<AudioRecorderService> service_;
};

// A flat entry of the more-actions sheet. A click pops the route with `value`, which moreActions
// then returns. The object name "sheet_" + value lets the entry be found by name. Without a valid
// colour the icon uses a fixed default colour.
QPushButton* sheetEntry(
    ModalRoute* route, const QString& icon, const QString& label, const QString& value, const QColor& colour = {})
{
    auto* b = new QPushButton(label);
    b->setFlat(true);
    b->setIcon(AppIcons::icon(icon, colour.isValid() ? colour : QColor(0xFF6B7280)));
    b->setIconSize({22, 22});
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 16px;"));
    b->setObjectName(QStringLiteral("sheet_") + value);
    QObject::connect(b, &QPushButton::clicked, route, [route, value] { route->pop(value); });
    return b;
}

// True only when Send is pressed. Cancel pops false, and a dialog closed without a result yields
// an invalid QVariant, which also gives false.
QCoro::Task<bool> fileConfirmDialog(QWidget* context, FileConfirmRequest request)
{
    // Named, not a temporary of the awaited call: GCC 12 destroys such a closure twice.
    const auto build = [request](ModalRoute* route) -> QWidget* {
        auto* body = new QWidget;
        body->setMaximumWidth(380);
        auto* column = new QVBoxLayout(body);
        auto* header = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(AppIcons::icon(fileIconName(request.mimeType), QColor(0xFF0E9F5D)).pixmap(32, 32));
        header->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        // Elided at 600 pixels (2 × 300) of one-line width, which word wrap then spreads over the
        // label's lines.
        title->setText(QFontMetrics(title->font()).elidedText(request.title, Qt::ElideRight, 2 * 300));
        title->setObjectName(QStringLiteral("confirmTitle"));
        // Without an explicit subtitle, the total size is shown formatted.
        auto* sub = new QLabel(request.subtitle.value_or(Formatters::fileSize(request.totalBytes)));
        sub->setTextFormat(Qt::PlainText);
        sub->setObjectName(QStringLiteral("confirmSubtitle"));
        texts->addWidget(title);
        texts->addWidget(sub);
        header->addLayout(texts, 1);
        column->addLayout(header);
        auto* buttons = new QHBoxLayout;
        // Cancel pops false and Send pops true; stretch factors 1 and 2 make Send twice as wide.
        buttons->addWidget(AppDialogAction::cancel(body, QStringLiteral("Huỷ"), [route] { route->pop(false); }), 1);
        buttons->addWidget(AppDialogAction::primary(QStringLiteral("Gửi"), [route] { route->pop(true); }), 2);
        column->addLayout(buttons);
        return body;
    };
    const QVariant result = co_await showAppDialog(context, build);
    co_return result.isValid() && result.toBool();
}

constexpr int kPickerHeight = 320;

// A popup holding `panel`, its bottom right corner at the composer's top right.
QWidget* pickerPopup(QWidget* composer, QWidget* panel)
{
    auto* popup = new QFrame(composer, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    popup->resize(360, kPickerHeight);
    const QPoint corner = composer->mapToGlobal(QPoint(composer->width(), 0));
    popup->move(corner - QPoint(popup->width(), popup->height()));
    popup->show();
    return popup;
}

QMenu* popupMenu(QWidget* composer)
{
    // Deleted once closed, so callers need not free it.
    auto* menu = new QMenu(composer);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

} // namespace

std::shared_ptr<RoomPoster> threadPoster(std::shared_ptr<RoomPoster> room, QString rootId)
{
    return std::make_shared<ThreadPoster>(std::move(room), std::move(rootId));
}

ComposerServices defaultComposerServices()
{
    ComposerServices s;
    // Each call makes a new poster for the given room, anchored to the given widget for image
    // caching.
    s.poster = [](state::ProviderContainer& c, QString groupId, QWidget* anchor) -> std::shared_ptr<RoomPoster> {
        return std::make_shared<NotifierRoomPoster>(c, std::move(groupId), anchor);
    };
    s.compressImage = &compressChatImage;
    // The polls' own dialog; its accepted form becomes the room's sendPoll.
    s.createPoll = [](QWidget* w) -> QCoro::Task<std::optional<PollDraft>> {
        const std::optional<poll::FormResult> form = co_await polls::showPollDialog(w);
        if (!form)
            co_return std::nullopt;
        co_return PollDraft {form->question, form->options, form->multipleChoice, form->anonymous,
            form->allowAddOptions, form->expiresAt};
    };
    // The shared panels in a popup above the bar's right end: emoji stay open for several taps,
    // a sticker closes the panel (it is sent at once).
    s.openEmojiPicker = [](QWidget* composer, bool, std::function<void(QString)> onEmoji) {
        auto* panel = new EmojiPickerPanel(kPickerHeight);
        QWidget* popup = pickerPopup(composer, panel);
        // The popup is the connection's context, so taps stop reaching onEmoji once it is deleted.
        // The popup stays open between taps.
        QObject::connect(panel, &EmojiPickerPanel::emojiTapped, popup, [onEmoji](const QString& e) { onEmoji(e); });
    };
    s.openStickerPicker = [](QWidget* composer, bool, std::function<void(StatusSticker)> onSticker) {
        auto* panel = new StickerPickerPanel(kPickerHeight);
        QWidget* popup = pickerPopup(composer, panel);
        // The popup is closed first, then the sticker is handed on to be sent.
        QObject::connect(panel, &StickerPickerPanel::stickerTapped, popup, [onSticker, popup](const StatusSticker& st) {
            popup->close();
            onSticker(st);
        });
    };
    // The file dialogs are modal and run before the task returns; a cancelled dialog gives an
    // empty list.
    s.pickFiles = [](QWidget* w) -> QCoro::Task<QStringList> { co_return QFileDialog::getOpenFileNames(w); };
    s.pickMedia = [](QWidget* w) -> QCoro::Task<QStringList> {
        co_return QFileDialog::getOpenFileNames(w, QString(), QString(),
            QStringLiteral("Ảnh và video (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.mp4 *.mov *.mkv *.webm "
                           "*.avi *.m4v)"));
    };
    s.pickFolder = [](QWidget* w) -> QCoro::Task<std::optional<QString>> {
        const QString dir = QFileDialog::getExistingDirectory(w, QStringLiteral("Chọn thư mục để gửi"));
        // An empty directory name means the dialog was cancelled, so it becomes nullopt.
        co_return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
    };
    s.previewImages = showSendImagePreview;
    s.confirmFile = fileConfirmDialog;
    // The buzz confirmation uses the destructive style with an alarm icon; the result is whether
    // it was accepted.
    s.confirmBuzz = [](QWidget* w, QString title, QString message) -> QCoro::Task<bool> {
        co_return co_await showAppConfirm(w, title, message, QStringLiteral("Gửi khẩn cấp"),
            ConfirmOptions {.destructive = true, .icon = QStringLiteral("alarm")});
    };
    // Opens the dialog without waiting for it; its single action pops the route with no value.
    s.showVoiceUnsupported = [](QWidget* w) {
        openAppDialog(w, [](ModalRoute* route) -> QWidget* {
            return new AppDialog({.title = QStringLiteral("Chưa ghi âm được"),
                .message = QStringLiteral(
                    "Máy tính này thiếu thành phần đa phương tiện của Windows (Media Foundation) nên chưa ghi âm tin "
                    "nhắn thoại được.\n\nCách bật:\n• Windows bản N: Cài đặt → Ứng dụng → Tính năng tùy chọn → Thêm "
                    "tính năng → \"Media Feature Pack\".\n• Các bản khác: mở \"Turn Windows features on or off\", "
                    "tích chọn \"Media Features\".\n\nXong khởi động lại máy rồi mở lại TeamLume."),
                .actions = {AppDialogAction::primary(QStringLiteral("Đã hiểu"), [route] { route->pop(); })}});
        });
    };
    // The poll entry appears only when `polls` is set and the buzz entry only when `dm` is set.
    // The result is the chosen entry's value ("poll", "file", "folder", "voice" or "buzz"), or
    // nullopt when the sheet is dismissed.
    s.moreActions = [](QWidget* w, bool polls, bool dm) -> QCoro::Task<std::optional<QString>> {
        ModalRoute* route = ModalRoute::open(
            w,
            [polls, dm](ModalRoute* route) -> QWidget* {
                auto* body = new QWidget;
                auto* col = new QVBoxLayout(body);
                if (polls)
                    col->addWidget(sheetEntry(
                        route, QStringLiteral("chart-bar"), QStringLiteral("Tạo bình chọn"), QStringLiteral("poll")));
                col->addWidget(sheetEntry(
                    route, QStringLiteral("paperclip"), QStringLiteral("Đính kèm file"), QStringLiteral("file")));
                col->addWidget(sheetEntry(route, QStringLiteral("folder"),
                    QStringLiteral("Gửi cả thư mục\nTự nén thành .zip trước khi gửi"), QStringLiteral("folder")));
                col->addWidget(sheetEntry(
                    route, QStringLiteral("microphone"), QStringLiteral("Tin nhắn thoại"), QStringLiteral("voice")));
                if (dm)
                    col->addWidget(sheetEntry(route, QStringLiteral("alarm"), QStringLiteral("Gửi báo khẩn cấp"),
                        QStringLiteral("buzz"), QColor(0xFFDC2626)));
                return body;
            },
            ModalRoute::Options {.form = ModalRoute::Form::Sheet, .showDragHandle = true});
        const QVariant v = co_await routeResult(route);
        co_return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    s.toast = [](QWidget* w, QString text, ToastKind kind) {
        // Each ToastKind selects one of the three toast functions.
        switch (kind) {
        case ToastKind::Auto:
            showAppAuto(w, text);
            break;
        case ToastKind::Error:
            showAppError(w, text);
            break;
        case ToastKind::Info:
            showAppInfo(w, text);
            break;
        }
    };
    // Wall-clock milliseconds since the epoch.
    s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    s.makeRecorder = [](state::ProviderContainer&) -> std::shared_ptr<VoiceRecorder> {
        return std::make_shared<ServiceRecorder>();
    };
    // All three closures share one archive service, read once when the zipper is built. scan
    // returns the file count first and the total bytes second.
    s.zipper = [](state::ProviderContainer& c) {
        std::shared_ptr<FolderArchiveService> svc = c.read(folderArchiveServiceProvider);
        FolderZipper z;
        z.scan = [svc](QString folder) -> QCoro::Task<std::pair<qint64, qint64>> {
            const FolderScan scan = co_await svc->scan(folder);
            co_return std::pair {scan.fileCount, scan.totalBytes};
        };
        z.zip = [svc](QString folder, std::function<void(double)> progress) -> QCoro::Task<QString> {
            co_return co_await svc->zipFolder(folder, progress);
        };
        z.deleteTemp = [svc](QString path) -> QCoro::Task<> { co_await svc->deleteTemp(path); };
        return z;
    };
    s.voiceSupported = [] { return kVoiceRecordSupported(); };
    return s;
}

// Each value the provider builds is a complete default bundle.
const state::Provider<ComposerServices> composerServicesProvider {
    [](state::Ref&) { return defaultComposerServices(); }, state::ProviderOptions {.name = "composerServicesProvider"}};

} // namespace tl
