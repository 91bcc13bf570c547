#pragma once

// Starting a downloaded update installer and ending the running program for it.

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tl::os {

// The installer could not be started; what() says why (shown after "Không khởi chạy được bộ cài: ").
class InstallerStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // The silent-mode arguments the installer is started with, in this order.
    static QStringList installerArguments()
    {
        return {QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"), QStringLiteral("/SUPPRESSMSGBOXES")};
    }
    // Starts the installer at `path` as a detached process with installerArguments(); throws
    // InstallerStartError.
    virtual void start(const QString& path) = 0;
    // Ends the process at once with exit code 0 (see forceQuitProcess).
    virtual void quit() = 0;

    // This platform's launcher. On Linux there is no silent installer: start() always fails with
    // a message that names the verified file, which stays for a manual install.
    static std::unique_ptr<InstallerLauncher> create();
};

// Calls the executable's exported `symbol` (ForceQuitNow: ends the process at once with exit code
// 0, no clean-up of the module); when the executable has no such export, logs and exits with 0.
[[noreturn]] void forceQuitProcess(const char* symbol = "ForceQuitNow");

} // namespace tl::os
