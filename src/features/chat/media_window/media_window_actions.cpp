/*
 * Carries out the media window's forward, download, copy and share actions as coroutines that hold
 * the window body only through a QPointer, check it again after awaits and report every outcome
 * with a toast. Forward shows a picker built from the offered targets and sends an encoded request
 * to the main window over the window channel. Download goes through the save dialog and the
 * download service. Copy and share read the image's bytes from the window's image loader; share
 * writes them into an app temp folder and hands that path to the share hook read from the provider
 * container. freePath picks a file name that does not clash with an existing one.
 */
#include "src/features/chat/media_window/media_window_actions.h"

#include "platform/channels/method_channel.h"
#include "platform/os/file_manager.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/services/clipboard_service.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/http_transfer.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/window_context.h"
#include "src/features/chat/media/file_dialogs.h"
#include "src/features/chat/media_window/media_window_ipc.h"
#include "src/features/chat/media_window/media_window_rules.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace tl {

// The default hook reveals the file in the file manager, and its bool result is treated as the
// success of the share.
const state::Provider<MediaShareHook> mediaShareHookProvider {
    [](state::Ref&) -> MediaShareHook { return [](const QString& path) { return os::revealInFileManager(path); }; },
    state::ProviderOptions {.name = "mediaShareHookProvider"}};

