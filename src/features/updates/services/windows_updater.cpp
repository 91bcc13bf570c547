#include "src/features/updates/services/windows_updater.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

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

void WindowsUpdater::prepareFolder() const
{
    const QFileInfo info(env_.folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        throw UpdateError(QStringLiteral("Thư mục cập nhật không hợp lệ: ") + env_.folder);
    if (!QDir().mkpath(env_.folder))
        throw UpdateError(QStringLiteral("Không tạo được thư mục cập nhật: ") + env_.folder);
    // Only this user may read or replace what is about to be started.
    QFile::setPermissions(env_.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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

    prepareFolder();
    const QString installer = env_.folder + QLatin1Char('/') + installerFileName(release);
    const QString part = installer + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(installer);

    auto cancel = std::make_shared<TransferCancel>();
    cancel_ = cancel;
    QFile file(part);
    // NewOnly: a file planted under this name meanwhile is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile))
        throw UpdateError(file.errorString());

    HttpTransfer transfer;
    transfer.request = QNetworkRequest(url);
    transfer.timeouts = {.connectMs = env_.connectTimeoutMs, .sendMs = 0, .receiveMs = 0};
    transfer.cancel = cancel;
    const bool startedSecure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    transfer.allowRedirect = [startedSecure](const QUrl& target) {
        return startedSecure ? target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                             : isAllowedDownloadUrl(target);
    };
    QString writeError;
    transfer.sink = [&file, &writeError](const QByteArray& piece) {
        if (file.write(piece) == piece.size())
            return true;
        writeError = file.errorString();
        return false;
    };
    transfer.onDownload = [progress](qint64 done, qint64 total) {
        if (progress)
            progress(total < 1 ? std::nullopt : std::optional<double>(double(done) / double(total)));
    };

    std::optional<QString> failure;
    bool cancelled = false;
    try {
        const HttpTransferResult result = co_await runHttpTransfer(*env_.source.network, std::move(transfer));
        if (result.status < 200 || result.status >= 300)
            failure = downloadFailure(QStringLiteral("bad response"));
    } catch (const HttpTransferError& error) {
        if (error.kind() == HttpTransferError::Kind::Cancelled)
            cancelled = true;
        else if (error.kind() == HttpTransferError::Kind::Write)
            failure = writeError.isEmpty() ? error.message() : writeError;
        else {
            qDebug().noquote() << QStringLiteral("WindowsUpdater: ") + error.message();
            failure = downloadFailure(failureKindName(error));
        }
    }
    if (cancel_ == cancel)
        cancel_.reset();
    file.close();
    if (cancelled || failure) {
        QFile::remove(part);
        if (cancelled)
            throw UpdateCancelled();
        throw UpdateError(*failure);
    }

    co_await verify(part, release);
    if (!QFile::rename(part, installer)) {
        QFile::remove(part);
        throw UpdateError(QStringLiteral("Không đổi tên được bản tải về."));
    }
    cleanOldFiles(installer);
    readyInstaller_ = installer;
    readyCode_ = code;
    co_return installer;
}

QCoro::Task<> WindowsUpdater::verify(QString file, AppUpdateInfo release)
{
    const qint64 length = QFileInfo(file).size();
    if (release.size && *release.size > 0 && length != *release.size) {
        QFile::remove(file);
        throw UpdateError(
            QStringLiteral("Bản tải về không đủ dung lượng (%1/%2 byte). Mạng có thể bị ngắt giữa chừng — thử lại.")
                .arg(length)
                .arg(*release.size));
    }
    if (release.sha256 && !release.sha256->isEmpty()) {
        QFuture<QString> digestJob = QtConcurrent::run(sha256Of, file);
        const QString digest = co_await digestJob;
        if (digest != *release.sha256) {
            QFile::remove(file);
            throw UpdateError(QStringLiteral("Bản tải về không khớp mã kiểm tra — thử lại."));
        }
    }
}

void WindowsUpdater::cleanOldFiles(const QString& keep) const
{
    QDir dir(env_.folder);
    if (!dir.exists()) {
        qDebug().noquote() << QStringLiteral("WindowsUpdater: dọn file cũ lỗi ") + env_.folder;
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
