#pragma once

// Showing files and folders in the desktop's file manager.

#include <QString>

namespace tl::os {

// Opens the folder that holds `filePath` with the file selected where the file manager can.
// Returns false when nothing could be started.
bool revealInFileManager(const QString& filePath);
// Opens `folderPath` itself.
bool openFolderInFileManager(const QString& folderPath);

} // namespace tl::os
