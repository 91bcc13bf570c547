/*
 * Builds and parses the quoted Exec command, and reads, writes and removes the desktop entry under
 * configHome_/autostart. Writing goes through QSaveFile, so a write that fails before commit
 * leaves the earlier file as it was.
 */
#include "platform/os/autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tl::os {

// For example, "\"/opt/a b/app\" -x" gives /opt/a b/app, "/usr/bin/app -x" gives /usr/bin/app, and
// "\"\"" or an unclosed "\"app" gives none.
std::optional<QString> exeFromCommand(const QString& command)
{
    const QString text = command.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype end = text.indexOf(QLatin1Char('"'), 1);
        if (end <= 1)
            return std::nullopt;
        return text.mid(1, end - 1);
    }
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // Without a space, the whole trimmed text is returned, which may be empty.
    return space < 0 ? text : text.left(space);
}

QString startCommandFor(const QString& exePath)
{
    return QLatin1Char('"') + exePath + QLatin1Char('"');
}

AutostartEntry::AutostartEntry(QString configHome)
    : configHome_(std::move(configHome))
{
    if (configHome_.isEmpty()) {
        configHome_ = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (configHome_.isEmpty())
            configHome_ = QDir::homePath() + QStringLiteral("/.config");
    }
}

QString AutostartEntry::filePath() const
{
    return configHome_ + QStringLiteral("/autostart/TeamLume.desktop");
}

std::optional<QString> AutostartEntry::readCommand() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // The first Exec= line wins, and every other line is ignored.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("Exec="))) {
            const QString command = line.mid(5).trimmed();
            if (command.isEmpty())
                return std::nullopt;
            return command;
        }
    }
    return std::nullopt;
}

bool AutostartEntry::writeCommand(const QString& command) const
{
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(configHome_ + QStringLiteral("/autostart")))
        return false;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=TeamLume\nExec=") + command
        + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    // The temporary file replaces the entry only on commit; false means the entry on disk did not
    // change.
    return file.commit();
}

bool AutostartEntry::remove() const
{
    QFile file(filePath());
    // A file that does not exist counts as removed.
    return !file.exists() || file.remove();
}

} // namespace tl::os
