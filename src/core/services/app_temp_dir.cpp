#include "src/core/services/app_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tl {

QString appTempDir()
{
    // The cache location rather than the runtime folder: recordings and archives may be large,
    // and the runtime folder is a small memory file system.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache/teamlume");
    const QString path = QDir(base).filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(path))
        return {};
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    // lstat: a link planted in place of the folder is refused rather than followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

} // namespace tl
