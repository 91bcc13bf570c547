/*
 * Zips and unzips folders on the thread pool and hands results back to the calling coroutine. scan
 * walks the tree off the calling thread, counting regular files that are not symlinks and their
 * bytes. zipFolder makes a fresh folder under "<temp>/folder_zip/<stamp>" and calls zipFolderTo,
 * which runs zip_archive::writeFolder on a worker and queues progress back to the calling thread
 * through a short-lived QObject. deleteTemp removes only folders laid out that way. extractZip
 * picks an unused folder name and extracts into it. Errors come back from the workers as text and
 * are thrown as FolderArchiveError.
 */
#include "src/core/services/folder_archive_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "src/core/services/app_temp_dir.h"
#include "src/core/services/zip_archive.h"
#include "src/core/utils/file_types.h"

namespace tl {
namespace {

// An empty error means the scan finished; otherwise the counts are partial and are discarded.
struct ScanOutcome {
    FolderScan scan;
    QString error;
};

ScanOutcome scanFolder(const QString& folderPath)
{
    namespace fs = std::filesystem;
    ScanOutcome out;
    std::error_code ec;
    // The path is encoded in the local 8-bit encoding so that non-ASCII folder names reach the
    // filesystem.
    fs::recursive_directory_iterator it(fs::path(QFile::encodeName(folderPath).toStdString()), ec);
    if (ec) {
        out.error = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + folderPath;
        return out;
    }
    // The error_code overloads never throw. An error raised by an increment is caught at the top
    // of the next pass.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            out.error = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + folderPath;
            return out;
        }
        std::error_code statError;
        // Symlinks are neither counted nor followed. A file whose size cannot be read still counts
        // as a file but adds 0 bytes.
        if (!it->is_symlink(statError) && it->is_regular_file(statError)) {
            ++out.scan.fileCount;
            const auto size = it->file_size(statError);
            if (!statError)
                out.scan.totalBytes += qint64(size);
        }
    }
    // Catches an error from the last increment, which ends the loop before the check at its top.
    if (ec)
        out.error = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + folderPath;
    return out;
}

} // namespace

FolderArchiveService::FolderArchiveService(QString tempDir)
    : tempDir_(std::move(tempDir))
{
}

QCoro::Task<FolderScan> FolderArchiveService::scan(QString folderPath)
{
    QFuture<ScanOutcome> work = QtConcurrent::run([folderPath] { return scanFolder(folderPath); });
    const ScanOutcome outcome = co_await work;
    if (!outcome.error.isEmpty())
        throw FolderArchiveError(outcome.error);
    co_return outcome.scan;
}

QCoro::Task<QString> FolderArchiveService::zipFolder(QString folderPath, std::function<void(double)> onProgress)
{
    const QString clean = QDir::cleanPath(folderPath);
    const QString name = QFileInfo(clean).fileName();
    // Microseconds are not in QDateTime; a counter keeps two calls in one millisecond apart.
    static std::atomic<qint64> last {0};
    // Milliseconds times 1000, bumped past the previous stamp: two calls at stamp 5000 get 5000
    // and 5001. The compare-exchange retries when another thread moved `last` in between.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 prev = last.load();
    qint64 next;
    do {
        next = qMax(stamp, prev + 1);
    } while (!last.compare_exchange_weak(prev, next));
    const QString dir
        = (tempDir_.isEmpty() ? appTempDir() : tempDir_) + QStringLiteral("/folder_zip/") + QString::number(next);
    if (!QDir().mkpath(dir))
        throw FolderArchiveError(QStringLiteral("cannot create %1").arg(dir));
    // cleanPath drops a trailing slash, so "/a/b/" zips to "b.zip" rather than to ".zip".
    co_return co_await zipFolderTo(clean, std::move(onProgress), QDir(dir).filePath(name + QStringLiteral(".zip")));
}

QCoro::Task<QString> FolderArchiveService::zipFolderTo(
    QString folderPath, std::function<void(double)> onProgress, QString targetPath)
{
    // The port: progress crosses to the UI thread as queued calls on this object, thinned in the
    // worker so thousands of small files do not flood the event loop.
    auto port = std::make_unique<QObject>();
    // Once the port is destroyed, the guard reads null, so a report queued later has no receiver
    // and is not delivered.
    QPointer<QObject> portGuard(port.get());
    auto report = [portGuard, onProgress, lastSent = 0.0](double value) mutable {
        // A report is sent only when it is at least kProgressStep past the last one sent, or when
        // it is complete (1.0).
        if (!onProgress || !(value - lastSent >= FolderArchiveService::kProgressStep || value >= 1.0))
            return;
        lastSent = value;
        QMetaObject::invokeMethod(
            portGuard.data(), [onProgress, value] { onProgress(value); }, Qt::QueuedConnection);
    };
    // The worker gets its own copy of report, whose lastSent it updates; hence the mutable
    // lambdas.
    QFuture<QString> work = QtConcurrent::run([folderPath, targetPath, report]() mutable {
        return zip_archive::writeFolder(folderPath, targetPath, report);
    });
    const QString error = co_await work;
    // A small folder may be done before the wait starts, with its reports still queued: they
    // reach the caller before the port goes, so the last step is never lost.
    QCoreApplication::sendPostedEvents(port.get(), QEvent::MetaCall);
    port.reset();
    if (!error.isEmpty())
        throw FolderArchiveError(error);
    co_return targetPath;
}

QCoro::Task<> FolderArchiveService::deleteTemp(QString archivePath)
{
    // The folder holding the archive, which is the one to delete.
    const QString parent = QFileInfo(archivePath).absolutePath();
    // The whole folder goes, so only one that zipFolder made.
    const QString zips
        = QDir::cleanPath((tempDir_.isEmpty() ? appTempDir() : tempDir_) + QStringLiteral("/folder_zip"));
    // Only "<temp>/folder_zip/<stamp>/x.zip" qualifies: the archive's folder must sit directly in
    // folder_zip. Any other path is left alone without an error.
    if (QFileInfo(parent).absolutePath() != zips)
        co_return;
    QFuture<void> work = QtConcurrent::run([parent] {
        QDir dir(parent);
        if (dir.exists())
            dir.removeRecursively();
    });
    co_await work;
}

QString FolderArchiveService::uniqueDirPath(const QString& parentPath, const QString& name)
{
    const QString wanted = safeFileName(name, QStringLiteral("folder"));
    QString candidate = QDir(parentPath).filePath(wanted);
    // Existing paths and dangling symlinks are both skipped, so names go "Report", then "Report
    // (1)", then "Report (2)".
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = QDir(parentPath).filePath(wanted + QStringLiteral(" (%1)").arg(n));
    return candidate;
}

QCoro::Task<QString> FolderArchiveService::extractZip(QString parentPath, QString name, QString archivePath)
{
    const QString output = uniqueDirPath(parentPath, name);
    if (!QDir().mkpath(output))
        throw FolderArchiveError(QStringLiteral("cannot create %1").arg(output));
    QFuture<QString> work
        = QtConcurrent::run([archivePath, output] { return zip_archive::extractInto(archivePath, output); });
    const QString error = co_await work;
    if (!error.isEmpty())
        throw FolderArchiveError(error);
    co_return output;
}

} // namespace tl
