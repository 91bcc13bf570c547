// Linux: the freedesktop file manager interface (org.freedesktop.FileManager1) on the session
// bus; without it, xdg-open on the folder.
#include "platform/os/file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tl::os {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

bool callFileManager(const QString& method, const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A file manager may be started on demand, so an activatable name counts too.
    QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return false;
    const bool running = names->isServiceRegistered(kService).value();
    const bool activatable = names->activatableServiceNames().value().contains(kService);
    if (!running && !activatable)
        return false;
    QDBusMessage message
        = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"), kService, method);
    message << QStringList {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Not waited for: the file manager may take its time to come up.
    return bus.send(message);
}

bool xdgOpen(const QString& folder)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace

bool revealInFileManager(const QString& filePath)
{
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    return callFileManager(QStringLiteral("ShowItems"), absolute) || xdgOpen(QFileInfo(absolute).absolutePath());
}

bool openFolderInFileManager(const QString& folderPath)
{
    const QString absolute = QFileInfo(folderPath).absoluteFilePath();
    return callFileManager(QStringLiteral("ShowFolders"), absolute) || xdgOpen(absolute);
}

} // namespace tl::os