namespace media_actions {
namespace {

// Coroutines can resume after the window body is gone, so a toast is shown only while the body
// still exists.
void toast(const QPointer<QWidget>& body, const QString& text)
{
    if (body)
        showAppAuto(body, text);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The picture's bytes from the window's loader (its disk copy when it has one).
QCoro::Task<std::optional<QByteArray>> bytesOf(QPointer<QWidget> body, QString url)
{
    if (!body)
        co_return std::nullopt;
    QPointer<ImageLoader> loader(ImageLoader::of(body));
    // Any standard exception from the loader becomes nullopt, so callers only need to test the
    // optional.
    try {
        QByteArray bytes = co_await loader->fileBytes(url);
        co_return bytes;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QWidget* targetList(ModalRoute* route, const QList<MediaWindowForwardTarget>& targets)
{
    // Parented at once so the list finds the window's image loader for the avatars.
    auto* list = new SheetList(360, route);
    list->setObjectName(u"mediaForwardTargets"_s);
    const QPointer<ImageLoader> images(ImageLoader::of(route));
    std::vector<std::unique_ptr<list::ListRow>> rows;
    rows.reserve(size_t(targets.size()));
    for (const auto& t : targets)
        rows.push_back(std::make_unique<SheetPersonRow>(
            SheetPersonRowData {.avatarUrl = t.avatarUrl.value_or(QString()), .name = t.name}, images));
    list->setRows(std::move(rows));
    // A clicked row closes the route with the row's index, which forward receives as the dialog's
    // chosen value.
    QObject::connect(list, &SheetList::rowClicked, route, [route](int row) { route->pop(row); });
    return new AppDialog({.title = u"Chuyển tiếp tới"_s, .content = list}, nullptr);
}

} // namespace

QString freePath(const QString& dir, const QString& name)
{
    const QDir d(dir);
    QString candidate = d.filePath(name);
    if (!QFileInfo::exists(candidate))
        return candidate;
    // Only a dot after the first character splits off an extension: ".env" gets "(1)" appended to
    // the whole name, and "a.tar.gz" becomes "a.tar (1).gz".
    const int dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // Counts up from 1 until a name is free; for example, with "photo.jpg" and "photo (1).jpg"
    // taken, the result is "photo (2).jpg".
    for (int n = 1;; ++n) {
        candidate = d.filePath(stem + u" ("_s + QString::number(n) + u')' + ext);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QCoro::Task<> forward(QPointer<QWidget> body, MediaWindowItem item, QList<MediaWindowForwardTarget> targets)
{
    if (!body)
        co_return;
    // With nothing to forward to, the user gets a toast and no dialog opens.
    if (targets.isEmpty()) {
        toast(body, u"Không có cuộc trò chuyện nào để chuyển tiếp"_s);
        co_return;
    }
    const ModalBuilder builder = [targets](ModalRoute* route) { return targetList(route, targets); };
    const QVariant chosen = co_await showAppDialog(body, builder);
    // A dismissed dialog gives an invalid QVariant, and the body is checked again because it may
    // have closed while the dialog was open.
    if (!body || !chosen.isValid())
        co_return;
    const int index = chosen.toInt();
    // The index is checked against this coroutine's own copy of targets before it is used.
    if (index < 0 || index >= targets.size())
        co_return;
    const MediaWindowForwardTarget target = targets[index];
    MediaForwardRequest request;
    request.targetGroupId = target.groupId;
    request.content = item.fileName;
    request.contentType = item.type;
    request.metadata = item.metadata;
    WindowContext* context = WindowContext::of(body);
    if (!context) {
        toast(body, u"Chuyển tiếp thất bại"_s);
        co_return;
    }
    QPointer<channels::BinaryMessenger> messenger(context->messenger());
    bool ok = false;
    // ok turns true only after invokeMethod returns; any standard exception it throws ends in the
    // failure toast.
    try {
        const channels::WindowChannel channel(media_ipc::channelName(), messenger);
        const QString text = QString::fromUtf8(request.encode());
        co_await channel.invokeMethod(channels::kMainWindowId, u"forward"_s, text);
        ok = true;
    } catch (const std::exception&) {
    }
    toast(body, ok ? u"Đã chuyển tiếp tới "_s + target.name : u"Chuyển tiếp thất bại"_s);
}

QCoro::Task<> download(QPointer<QWidget> body, MediaWindowItem item)
{
    // No body or no provider container ends the download silently, before any dialog is shown.
    auto* container = body ? state::containerOf(body) : nullptr;
    if (!container)
        co_return;
    const QString name = media_rules::outName(item, nowMs());
    const auto dialogs = container->read(fileDialogsProvider);
    const FileDialogs::Answer answer = dialogs->saveFile(body, u"Lưu tệp về máy"_s, name);
    // Only Cancelled stops here; every other outcome goes on to the download.
    if (answer.outcome == FileDialogs::Outcome::Cancelled)
        co_return;
    std::shared_ptr<FileDownloadService> downloads;
    try {
        // Reading the service provider can throw, and that is reported as a save failure before
        // the "downloading" toast appears.
        downloads = container->read(fileDownloadServiceProvider);
    } catch (const std::exception& e) {
        toast(body, u"Không lưu được: "_s + QString::fromUtf8(e.what()));
        co_return;
    }
    toast(body, u"Đang tải xuống…"_s);
    // Only a Chosen outcome with a non-empty path is used as the target; anything else saves into
    // Downloads, or into the system temp folder when there is no Downloads folder.
    QString target = answer.outcome == FileDialogs::Outcome::Chosen ? answer.path : QString();
    if (target.isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (dir.isEmpty())
            dir = QDir::tempPath();
        // Never over a file already in Downloads: a numbered name instead.
        target = freePath(dir, name);
    }
    try {
        // 30 s without a byte fails the download instead of waiting for ever.
        const FileDownloadService::Progress noProgress;
        const QString saved = co_await downloads->downloadToPath(item.url, target, noProgress, 30000);
        // The toast shows the path the service reports back, not the target that was passed in.
        toast(body, u"Đã lưu: "_s + saved);
    } catch (const HttpTransferError& e) {
        // A file that cannot be written is not a connection problem.
        toast(body,
            e.kind() == HttpTransferError::Kind::Write ? u"Không lưu được: "_s + e.message()
                                                       : u"Không tải được nội dung (kiểm tra kết nối)"_s);
    } catch (const std::exception&) {
        toast(body, u"Không tải được nội dung (kiểm tra kết nối)"_s);
    }
}

QCoro::Task<> copy(QPointer<QWidget> body, MediaWindowItem item)
{
    // Videos are skipped without a toast.
    if (item.isVideo())
        co_return;
    const auto bytes = co_await bytesOf(body, item.url);
    if (!bytes) {
        toast(body, u"Không tải được ảnh để sao chép"_s);
        co_return;
    }
    toast(body, ClipboardService::copyImage(*bytes) ? u"Đã sao chép ảnh"_s : u"Không sao chép được ảnh"_s);
}

QCoro::Task<> share(QPointer<QWidget> body, MediaWindowItem item)
{
    const auto bytes = co_await bytesOf(body, item.url);
    QString path;
    if (bytes) {
        // A private folder: never a bare name in the shared temporary folder.
        const QString dir = appTempDir() + u"/share"_s;
        QDir().mkpath(dir);
        // The file is named from the item and the current time; QSaveFile writes to a temporary
        // file, and the path is kept only if opening, a full-length write and commit all succeed.
        QSaveFile file(QDir(dir).filePath(media_rules::outName(item, nowMs())));
        if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit())
            path = file.fileName();
    }
    if (path.isEmpty()) {
        toast(body, u"Không chuẩn bị được tệp để chia sẻ"_s);
        co_return;
    }
    // The container is looked up only after the file has been written, so a missing container ends
    // the share silently with the file already on disk.
    auto* container = body ? state::containerOf(body) : nullptr;
    if (!container)
        co_return;
    const MediaShareHook hook = container->read(mediaShareHookProvider);
    // A null hook, or a hook that returns false, leads to a failure toast naming the prepared
    // path.
    if (!hook || !hook(path))
        toast(body, u"Không chia sẻ được: "_s + path);
}

} // namespace media_actions
} // namespace tl
