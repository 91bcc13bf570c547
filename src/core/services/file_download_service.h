#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tl {

// Downloads attachments into a cache (one folder per address under the documents folder) or to
// a place the user chose, finds them again, and prepares HTML attachments for the browser.
// Names that come with a message pass through safeFileName and stay one path segment; only
// http(s) addresses are fetched; a download lands under "<path>.part" and takes its name only
// once complete, so an interrupted one leaves nothing that would later be opened.
class FileDownloadService {
public:
    using Progress = std::function<void(double)>;

    // Folders for tests; by default the user's documents folder and appTempDir().
    explicit FileDownloadService(QString documentsDir = {}, QString tempDir = {});
    ~FileDownloadService();

    // The local copy to open: the remembered path when that file exists, else the cache copy when
    // it exists, else nothing.
    QCoro::Task<std::optional<QString>> resolveLocalPath(QString url, QString fileName);
    // documents + "/attachments/" + H + "/" + safe name, whether or not it exists.
    QString localPathFor(const QString& url, const QString& fileName) const;
    // The remembered path of `key` when it is an existing folder.
    QCoro::Task<std::optional<QString>> savedDirectoryFor(QString key);

    // Failures of the transfer or the write reach the caller (HttpTransferError).
    QCoro::Task<QString> download(QString url, QString fileName, Progress onProgress = {});
    // `silenceMs`: the longest wait without a byte before the download fails (0: none).
    QCoro::Task<QString> downloadToPath(QString url, QString path, Progress onProgress = {}, int silenceMs = 0);
    QCoro::Task<> rememberSavedPath(QString key, QString path);
    // The remembered places, read from disk now, apart from the index this service keeps: the one
    // call that is safe on a worker thread (with localPathFor), for lookups of many cards at once.
    QHash<QString, QString> readSavedPaths() const;

    QCoro::Task<> revealInFolder(QString filePath);
    QCoro::Task<> openFolder(QString folderPath);

    // temp + "/html_preview/" + H + "/" + the name (".html" added unless it ends in .html or
    // .htm), with a UTF-8 declaration added when the first 2048 characters name no charset.
    QCoro::Task<QString> saveHtmlPreview(QString url, QString fileName);

    // H: the first 12 hexadecimal digits of the MD5 of the URL.
    static QString cacheKey(const QString& url);
    // The HTML preparation of saveHtmlPreview on received bytes.
    static QByteArray withCharsetDeclaration(const QByteArray& bytes);
    static QString htmlPreviewName(const QString& fileName);

    // How long the index read from disk is trusted (another window may write it meanwhile).
    static constexpr qint64 kIndexFreshMs = 3000;

private:
    QHash<QString, QString> loadCustomIndex();
    std::optional<QString> customPathFor(const QString& key);
    QString customIndexFile() const;
    QCoro::Task<> fetchToFile(QString url, QString path, Progress onProgress, int silenceMs = 0);

    QString documentsDir_;
    QString tempDir_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::optional<QHash<QString, QString>> index_;
    QDateTime indexLoadedAt_;
};

} // namespace tl
