#pragma once

// Starting the program with the user's session: an XDG autostart entry "TeamLume.desktop" in the
// user's configuration folder whose Exec line is the quoted executable path.

#include <QString>

#include <optional>

namespace tl::os {

// The executable of a start command: the text between a leading double quote and the next one
// (none when that quote is missing or the path is empty), else the text before the first space.
std::optional<QString> exeFromCommand(const QString& command);

// The start command for `exePath`: the path in double quotes.
QString startCommandFor(const QString& exePath);

class AutostartEntry {
public:
    // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config.
    explicit AutostartEntry(QString configHome = {});

    QString filePath() const;
    // The Exec command of the entry; none when there is no entry or it has no command.
    std::optional<QString> readCommand() const;
    bool writeCommand(const QString& command) const;
    // True also when there was no entry.
    bool remove() const;

private:
    QString configHome_;
};

} // namespace tl::os
