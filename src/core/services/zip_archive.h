#pragma once

// The workers of FolderArchiveService over libarchive: plain functions that run on a background
// thread and touch nothing but their arguments.

#include <QString>

#include <functional>

namespace tl::zip_archive {

// Empty on success, else the failure's message. `report` gets the share of entries done.
QString writeFolder(const QString& folderPath, const QString& targetPath, const std::function<void(double)>& report);
QString extractInto(const QString& archivePath, const QString& outputDir);

inline const QString kTargetInsideFolder = QStringLiteral("filename must not be within the directory being zipped");

} // namespace tl::zip_archive
