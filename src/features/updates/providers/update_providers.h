#pragma once

// The update information as providers of the main window's container, and what the update
// services need from outside (tests override updateEnvironmentProvider).

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/app_update_info.h"
#include "src/features/updates/services/update_info_service.h"

class QNetworkAccessManager;

namespace tl {

namespace os {
class InstallerLauncher;
}
class GuardTimer;
class WindowsUpdater;

struct UpdateEnvironment {
    QUrl endpoint; // the backend's base URL (the manifest lives in its public storage)
    std::shared_ptr<QNetworkAccessManager> network;
    std::function<PackageInfo()> packageInfo;
    QString updateFolder; // "teamlume-update" in the user's own temporary folder
    std::shared_ptr<os::InstallerLauncher> launcher;
    std::function<std::unique_ptr<GuardTimer>(std::chrono::milliseconds, bool periodic, std::function<void()>)>
        startTimer;
    // Whether the user is in a call (read once per check and per countdown tick).
    std::function<bool()> inCall;
    std::function<void(const QUrl&)> openExternal;
    int connectTimeoutMs = 20000;

    UpdateSource source() const { return {endpoint, network.get()}; }
    // The deployment's backend URL, this build's package information, Qt timers, the platform's
    // launcher and browser; never in a call.
    static UpdateEnvironment standard();
    // The same for a backend whose URL is known already (the window's backend client).
    static UpdateEnvironment standard(const QUrl& endpoint);
};

extern const state::Provider<UpdateEnvironment> updateEnvironmentProvider;
extern const state::FutureProvider<PackageInfo> packageInfoProvider;
extern const state::FutureProvider<qint64> installedBuildProvider;
extern const state::FutureProvider<std::optional<AppUpdateInfo>> latestUpdateInfoProvider;
extern const state::FutureProvider<bool> updateAvailableProvider;
extern const state::FutureProvider<QList<AppUpdateInfo>> updateHistoryProvider;
// The window's updater: the ready installer and the running download's cancel handle.
extern const state::Provider<std::shared_ptr<WindowsUpdater>> windowsUpdaterProvider;

} // namespace tl
