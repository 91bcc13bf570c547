#pragma once

// The update manifest ("latest.json", "history.json" in the backend's public storage folder
// "autoupdate/windows/") and what the running program is.

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

#include "src/core/models/app_update_info.h"

class QNetworkAccessManager;
class QSettings;

namespace tl {

class PushService;

// The running program's package information: its version text and build number text.
struct PackageInfo {
    QString version;
    QString buildNumber;
    bool operator==(const PackageInfo&) const = default;

    // The values this build was made with.
    static PackageInfo ofThisBuild();
};

// Where the manifest is read from: the backend's base URL and the network to use.
struct UpdateSource {
    QUrl endpoint;
    QNetworkAccessManager* network = nullptr;
};

namespace UpdateInfoService {

inline constexpr const char* kLastSeenBuildKey = "update_last_seen_build";

QUrl latestJsonUrl(const QUrl& endpoint);
QUrl historyJsonUrl(const QUrl& endpoint);

// Never throw: a failure is one debug line and no release (or an empty list).
QCoro::Task<std::optional<AppUpdateInfo>> fetchLatest(UpdateSource source);
QCoro::Task<QList<AppUpdateInfo>> fetchHistory(UpdateSource source);

// a.b.c.d as a × 100000000 + b × 1000000 + c × 10000 + d; none for fewer than four pieces.
std::optional<qint64> encodeFourPart(const QString& version);
// The release's comparable code: its four-part "versionFull" when that encodes, else "versionCode".
qint64 codeOf(const AppUpdateInfo& release);
// The installed build: the build number when above 0, else the four-part version, else 0.
qint64 buildOf(const PackageInfo& package);

// Notes the installed build in `prefs`; true when it is higher than the one the last start saw
// (a first start only stores it).
bool detectJustUpdated(QSettings& prefs, const PackageInfo& package);
// The start-up check: opens "/whats-new" through `push` once after an update. Never throws.
void checkAndNotify(QSettings& prefs, const PackageInfo& package, PushService& push);

} // namespace UpdateInfoService

} // namespace tl
