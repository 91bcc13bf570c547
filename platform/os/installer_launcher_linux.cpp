#include "platform/os/installer_launcher.h"

#include <QDebug>

#include <cstdlib>
#include <dlfcn.h>

namespace tl::os {

namespace {

// The installers are Windows programs: here the verified file is left for the user.
class LinuxInstallerLauncher final : public InstallerLauncher {
public:
    void start(const QString& path) override
    {
        throw InstallerStartError(
            QStringLiteral("tự động cài đặt chỉ có trên Windows. Bộ cài đã kiểm tra nằm tại %1 — hãy cài thủ công.")
                .arg(path)
                .toStdString());
    }
    void quit() override { forceQuitProcess(); }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::create()
{
    return std::make_unique<LinuxInstallerLauncher>();
}

void forceQuitProcess(const char* symbol)
{
    // RTLD_DEFAULT searches the executable first; its exports are visible to the module.
    dlerror();
    void* found = dlsym(RTLD_DEFAULT, symbol);
    if (found) {
        reinterpret_cast<int (*)()>(found)();
    } else {
        const char* why = dlerror();
        qDebug().noquote() << QStringLiteral("WindowsUpdater: không gọi được ForceQuitNow (%1) → exit(0)")
                                  .arg(QString::fromUtf8(why ? why : "not found"));
    }
    std::exit(0);
}

} // namespace tl::os
