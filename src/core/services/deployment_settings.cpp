/*
 * Reads the web API and object-store settings, taking each key from an environment variable first
 * and from the JSON settings file only when that variable is empty. load() finds the file and
 * reads it, noting whether users other than its owner may read or write it, then hands an
 * environment reader to fromSources. fromSources merges the two sources and checks the result.
 * Service addresses go through secureOrNothing, so an address that is neither https nor loopback
 * http becomes an empty URL and a warning. The secret key is refused from a file that others can
 * access.
 */
#include "src/core/services/deployment_settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QStandardPaths>

namespace tl {
namespace {

// Drops a service address that would send credentials in the clear.
QUrl secureOrNothing(const QString& text, const char* what)
{
    // An unset address gives an empty URL without a warning; only an address that is set but
    // rejected is logged.
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() || !isSecureServiceUrl(url)) {
        qWarning().noquote() << "[settings]" << what << "must be an https address (plain http only on this computer)";
        return {};
    }
    return url;
}

QString withoutTrailingSlash(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

} // namespace

QString deploymentSettingsFile()
{
    QStringList candidates;
    // applicationDirPath needs an application object; without one only the per-user folder is
    // tried.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("backend.json"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty())
        candidates << QDir(config).filePath(QStringLiteral("backend.json"));
    // The first existing file wins, so a file beside the executable shadows the per-user one.
    for (const QString& path : candidates) {
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QJsonObject readDeploymentSettingsFile(const QString& path, bool* ownerOnly)
{
    // Starts as true, so the early returns and platforms without permission modes report
    // owner-only.
    if (ownerOnly)
        *ownerOnly = true;
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
#ifdef Q_OS_UNIX
    if (ownerOnly) {
        // Any group or other read or write bit clears the flag: mode 0600 gives true, 0644 gives
        // false.
        const auto others
            = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        *ownerOnly = !(QFileInfo(path).permissions() & others);
    }
#endif
    // Malformed JSON, or a top-level array, yields an empty object.
    return QJsonDocument::fromJson(f.readAll()).object();
}

bool isSecureServiceUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    // Only the literal name "localhost" is accepted by name; other host names are not resolved.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool ObjectStoreSettings::isComplete() const
{
    // signingSecret is set only as "AWS4" + a non-empty secret, so a size above 4 means a secret
    // was given. bucket is not checked because it has a default.
    return endpoint.isValid() && !endpoint.host().isEmpty() && !publicBase.isEmpty() && !region.isEmpty()
        && !accessKeyId.isEmpty() && signingSecret.size() > 4;
}

WebServiceSettings WebServiceSettings::load()
{
    bool ownerOnly = true;
    const QJsonObject file = readDeploymentSettingsFile(deploymentSettingsFile(), &ownerOnly);
    // Values are trimmed, so a variable holding only spaces counts as unset and the file is used.
    return fromSources([](const char* name) { return qEnvironmentVariable(name).trimmed(); }, file, ownerOnly);
}

WebServiceSettings WebServiceSettings::fromSources(
    const std::function<QString(const char*)>& env, const QJsonObject& file, bool fileOwnerOnly)
{
    auto pick = [&](const char* variable, const char* key) {
        const QString v = env(variable);
        return v.isEmpty() ? file.value(QLatin1String(key)).toString().trimmed() : v;
    };
    WebServiceSettings s;
    // When neither source has a web API address, the backend URL is used in its place.
    QString api = pick("TEAMLUME_WEB_API_URL", "web_api_url");
    if (api.isEmpty())
        api = pick("TEAMLUME_BACKEND_URL", "url");
    s.webApiBase = secureOrNothing(withoutTrailingSlash(api), "web API address");

    ObjectStoreSettings& o = s.objectStore;
    o.endpoint = secureOrNothing(withoutTrailingSlash(pick("TEAMLUME_S3_ENDPOINT", "s3_endpoint")), "S3 endpoint");
    o.publicBase = withoutTrailingSlash(pick("TEAMLUME_S3_PUBLIC_BASE", "s3_public_base"));
    o.region = pick("TEAMLUME_S3_REGION", "s3_region");
    o.accessKeyId = pick("TEAMLUME_S3_ACCESS_KEY_ID", "s3_access_key_id");
    // Read without pick because a secret from the file must pass the owner-only check; a secret
    // from the environment is taken as it is.
    QString secret = env("TEAMLUME_S3_SECRET_ACCESS_KEY");
    if (secret.isEmpty()) {
        secret = file.value(QLatin1String("s3_secret_access_key")).toString().trimmed();
        if (!secret.isEmpty() && !fileOwnerOnly) {
            qWarning().noquote() << "[settings] backend.json can be read by other users: its S3 secret key is "
                                    "refused (make the file readable by its owner only)";
            secret.clear();
        }
    }
    if (!secret.isEmpty())
        o.signingSecret = "AWS4" + secret.toUtf8();
    return s;
}

} // namespace tl
