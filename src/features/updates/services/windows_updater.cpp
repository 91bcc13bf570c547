#include "src/features/updates/services/windows_updater.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/os/installer_launcher.h"
#include "src/core/services/deployment_settings.h"
#include "src/core/services/http_transfer.h"
#include "src/core/utils/file_types.h"

namespace tl {
namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The HTTP client's failure kinds as the download message names them.
QString failureKindName(const HttpTransferError& error)
{
    switch (error.kind()) {
    case HttpTransferError::Kind::Timeout:
        return error.message().contains(QLatin1String("connecting")) ? QStringLiteral("connection timeout")
                                                                     : QStringLiteral("receive timeout");
    case HttpTransferError::Kind::Status:
        return QStringLiteral("bad response");
    case HttpTransferError::Kind::Network:
        return error.message().contains(QLatin1String("SSL"), Qt::CaseInsensitive) ? QStringLiteral("bad certificate")
                                                                                   : QStringLiteral("connection error");
    default:
        return QStringLiteral("unknown");
    }
}

QString downloadFailure(const QString& kind)
{
    return QStringLiteral("Tải bản cập nhật thất bại (") + kind + QStringLiteral(").");
}

// Read as a stream on a worker: a large installer never sits in memory nor blocks the UI.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// The size and digest checks, run on a worker; a file that fails them is removed there too.
std::optional<QString> verifyFile(const QString& file, std::optional<qint64> size, std::optional<QString> sha256)
{
    const qint64 length = QFileInfo(file).size();
    if (size && *size > 0 && length != *size) {
        QFile::remove(file);
        return QStringLiteral("Bản tải về không đủ dung lượng (%1/%2 byte). Mạng có thể bị ngắt giữa chừng — thử lại.")
            .arg(length)
            .arg(*size);
    }
    if (sha256 && !sha256->isEmpty() && sha256Of(file) != *sha256) {
        QFile::remove(file);
        return QStringLiteral("Bản tải về không khớp mã kiểm tra — thử lại.");
    }
    return std::nullopt;
}

// The ".part" file's writer on a worker: the thread reading the answer only queues the pieces as
// they arrive, so a slow disk never stalls it. It waits only while kMaxQueued bytes are already
// queued (a disk slower than the network), which bounds the memory a large download takes.
class PartWriter {
public:
    static constexpr qint64 kMaxQueued = 8 << 20;
    // Written pieces kept for reuse: enough for the reader and the writer to take turns; more
    // would only add to the memory a download holds.
    static constexpr size_t kMaxSpare = 4;

    explicit PartWriter(std::unique_ptr<QFile> file)
        : file_(std::move(file))
    {
    }
    // False once a write has failed.
    bool push(QByteArray piece)
    {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return queued_ < kMaxQueued || !error_.isEmpty(); });
        if (!error_.isEmpty())
            return false;
        queued_ += piece.size();
        pieces_.push_back(std::move(piece));
        arrived_.notify_one();
        return true;
    }
    // A written piece's buffer to read the next one into (empty when none is free yet).
    QByteArray spareBuffer()
    {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return {};
        QByteArray buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }
    // No more pieces: the worker writes what is queued, closes the file and ends.
    void finish()
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        arrived_.notify_one();
    }
    // The worker's loop; returns the write error's text (empty when all was written).
    QString run()
    {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [this] { return !pieces_.empty() || finished_; });
                if (pieces_.empty())
                    break;
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            // Written from the bytes, so the file keeps no share of the piece and it can be reused.
            const bool written
                = error_.isEmpty() && file_->write(piece.constData(), piece.size()) == piece.size();
            std::lock_guard lock(mutex_);
            queued_ -= piece.size();
            if (!written && error_.isEmpty())
                error_ = file_->errorString().isEmpty() ? QStringLiteral("write failed") : file_->errorString();
            piece.resize(0);
            if (spare_.size() < kMaxSpare)
                spare_.push_back(std::move(piece));
            drained_.notify_one();
        }
        file_->close();
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    std::unique_ptr<QFile> file_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable drained_;
    std::deque<QByteArray> pieces_;
    std::vector<QByteArray> spare_;
    qint64 queued_ = 0;
    bool finished_ = false;
    QString error_;
};

