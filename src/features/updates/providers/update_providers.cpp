/*
 * Sets up the update environment and the providers built on it. The backend address comes from an
 * environment variable, or else from the deployment settings file. From that environment the
 * providers derive the installed build, the latest and past releases, whether an update is
 * available, and a shared updater. Every provider here watches the environment, directly or
 * through another provider, so a new environment rebuilds the chain.
 */
#include "src/features/updates/providers/update_providers.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>

#include "platform/os/installer_launcher.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/services/deployment_settings.h"
#include "src/core/services/realtime_guard.h"
#include "src/features/updates/services/windows_updater.h"

namespace tl {

UpdateEnvironment UpdateEnvironment::standard()
{
    // A non-blank environment variable wins; only when it is blank is the settings file's "url"
    // key read, and when both are empty the endpoint is an empty QUrl.
    QString url = qEnvironmentVariable("TEAMLUME_BACKEND_URL").trimmed();
    if (url.isEmpty())
        url = readDeploymentSettingsFile(deploymentSettingsFile()).value(QLatin1String("url")).toString().trimmed();
    return standard(QUrl(url));
}

UpdateEnvironment UpdateEnvironment::standard(const QUrl& endpoint)
{
    UpdateEnvironment env;
    env.endpoint = endpoint;
    // Each call creates its own network manager.
    env.network = std::make_shared<QNetworkAccessManager>();
    env.packageInfo = [] { return PackageInfo::ofThisBuild(); };
    env.updateFolder = appTempDir() + QStringLiteral("/teamlume-update");
    env.launcher = os::InstallerLauncher::create();
    // startQtTimer serves as the timer factory the notifier uses for its checks and countdown.
    env.startTimer = startQtTimer;
    // No call is ever reported here, so the countdown is never held unless inCall is replaced.
    env.inCall = [] { return false; };
    env.openExternal = [](const QUrl& target) { QDesktopServices::openUrl(target); };
    return env;
}

const state::Provider<UpdateEnvironment> updateEnvironmentProvider {
    [](state::Ref&) { return UpdateEnvironment::standard(); },
    state::ProviderOptions {.name = "updateEnvironmentProvider"}};

const state::FutureProvider<PackageInfo> packageInfoProvider {
    [](state::Ref& ref) -> QCoro::Task<PackageInfo> {
        const UpdateEnvironment env = ref.watch(updateEnvironmentProvider);
        // With no package-info function the task throws instead of returning.
        if (!env.packageInfo)
            throw std::runtime_error("no package information");
        co_return env.packageInfo();
    },
    state::ProviderOptions {.name = "packageInfoProvider"}};

const state::FutureProvider<qint64> installedBuildProvider {[](state::Ref& ref) -> QCoro::Task<qint64> {
                                                                // Watched first so package changes rebuild this
                                                                // provider, then its result is awaited.
                                                                ref.watch(packageInfoProvider);
                                                                auto package = ref.future(packageInfoProvider);
                                                                const PackageInfo info = co_await package;
                                                                co_return UpdateInfoService::buildOf(info);
                                                            },
    state::ProviderOptions {.name = "installedBuildProvider"}};

const state::FutureProvider<std::optional<AppUpdateInfo>> latestUpdateInfoProvider {
    [](state::Ref& ref) -> QCoro::Task<std::optional<AppUpdateInfo>> {
        const UpdateEnvironment env = ref.watch(updateEnvironmentProvider);
        const std::optional<AppUpdateInfo> latest = co_await UpdateInfoService::fetchLatest(env.source());
        co_return latest;
    },
    state::ProviderOptions {.name = "latestUpdateInfoProvider"}};

const state::FutureProvider<bool> updateAvailableProvider {[](state::Ref& ref) -> QCoro::Task<bool> {
                                                               // Both dependencies are watched before any await;
                                                               // the installed build is awaited only when a latest
                                                               // release exists.
                                                               ref.watch(latestUpdateInfoProvider);
                                                               ref.watch(installedBuildProvider);
                                                               auto latestJob = ref.future(latestUpdateInfoProvider);
                                                               const std::optional<AppUpdateInfo> latest
                                                                   = co_await latestJob;
                                                               if (!latest)
                                                                   co_return false;
                                                               auto installedJob = ref.future(installedBuildProvider);
                                                               const qint64 installed = co_await installedJob;
                                                               // Strictly greater: a release with the same code as
                                                               // the installed build is not offered, e.g. 105
                                                               // against 104 is, 104 against 104 is not.
                                                               co_return UpdateInfoService::codeOf(*latest) > installed;
                                                           },
    state::ProviderOptions {.name = "updateAvailableProvider"}};

const state::FutureProvider<QList<AppUpdateInfo>> updateHistoryProvider {
    [](state::Ref& ref) -> QCoro::Task<QList<AppUpdateInfo>> {
        const UpdateEnvironment env = ref.watch(updateEnvironmentProvider);
        const QList<AppUpdateInfo> history = co_await UpdateInfoService::fetchHistory(env.source());
        co_return history;
    },
    state::ProviderOptions {.name = "updateHistoryProvider"}};

const state::Provider<std::shared_ptr<WindowsUpdater>> windowsUpdaterProvider {
    [](state::Ref& ref) {
        const UpdateEnvironment env = ref.watch(updateEnvironmentProvider);
        WindowsUpdater::Environment updaterEnv;
        updaterEnv.source = env.source();
        updaterEnv.packageInfo = env.packageInfo;
        updaterEnv.folder = env.updateFolder;
        updaterEnv.launcher = env.launcher;
        updaterEnv.connectTimeoutMs = env.connectTimeoutMs;
        // The environment's network lives as long as this updater.
        auto network = env.network;
        // The deleter holds a copy of the network pointer, so the manager is released only after
        // the updater is deleted.
        return std::shared_ptr<WindowsUpdater>(
            new WindowsUpdater(std::move(updaterEnv)), [network](WindowsUpdater* updater) { delete updater; });
    },
    state::ProviderOptions {.name = "windowsUpdaterProvider"}};

} // namespace tl
