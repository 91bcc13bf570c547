#pragma once

#include <QString>

#include "platform/os/autostart.h"

class QSettings;

namespace tl {

// Starting with the desktop session through the user's autostart entry; switched on by default
// on the first run. Every failure only logs.
class AutostartService {
public:
    AutostartService(os::AutostartEntry entry, QString exePath);

    bool isEnabled() const;
    // Writes or removes the entry; the result is isEnabled() read afresh.
    bool setEnabled(bool enabled);
    // Once per installation (the preference "autostart_default_applied" is written first).
    void applyDefaultOnFirstRun(QSettings& settings);
    // Rewrites an entry whose executable is gone; one that points to another existing program is
    // left alone. Paths are compared exactly (Linux paths are case-sensitive).
    void ensureUpToDate();

private:
    os::AutostartEntry entry_;
    QString exePath_;
};

} // namespace tl