// Ends the writer's input however the download ends (also when its coroutine is dropped).
struct FinishWriter {
    std::shared_ptr<PartWriter> writer;
    ~FinishWriter() { writer->finish(); }
};

} // namespace

WindowsUpdater::WindowsUpdater(Environment env)
    : env_(std::move(env))
{
}

WindowsUpdater::~WindowsUpdater()
{
    cancelDownload();
}

bool WindowsUpdater::isAllowedDownloadUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() && isSecureServiceUrl(url);
}

QString WindowsUpdater::installerFileName(const AppUpdateInfo& release)
{
    const QString name = safeFileName(release.versionName, QString::number(release.versionCode));
    return QStringLiteral("teamlume-") + name + QLatin1Char('-') + QString::number(UpdateInfoService::codeOf(release))
        + QStringLiteral(".exe");
}

QCoro::Task<std::optional<AppUpdateInfo>> WindowsUpdater::checkForUpdate()
{
    const std::optional<AppUpdateInfo> latest = co_await UpdateInfoService::fetchLatest(env_.source);
    if (!latest)
        co_return std::nullopt;
    if (!latest->url) {
        qDebug().noquote() << QStringLiteral("WindowsUpdater: latest.json thiếu \"url\" → bỏ qua tự cập nhật");
        co_return std::nullopt;
    }
    const qint64 installed = UpdateInfoService::buildOf(env_.packageInfo ? env_.packageInfo() : PackageInfo {});
    if (installed < UpdateInfoService::codeOf(*latest))
        co_return latest;
    co_return std::nullopt;
}

std::optional<QString> WindowsUpdater::readyInstaller() const
{
    if (readyInstaller_ && QFileInfo(*readyInstaller_).isFile())
        return readyInstaller_;
    return std::nullopt;
}

void WindowsUpdater::cancelDownload()
{
    if (cancel_)
        cancel_->cancel();
    cancel_.reset();
}

