#pragma once

// What the composer reaches outside itself, as one window provider (tests override it): the
// room's message writes and uploads (`RoomPoster`), the pickers and dialogs other areas own
// (poll dialog, emoji and sticker panels, the image preview page),
// the file pickers, confirmations, toasts, the recorder and the clock.

#include "platform/state/providers.h"
#include "src/core/models/file_metadata.h"
#include "src/core/models/status_sticker.h"
#include "src/core/utils/image_compression.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tl {

namespace state {
class ProviderContainer;
}

struct PollDraft {
    QString question;
    QStringList options;
    bool multipleChoice = false;
    bool anonymous = false;
    bool allowAddOptions = false;
    std::optional<QDateTime> expiresAt;
};

// One picture of the image preview page: a picked file, or an edited picture held in memory.
struct PreviewImage {
    QString path;
    QByteArray bytes;
    QString name;
    QString mimeType;
};

// The images coming back from the image preview page, with their caption.
struct ImagePreviewResult {
    QList<PreviewImage> images;
    QString caption;
};

struct FileConfirmRequest {
    QString title;
    qint64 totalBytes = 0;
    QString mimeType;
    std::optional<QString> subtitle;
};

enum class ToastKind { Auto, Error, Info };

// The room's writes. An instance keeps the room's message state alive while any call on it runs
// or while a `hold()` token lives, so a send that ends after the page closed still posts.
class RoomPoster {
public:
    virtual ~RoomPoster() = default;
    virtual std::shared_ptr<void> hold() = 0;
    virtual QCoro::Task<bool> sendText(
        QString content, QString contentType, std::optional<QJsonObject> metadata, std::optional<QString> replyTo)
        = 0;
    // `extra` joins the message's file metadata (a thread's "reply_comment").
    virtual QCoro::Task<bool> sendFile(QString contentType, FileMetadata file, std::optional<QString> caption,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra)
        = 0;
    virtual QCoro::Task<bool> sendFiles(std::optional<QString> caption, QList<FileMetadata> files,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra)
        = 0;
    virtual QCoro::Task<bool> sendPoll(PollDraft poll) = 0;
    virtual QCoro::Task<> edit(QString messageId, QString content) = 0;
    virtual QCoro::Task<FileMetadata> upload(
        QByteArray bytes, QString fileName, QString folder, QString mimeType, std::function<void(double)> onProgress)
        = 0;
    // Puts just-uploaded image bytes into the window's image cache under their URL.
    virtual void cacheImage(const QString& url, const QByteArray& bytes) = 0;
    virtual void markRead() = 0;
};

// The recorder the page owns (AudioRecorderService in the app).
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;
    virtual QCoro::Task<bool> start() = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
};

// The folder archive steps (FolderArchiveService in the app).
struct FolderZipper {
    std::function<QCoro::Task<std::pair<qint64, qint64>>(QString folder)> scan; // files, bytes
    std::function<QCoro::Task<QString>(QString folder, std::function<void(double)>)> zip;
    std::function<QCoro::Task<>(QString zipPath)> deleteTemp;
};

struct ComposerServices {
    // `anchor` is the composer: the window whose image cache takes just-uploaded pictures.
    std::function<std::shared_ptr<RoomPoster>(state::ProviderContainer&, QString groupId, QWidget* anchor)> poster;
    std::function<QCoro::Task<std::optional<PollDraft>>(QWidget*)> createPoll;
    std::function<void(QWidget* composer, bool wide, std::function<void(QString)> onEmoji)> openEmojiPicker;
    std::function<void(QWidget* composer, bool wide, std::function<void(StatusSticker)> onSticker)> openStickerPicker;
    std::function<QCoro::Task<QStringList>(QWidget*)> pickFiles;
    std::function<QCoro::Task<QStringList>(QWidget*)> pickMedia;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> pickFolder;
    std::function<QCoro::Task<std::optional<ImagePreviewResult>>(QWidget*, QStringList paths, QString caption)>
        previewImages;
    std::function<QCoro::Task<bool>(QWidget*, FileConfirmRequest)> confirmFile;
    std::function<QCoro::Task<bool>(QWidget*, QString title, QString message)> confirmBuzz;
    std::function<void(QWidget*)> showVoiceUnsupported;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, bool polls, bool dm)> moreActions;
    std::function<void(QWidget*, QString, ToastKind)> toast;
    std::function<qint64()> nowMs;
    std::function<std::shared_ptr<VoiceRecorder>(state::ProviderContainer&)> makeRecorder;
    std::function<FolderZipper(state::ProviderContainer&)> zipper;
    std::function<bool()> voiceSupported;
    // Decodes and shrinks one picture of a batch (on a worker); the batch runs at most
    // `decodeSlots` of them at once.
    std::function<QCoro::Task<CompressedImage>(QByteArray, QString fileName, QString mimeType)> compressImage;
    int decodeSlots = 0; // 0: the worker pool's thread count
};

// A topic thread's writes: every message replies to the root post; a reply aimed at a comment
// replies to the root too and names the comment under "reply_comment".
std::shared_ptr<RoomPoster> threadPoster(std::shared_ptr<RoomPoster> room, QString rootId);

// The real services of the app (and stand-ins for the panels still to come).
ComposerServices defaultComposerServices();
extern const state::Provider<ComposerServices> composerServicesProvider;

} // namespace tl
