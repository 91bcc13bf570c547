#include "src/core/services/app_temp_dir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tl {
namespace {

#ifdef Q_OS_UNIX
// A folder of this user's that nobody else can enter; made when missing, its mode tightened
// when it is ours. A symbolic link or someone else's folder is never used.
bool ownPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString resolve()
{
    const QString shared = QDir::tempPath() + QStringLiteral("/teamlume-") + QString::number(::getuid());
    if (ownPrivateFolder(shared))
        return shared;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache + QStringLiteral("/teamlume"));
    const QString fallback = cache + QStringLiteral("/teamlume/tmp");
    if (ownPrivateFolder(fallback))
        return fallback;
    qWarning().noquote() << "[files] no private temporary folder; using" << fallback;
    return fallback;
}
#else
QString resolve()
{
    return QDir::tempPath();
}
#endif

} // namespace

QString appTempDir()
{
    static const QString path = resolve();
    return path;
}

} // namespace tl