void WindowsUpdater::prepareFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        throw UpdateError(QStringLiteral("Thư mục cập nhật không hợp lệ: ") + folder);
    if (!QDir().mkpath(folder))
        throw UpdateError(QStringLiteral("Không tạo được thư mục cập nhật: ") + folder);
    // Only this user may read or replace what is about to be started.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QCoro::Task<QString> WindowsUpdater::download(AppUpdateInfo release, Progress progress)
{
    if (!release.url)
        throw UpdateError(QStringLiteral("Bản cập nhật chưa có link tải."));
    if (!release.sha256)
        throw UpdateError(QStringLiteral("Bản cập nhật chưa có mã kiểm tra — hãy tải thủ công."));
    const QUrl url(*release.url);
    if (!isAllowedDownloadUrl(url))
        throw UpdateError(QStringLiteral("Link tải bản cập nhật không an toàn — hãy tải thủ công."));

    const qint64 code = UpdateInfoService::codeOf(release);
    if (readyCode_ && *readyCode_ == code && readyInstaller()) {
        if (progress)
            progress(1.0);
        const QString ready = *readyInstaller_;
        co_return ready;
    }

    const QString installer = env_.folder + QLatin1Char('/') + installerFileName(release);
    const QString part = installer + QStringLiteral(".part");
    // Removing an old installer of a few hundred megabytes takes the file system a while: the
    // folder is prepared on a worker.
    const auto prepare = [folder = env_.folder, part, installer]() -> std::optional<QString> {
        try {
            prepareFolder(folder);
        } catch (const UpdateError& error) {
            return QString::fromUtf8(error.what());
        }
        QFile::remove(part);
        QFile::remove(installer);
        return std::nullopt;
    };
    QFuture<std::optional<QString>> prepared = QtConcurrent::run(prepare);
    if (const std::optional<QString> refused = co_await prepared)
        throw UpdateError(*refused);

    auto cancel = std::make_shared<TransferCancel>();
    cancel_ = cancel;
    auto file = std::make_unique<QFile>(part);
    // NewOnly: a file planted under this name meanwhile is never written through.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile)) {
        if (cancel_ == cancel)
            cancel_.reset();
        throw UpdateError(file->errorString());
    }
    auto writer = std::make_shared<PartWriter>(std::move(file));
    const auto write = [writer] { return writer->run(); };
    QFuture<QString> written = QtConcurrent::run(write);
    FinishWriter finishWriter {writer};

    // The connection counts as made once the answer starts to arrive: a server that accepts
    // and never answers fails like one that cannot be reached, and nothing limits the transfer
    // after that.
    bool connectTimedOut = false;
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    QObject::connect(&connectLimit, &QTimer::timeout, [&connectTimedOut, cancel] {
        connectTimedOut = true;
        cancel->cancel();
    });
    connectLimit.start(env_.connectTimeoutMs);

    HttpTransfer transfer;
    transfer.request = QNetworkRequest(url);
    transfer.timeouts = {.connectMs = env_.connectTimeoutMs, .sendMs = 0, .receiveMs = 0};
    transfer.cancel = cancel;
    const bool startedSecure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    transfer.allowRedirect = [startedSecure](const QUrl& target) {
        return startedSecure ? target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                             : isAllowedDownloadUrl(target);
    };
    transfer.sink = [writer](const QByteArray& piece) { return writer->push(piece); };
    transfer.pieceBuffer = [writer] { return writer->spareBuffer(); };
    // Reported as the per-mille changes: a report per received piece would repaint the banner
    // thousands of times for nothing the eye can see.
    std::optional<int> lastReport;
    bool reported = false;
    transfer.onDownload = [progress, &connectLimit, &lastReport, &reported](qint64 done, qint64 total) {
        connectLimit.stop();
        const std::optional<int> perMille
            = total < 1 ? std::nullopt : std::optional<int>(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
        if (reported && perMille == lastReport)
            return;
        reported = true;
        lastReport = perMille;
        if (progress)
            progress(total < 1 ? std::nullopt : std::optional<double>(double(done) / double(total)));
    };

    std::optional<QString> failure;
    bool cancelled = false;
    bool writeFailed = false;
    try {
        // On a thread of its own: two hundred megabytes read on the UI thread held it up for
        // milliseconds at a time. The pieces go straight from there to the writer.
        const HttpTransferResult result = co_await runHttpTransferOnThread(std::move(transfer));
        if (result.status < 200 || result.status >= 300)
            failure = downloadFailure(QStringLiteral("bad response"));
    } catch (const HttpTransferError& error) {
        if (error.kind() == HttpTransferError::Kind::Cancelled && connectTimedOut)
            failure = downloadFailure(QStringLiteral("connection timeout"));
        else if (error.kind() == HttpTransferError::Kind::Cancelled)
            cancelled = true;
        else if (error.kind() == HttpTransferError::Kind::Write)
            writeFailed = true;
        else {
            qDebug().noquote() << QStringLiteral("WindowsUpdater: ") + error.message();
            failure = downloadFailure(failureKindName(error));
        }
    }
    connectLimit.stop();
    if (cancel_ == cancel)
        cancel_.reset();
    writer->finish();
    const QString writeError = co_await written;
    if (writeFailed || (!writeError.isEmpty() && !failure && !cancelled))
        failure = writeError.isEmpty() ? QStringLiteral("could not write the download") : writeError;

    if (cancelled || failure) {
        const auto removePart = [part] { QFile::remove(part); };
        QFuture<void> removed = QtConcurrent::run(removePart);
        co_await removed;
        if (cancelled)
            throw UpdateCancelled();
        throw UpdateError(*failure);
    }

    co_await verify(part, release);
    const QString folder = env_.folder;
    const auto settle = [part, installer, folder]() -> bool {
        if (!QFile::rename(part, installer)) {
            QFile::remove(part);
            return false;
        }
        cleanOldFiles(folder, installer);
        return true;
    };
    QFuture<bool> settled = QtConcurrent::run(settle);
    if (!co_await settled)
        throw UpdateError(QStringLiteral("Không đổi tên được bản tải về."));
    readyInstaller_ = installer;
    readyCode_ = code;
    co_return installer;
}

