/*
 * Windows launcher: start() runs the installer detached with the silent arguments and all three
 * standard streams on the null device, and turns a failed start into InstallerStartError with Qt's
 * error text. forceQuitProcess calls the executable's exported function and falls back to
 * std::exit(0).
 */
#include "platform/os/installer_launcher.h"

#include <QDebug>
#include <QProcess>

#include <cstdlib>
#include <windows.h>

namespace tl::os {

namespace {

class WindowsInstallerLauncher final : public InstallerLauncher {
public:
    void start(const QString& path) override
    {
        QProcess process;
        process.setProgram(path);
        process.setArguments(installerArguments());
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!process.startDetached())
            throw InstallerStartError(process.errorString().toStdString());
    }
    void quit() override { forceQuitProcess(); }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::create()
{
    return std::make_unique<WindowsInstallerLauncher>();
}

void forceQuitProcess(const char* symbol)
{
    // GetModuleHandleW(nullptr) is the executable's own module, so only its exports are searched;
    // when the lookup fails, the log shows the GetLastError code.
    if (auto found = GetProcAddress(GetModuleHandleW(nullptr), symbol)) {
        reinterpret_cast<int (*)()>(found)();
    } else {
        qDebug().noquote()
            << QStringLiteral("WindowsUpdater: không gọi được ForceQuitNow (%1) → exit(0)").arg(GetLastError());
    }
    std::exit(0);
}

} // namespace tl::os
