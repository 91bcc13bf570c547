/*
 * Reads the update manifest from the backend's public storage and puts releases and the installed
 * build on one integer scale. fetchLatest and fetchHistory both go through fetchDocument, which
 * throws on a missing endpoint or a non-2xx status. Both catch every failure, log one debug line
 * and yield nothing. fetchHistory instead falls back to a list holding at most the latest release.
 * detectJustUpdated keeps the last seen build in the settings, so that checkAndNotify opens the
 * what's-new page once per upgrade.
 */
#include "src/features/updates/services/update_info_service.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QUrlQuery>

#include <exception>

#include "src/core/providers/push_service.h"
#include "src/core/services/http_transfer.h"

namespace tl {

PackageInfo PackageInfo::ofThisBuild()
{
    return {QStringLiteral(TEAMLUME_VERSION_NAME), QStringLiteral(TEAMLUME_BUILD_NUMBER_TEXT)};
}

namespace UpdateInfoService {
namespace {

void logFailure(const char* routine, const QString& error)
{
    qDebug().noquote() << QString::fromLatin1(routine) + QStringLiteral(" lỗi: ") + error;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QUrl documentUrl(const QUrl& endpoint, const char* name)
{
    QString base = endpoint.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/storage/v1/object/public/autoupdate/windows/") + QLatin1String(name));
}

// The document's bytes; throws on a transport failure or an error status.
QCoro::Task<QByteArray> fetchDocument(UpdateSource source, QUrl url)
{
    if (!source.network || !url.isValid() || url.host().isEmpty())
        throw std::runtime_error("no update endpoint");
    QUrlQuery query;
    // The current milliseconds as "t" make each fetch's URL differ from the last; setQuery
    // replaces any query the URL already had.
    query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);
    HttpTransfer transfer;
    transfer.request = QNetworkRequest(url);
    transfer.timeouts = {.connectMs = 10000, .sendMs = 0, .receiveMs = 10000};
    const HttpTransferResult result = co_await runHttpTransfer(*source.network, std::move(transfer));
    if (result.status < 200 || result.status >= 300)
        throw std::runtime_error(QStringLiteral("HTTP %1").arg(result.status).toStdString());
    co_return result.body;
}

} // namespace

QUrl latestJsonUrl(const QUrl& endpoint)
{
    return documentUrl(endpoint, "latest.json");
}
QUrl historyJsonUrl(const QUrl& endpoint)
{
    return documentUrl(endpoint, "history.json");
}

QCoro::Task<std::optional<AppUpdateInfo>> fetchLatest(UpdateSource source)
{
    std::exception_ptr failure;
    try {
        const QByteArray body = co_await fetchDocument(source, latestJsonUrl(source.endpoint));
        // Read from the bytes: an integer code must stay an integer (15.0 is no code).
        const std::optional<AppUpdateInfo> release = AppUpdateInfo::fromJsonBytes(body);
        co_return release;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only on failure: a successful parse returns inside the try, even when it yields no
    // release.
    logFailure("UpdateInfoService.fetchLatest", errorText(failure));
    co_return std::nullopt;
}

QCoro::Task<QList<AppUpdateInfo>> fetchHistory(UpdateSource source)
{
    std::exception_ptr failure;
    try {
        const QByteArray body = co_await fetchDocument(source, historyJsonUrl(source.endpoint));
        const QList<AppUpdateInfo> list = AppUpdateInfo::listFromJsonBytes(body);
        // An empty history is not logged as a failure but still falls back to the latest release
        // below.
        if (!list.isEmpty())
            co_return list;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure("UpdateInfoService.fetchHistory", errorText(failure));
    // Makes a second request, so a history failure costs two fetches and can log two lines.
    const std::optional<AppUpdateInfo> latest = co_await fetchLatest(source);
    QList<AppUpdateInfo> fallback;
    if (latest)
        fallback.append(*latest);
    co_return fallback;
}

std::optional<qint64> encodeFourPart(const QString& version)
{
    const QStringList pieces = version.split(QLatin1Char('.'));
    if (pieces.size() < 4)
        return std::nullopt;
    qint64 parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qint64 n = pieces[i].trimmed().toLongLong(&ok, 10);
        parts[i] = ok ? n : 0;
    }
    return parts[0] * 100000000 + parts[1] * 1000000 + parts[2] * 10000 + parts[3];
}

qint64 codeOf(const AppUpdateInfo& release)
{
    // A versionFull that encodes wins over versionCode; one with fewer than four pieces falls back
    // to it.
    if (release.versionFull)
        if (const auto code = encodeFourPart(*release.versionFull))
            return *code;
    return release.versionCode;
}

qint64 buildOf(const PackageInfo& package)
{
    bool ok = false;
    const qint64 build = package.buildNumber.trimmed().toLongLong(&ok, 10);
    if (ok && build > 0)
        return build;
    return encodeFourPart(package.version).value_or(0);
}

bool detectJustUpdated(QSettings& prefs, const PackageInfo& package)
{
    const qint64 installed = buildOf(package);
    const QString key = QString::fromLatin1(kLastSeenBuildKey);
    // A first start only records the build, so a fresh install never reports an update.
    if (!prefs.contains(key)) {
        prefs.setValue(key, installed);
        return false;
    }
    bool ok = false;
    const qint64 lastSeen = prefs.value(key).toLongLong(&ok);
    // An equal or lower build returns without storing, so a downgrade keeps the higher stored
    // value; an unreadable stored value counts as older.
    if (ok && lastSeen >= installed)
        return false;
    prefs.setValue(key, installed);
    return true;
}

void checkAndNotify(QSettings& prefs, const PackageInfo& package, PushService& push)
{
    try {
        if (detectJustUpdated(prefs, package))
            push.openWhatsNew();
    } catch (const std::exception& error) {
        logFailure("UpdateInfoService.checkAndNotify", QString::fromUtf8(error.what()));
    }
}

} // namespace UpdateInfoService

} // namespace tl