QCoro::Task<> WindowsUpdater::verify(QString file, AppUpdateInfo release)
{
    const auto check = [file, size = release.size, sha256 = release.sha256] { return verifyFile(file, size, sha256); };
    QFuture<std::optional<QString>> checked = QtConcurrent::run(check);
    if (const std::optional<QString> refused = co_await checked)
        throw UpdateError(*refused);
}

void WindowsUpdater::cleanOldFiles(const QString& folder, const QString& keep)
{
    QDir dir(folder);
    if (!dir.exists()) {
        qDebug().noquote() << QStringLiteral("WindowsUpdater: dọn file cũ lỗi ") + folder;
        return;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.absoluteFilePath() != QFileInfo(keep).absoluteFilePath())
            QFile::remove(entry.absoluteFilePath());
    }
}

QCoro::Task<> WindowsUpdater::runInstallerAndQuit(QString installer)
{
    if (!env_.launcher)
        throw UpdateError(QStringLiteral("Không khởi chạy được bộ cài: no launcher"));
    try {
        env_.launcher->start(installer);
    } catch (const std::exception& error) {
        throw UpdateError(QStringLiteral("Không khởi chạy được bộ cài: ") + QString::fromUtf8(error.what()));
    }
    env_.launcher->quit();
    throw UpdateError(QStringLiteral("Không thoát được app sau khi chạy bộ cài."));
    co_return;
}

QString readableError(const QString& text)
{
    static const QLatin1String prefix("Exception:");
    if (!text.startsWith(prefix))
        return text;
    QString rest = text.mid(prefix.size());
    qsizetype blanks = 0;
    while (blanks < rest.size() && rest.at(blanks).isSpace())
        ++blanks;
    return rest.mid(blanks);
}

QCoro::Task<std::optional<AppUpdateInfo>> checkDesktopUpdate(std::shared_ptr<WindowsUpdater> updater)
{
    const std::optional<AppUpdateInfo> release = co_await updater->checkForUpdate();
    co_return release;
}

QCoro::Task<bool> downloadDesktopUpdate(std::shared_ptr<WindowsUpdater> updater, AppUpdateInfo release,
    std::function<void(QString)> onError, WindowsUpdater::Progress progress)
{
    QString message;
    try {
        co_await updater->download(std::move(release), std::move(progress));
        co_return true;
    } catch (const UpdateCancelled&) {
        co_return false;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    qDebug().noquote() << QStringLiteral("downloadDesktopUpdate lỗi: ") + message;
    if (onError)
        onError(readableError(message));
    co_return false;
}

QCoro::Task<> installDownloadedDesktopUpdate(
    std::shared_ptr<WindowsUpdater> updater, std::function<void(QString)> onError)
{
    const std::optional<QString> installer = updater->readyInstaller();
    if (!installer) {
        if (onError)
            onError(QStringLiteral("Chưa tải xong bản cập nhật."));
        co_return;
    }
    QString message;
    try {
        co_await updater->runInstallerAndQuit(*installer);
        co_return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    qDebug().noquote() << QStringLiteral("installDownloadedDesktopUpdate lỗi: ") + message;
    if (onError)
        onError(readableError(message));
}

} // namespace tl
