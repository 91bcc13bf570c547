#pragma once

// Turns the newest release of the manifest into a verified installer in the user's own update
// folder, and starts it. Nothing is started that did not pass both the size and the SHA-256
// check of the manifest.

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "src/core/models/app_update_info.h"
#include "src/features/updates/services/update_info_service.h"

namespace tl {

namespace os {
class InstallerLauncher;
}
class TransferCancel;

// A failure with the text to show (after readableError).
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The user stopped the download; nothing is shown.
class UpdateCancelled : public std::runtime_error {
public:
    UpdateCancelled()
        : std::runtime_error("download cancelled")
    {
    }
};

class WindowsUpdater {
public:
    struct Environment {
        UpdateSource source;
        std::function<PackageInfo()> packageInfo;
        QString folder; // the update folder, in a folder of the user's own
        std::shared_ptr<os::InstallerLauncher> launcher;
        // Until the answer starts to arrive; nothing limits the transfer after that.
        int connectTimeoutMs = 20000;
    };
    using Progress = std::function<void(std::optional<double> fraction)>;

    explicit WindowsUpdater(Environment env);
    ~WindowsUpdater();

    // The newest release when it is newer than the running build and has a download address.
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate();
    // The verified installer's path; throws UpdateError or UpdateCancelled.
    QCoro::Task<QString> download(AppUpdateInfo release, Progress progress);
    // The installer of the last successful download while it is still on disk.
    std::optional<QString> readyInstaller() const;
    // Starts the installer and ends the process; throws UpdateError when either fails.
    QCoro::Task<> runInstallerAndQuit(QString installer);
    void cancelDownload();

    const Environment& environment() const { return env_; }
    // "teamlume-" + the release's name (made safe for a file name) + "-" + code + ".exe".
    static QString installerFileName(const AppUpdateInfo& release);
    // https anywhere; plain http only for a loopback host.
    static bool isAllowedDownloadUrl(const QUrl& url);

private:
    QCoro::Task<> verify(QString file, AppUpdateInfo release);
    // Runs on a worker.
    static void cleanOldFiles(const QString& folder, const QString& keep);
    static void prepareFolder(const QString& folder);

    Environment env_;
    std::optional<QString> readyInstaller_;
    std::optional<qint64> readyCode_;
    std::shared_ptr<TransferCancel> cancel_;
};

// The error's text without a leading "Exception:" and the blanks after it.
QString readableError(const QString& text);

// The banner's entry points: every failure becomes a message for `onError`.
QCoro::Task<std::optional<AppUpdateInfo>> checkDesktopUpdate(std::shared_ptr<WindowsUpdater> updater);
// True when the installer is ready; false after a cancellation (no message) or a failure.
QCoro::Task<bool> downloadDesktopUpdate(std::shared_ptr<WindowsUpdater> updater, AppUpdateInfo release,
    std::function<void(QString)> onError, WindowsUpdater::Progress progress);
QCoro::Task<> installDownloadedDesktopUpdate(
    std::shared_ptr<WindowsUpdater> updater, std::function<void(QString)> onError);

} // namespace tl
