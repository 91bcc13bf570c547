// Windows: explorer, with /select for a file.
#include "platform/os/file_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tl::os {

bool revealInFileManager(const QString& filePath)
{
    const QString native = QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath());
    // The argument is the single string "/select,<path>", with the absolute path's separators made
    // backslashes, so explorer opens the parent folder with the file highlighted.
    return QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,") + native});
}

bool openFolderInFileManager(const QString& folderPath)
{
    // The result only says whether explorer started, not whether the folder exists.
    return QProcess::startDetached(
        QStringLiteral("explorer"), {QDir::toNativeSeparators(QFileInfo(folderPath).absoluteFilePath())});
}

} // namespace tl::os
