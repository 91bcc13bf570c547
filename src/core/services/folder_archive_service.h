#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

namespace tl {

struct FolderScan {
    qint64 fileCount = 0;
    qint64 totalBytes = 0;
    bool operator==(const FolderScan&) const = default;
};

// A failure of scanning, zipping or extracting, with the archive library's (or the file
// system's) message.
class FolderArchiveError : public std::runtime_error {
public:
    explicit FolderArchiveError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Folders sent as one ZIP archive and received back as a folder. The file work runs in
// background workers; progress reaches the UI thread in steps of at least kProgressStep.
class FolderArchiveService {
public:
    static constexpr double kProgressStep = 0.02;

    // `tempDir` for tests; by default appTempDir().
    explicit FolderArchiveService(QString tempDir = {});

    // Plain files below the folder at any depth and their total size; links are not followed.
    QCoro::Task<FolderScan> scan(QString folderPath);
    // Zips into temp + "/folder_zip/" + epoch µs + "/" + the folder's name + ".zip".
    QCoro::Task<QString> zipFolder(QString folderPath, std::function<void(double)> onProgress = {});
    // One entry per sub-folder ("a/b/") and per file ("a/b/c.txt"), UTF-8 names, fastest
    // DEFLATE, modification time and mode kept; links are followed, except a link back to a
    // folder that contains it. A target inside the folder is refused.
    QCoro::Task<QString> zipFolderTo(QString folderPath, std::function<void(double)> onProgress, QString targetPath);
    // Removes the folder zipFolder made for the archive; never fails, and leaves any other
    // archive's folder alone.
    QCoro::Task<> deleteTemp(QString archivePath);
    // Extracts into a new folder below `parent` named `name` (a safe single segment), or
    // "name (n)" for the first free n. Entries that would leave the folder (".." steps,
    // absolute paths, links whose target lies outside) fail the extraction.
    QCoro::Task<QString> extractZip(QString parentPath, QString name, QString archivePath);

    static QString uniqueDirPath(const QString& parentPath, const QString& name);

private:
    QString tempDir_;
};

} // namespace tl
