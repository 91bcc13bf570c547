/*
 * Fetches attachments over http(s) and keeps track of where the local copies are. Cache copies
 * live at localPathFor, one folder per URL hash. Copies saved elsewhere are recorded in
 * custom_paths.json, a JSON object that maps a URL or key to a path, and loadCustomIndex trusts
 * its in-memory read for kIndexFreshMs. download and downloadToPath both go through fetchToFile,
 * which streams into "<path>.part" and renames the file when the transfer succeeds. downloadToPath
 * also records the path. saveHtmlPreview fetches into memory and writes a temporary HTML file,
 * with a charset declaration added if it has none.
 */
#include "src/core/services/file_download_service.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <stdexcept>

#include "platform/os/file_manager.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/services/http_transfer.h"
#include "src/core/utils/file_types.h"

namespace tl {
namespace {

// Runs before any disk or network work: file:, ftp: or a URL without a scheme throws a
// Network-kind error.
void requireWebAddress(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw HttpTransferError(HttpTransferError::Kind::Network, QStringLiteral("only http(s) addresses are fetched"));
}

// A name from a message: one safe path segment.
QString segment(const QString& fileName)
{
    return safeFileName(fileName, QStringLiteral("file"));
}

} // namespace

// An empty tempDir is kept empty, so each preview or zip asks appTempDir() when it runs.
FileDownloadService::FileDownloadService(QString documentsDir, QString tempDir)
    : documentsDir_(documentsDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                           : std::move(documentsDir))
    , tempDir_(std::move(tempDir))
    , manager_(std::make_unique<QNetworkAccessManager>())
{
}

FileDownloadService::~FileDownloadService() = default;

QString FileDownloadService::cacheKey(const QString& url)
{
    // The same URL always gives the same 12 digits, so downloading it again overwrites the earlier
    // cache copy.
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex().left(12));
}

QString FileDownloadService::localPathFor(const QString& url, const QString& fileName) const
{
    return documentsDir_ + QStringLiteral("/attachments/") + cacheKey(url) + QLatin1Char('/') + segment(fileName);
}

QString FileDownloadService::customIndexFile() const
{
    return documentsDir_ + QStringLiteral("/attachments/custom_paths.json");
}

QHash<QString, QString> FileDownloadService::loadCustomIndex()
{
    // The index is reused only when it was read less than 3000 ms ago; otherwise the file is read
    // again.
    if (index_ && indexLoadedAt_.isValid() && indexLoadedAt_.msecsTo(QDateTime::currentDateTimeUtc()) < kIndexFreshMs)
        return *index_;
    index_ = readSavedPaths();
    indexLoadedAt_ = QDateTime::currentDateTimeUtc();
    return *index_;
}

QHash<QString, QString> FileDownloadService::readSavedPaths() const
{
    // A missing or malformed file gives an empty map, and entries whose values are not strings are
    // skipped.
    QHash<QString, QString> map;
    QFile f(customIndexFile());
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isString())
                map.insert(it.key(), it.value().toString());
    }
    return map;
}

std::optional<QString> FileDownloadService::customPathFor(const QString& key)
{
    const QHash<QString, QString> index = loadCustomIndex();
    const auto it = index.constFind(key);
    if (it == index.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> FileDownloadService::resolveLocalPath(QString url, QString fileName)
{
    // A remembered path whose file is gone stays in the index; the lookup simply falls through to
    // the cache copy.
    if (const auto saved = customPathFor(url); saved && QFileInfo(*saved).isFile())
        co_return saved;
    const QString cached = localPathFor(url, fileName);
    if (QFileInfo(cached).isFile())
        co_return cached;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FileDownloadService::savedDirectoryFor(QString key)
{
    if (const auto saved = customPathFor(key); saved && QFileInfo(*saved).isDir())
        co_return saved;
    co_return std::nullopt;
}

QCoro::Task<> FileDownloadService::rememberSavedPath(QString key, QString path)
{
    // Dropping the index makes the next line read the file from disk whatever its age.
    index_.reset();
    QHash<QString, QString> map = loadCustomIndex();
    map.insert(key, path);
    QDir().mkpath(documentsDir_ + QStringLiteral("/attachments"));
    // Members that another writer added survive: the file was read again just above. Written
    // whole and renamed, so a reader never sees half a file.
    QFile existing(customIndexFile());
    QJsonObject object;
    if (existing.open(QIODevice::ReadOnly))
        object = QJsonDocument::fromJson(existing.readAll()).object();
    existing.close();
    object.insert(key, path);
    QSaveFile out(customIndexFile());
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0
        || !out.commit())
        throw std::runtime_error("could not write custom_paths.json");
    // The in-memory index changes only after the commit succeeds. If the write throws, index_
    // stays empty and the next lookup reads the disk again.
    index_ = map;
    indexLoadedAt_ = QDateTime::currentDateTimeUtc();
    co_return;
}

QCoro::Task<> FileDownloadService::fetchToFile(QString url, QString path, Progress onProgress, int silenceMs)
{
    requireWebAddress(url);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partPath = path + QStringLiteral(".part");
    auto part = std::make_shared<QFile>(partPath);
    // Truncate discards a leftover .part file from an earlier attempt.
    if (!part->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw HttpTransferError(HttpTransferError::Kind::Write, part->errorString());
    HttpTransfer transfer;
    transfer.request = QNetworkRequest(QUrl(url));
    // The sink reports false on a short write.
    transfer.sink = [part](const QByteArray& piece) { return part->write(piece) == piece.size(); };
    transfer.timeouts.receiveMs = silenceMs;
    if (onProgress) {
        // Progress is reported only when the total size is known: 512 of 2048 bytes gives 0.25,
        // and with no total nothing is reported.
        transfer.onDownload = [onProgress](qint64 done, qint64 total) {
            if (total > 0)
                onProgress(double(done) / double(total));
        };
    }
    try {
        const HttpTransferResult result = co_await runHttpTransfer(*manager_, std::move(transfer));
        // A non-2xx status throws with the response body, and the catch below removes the partial
        // file.
        if (result.status < 200 || result.status >= 300)
            throw HttpTransferError(HttpTransferError::Kind::Status,
                QStringLiteral("download failed (HTTP %1)").arg(result.status), result.status, result.body);
        // Flushing before the rename surfaces write errors in buffered data as Write errors rather
        // than as a truncated file.
        if (!part->flush())
            throw HttpTransferError(HttpTransferError::Kind::Write, part->errorString());
        part->close();
    } catch (...) {
        part->close();
        QFile::remove(partPath);
        throw;
    }
    // rename(2) replaces an older copy in one step.
    if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(path).constData()) != 0) {
        // When the rename fails, the target path is left as it was and only the partial file is
        // removed.
        QFile::remove(partPath);
        throw HttpTransferError(HttpTransferError::Kind::Write, QStringLiteral("could not move the download in place"));
    }
}

// The cache path is not recorded, because localPathFor rebuilds it from the URL and name.
QCoro::Task<QString> FileDownloadService::download(QString url, QString fileName, Progress onProgress)
{
    const QString path = localPathFor(url, fileName);
    co_await fetchToFile(url, path, std::move(onProgress));
    co_return path;
}

QCoro::Task<QString> FileDownloadService::downloadToPath(QString url, QString path, Progress onProgress, int silenceMs)
{
    co_await fetchToFile(url, path, std::move(onProgress), silenceMs);
    // The path is recorded under the URL only after the file is complete.
    co_await rememberSavedPath(url, path);
    co_return path;
}

QCoro::Task<> FileDownloadService::revealInFolder(QString filePath)
{
    // A failure is only logged and never reaches the caller.
    if (!os::revealInFileManager(filePath))
        qDebug().noquote() << "[files] FileDownloadService.revealInFolder lỗi: no file manager";
    co_return;
}

QCoro::Task<> FileDownloadService::openFolder(QString folderPath)
{
    if (!os::openFolderInFileManager(folderPath))
        qDebug().noquote() << "[files] FileDownloadService.openFolder lỗi: no file manager";
    co_return;
}

QByteArray FileDownloadService::withCharsetDeclaration(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Any occurrence of "charset" in the first 2048 characters counts, in any case, even in
    // ordinary text. The bytes are then returned untouched; in every other case the output is
    // re-encoded from the decoded text.
    if (text.left(2048).toLower().contains(QLatin1String("charset")))
        return bytes;
    static const QRegularExpression head(QStringLiteral("<head[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString tag = QStringLiteral("<meta charset=\"utf-8\">");
    const QRegularExpressionMatch m = head.match(text);
    QString out = text;
    // The tag goes right after the opening head tag: "<html><head lang=x><title>" becomes
    // "<html><head lang=x><meta charset="utf-8"><title>". With no head tag it goes at the very
    // start.
    out.insert(m.hasMatch() ? m.capturedEnd() : 0, tag);
    return out.toUtf8();
}

QString FileDownloadService::htmlPreviewName(const QString& fileName)
{
    const QString name = segment(fileName);
    const QString lower = name.toLower();
    // The check ignores case, so "A.HTM" is kept as it is, while "report.txt" becomes
    // "report.txt.html".
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm")))
        return name;
    return name + QStringLiteral(".html");
}

QCoro::Task<QString> FileDownloadService::saveHtmlPreview(QString url, QString fileName)
{
    requireWebAddress(url);
    HttpTransfer transfer;
    transfer.request = QNetworkRequest(QUrl(url));
    const HttpTransferResult result = co_await runHttpTransfer(*manager_, std::move(transfer));
    if (result.status < 200 || result.status >= 300)
        throw HttpTransferError(HttpTransferError::Kind::Status,
            QStringLiteral("download failed (HTTP %1)").arg(result.status), result.status, result.body);
    // One folder per URL hash, so two attachments with the same name from different URLs do not
    // overwrite each other.
    const QString folder
        = (tempDir_.isEmpty() ? appTempDir() : tempDir_) + QStringLiteral("/html_preview/") + cacheKey(url);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + htmlPreviewName(fileName);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(withCharsetDeclaration(result.body)) < 0 || !out.commit())
        throw HttpTransferError(HttpTransferError::Kind::Write, out.errorString());
    co_return path;
}

} // namespace tl
