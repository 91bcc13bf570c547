/*
 * Creates and reads the per-directory config.json that holds the token-signing secret, the API
 * keys and the object-store credentials, and derives file paths from the data directory.
 * initialise writes only when the file is absent, so existing secrets are never replaced. load
 * reads the file back, fills in defaults and refuses a file that lacks its keys. The gateway's
 * port lives in a separate file that savePort writes and load reads.
 */
#include "backend/gateway/config.h"

#include "backend/gateway/jwt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace tl::backend {

namespace {

// Takes the given number of bytes from the system random source and encodes them as base64url
// without padding. 48 bytes give 64 characters, and 30 bytes give 40.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(gen->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The literal prefix is followed by 17 characters drawn from the 32-character alphabet, 20
// characters in all.
QString randomKeyId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString id = QStringLiteral("TLB");
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < 17; ++i)
        id += QChar(alphabet[gen->bounded(32)]);
    return id;
}

} // namespace

QString Config::configPath() const
{
    return dataDir + QStringLiteral("/config.json");
}
QString Config::storageDir() const
{
    return dataDir + QStringLiteral("/storage");
}
QString Config::portFile() const
{
    return dataDir + QStringLiteral("/run/gateway.port");
}

// Generates the secret and signs two tokens with it, one with role anon and one with role
// service_role. QSaveFile writes to a temporary file and renames it on commit, so a half-written
// config.json never appears. The file is made readable and writable by its owner only.
bool Config::initialise(const QString& dataDir, QString* error)
{
    const QString path = dataDir + QStringLiteral("/config.json");
    if (QFile::exists(path))
        return true;
    QDir().mkpath(dataDir);
    const QByteArray secret = randomToken(48);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Counts 365-day years, ignoring leap days.
    const qint64 tenYears = 10LL * 365 * 24 * 3600;
    QJsonObject anon {{"iss", "teamlume-local"}, {"role", "anon"}, {"iat", now}, {"exp", now + tenYears}};
    QJsonObject service {{"iss", "teamlume-local"}, {"role", "service_role"}, {"iat", now}, {"exp", now + tenYears}};
    QJsonObject root {
        {"jwt_secret", QString::fromLatin1(secret)},
        {"anon_key", QString::fromLatin1(Jwt::sign(anon, secret))},
        {"service_key", QString::fromLatin1(Jwt::sign(service, secret))},
        {"s3_access_key", randomKeyId()},
        {"s3_secret_key", QString::fromLatin1(randomToken(30))},
        {"s3_region", "local"},
        {"jwt_expiry_seconds", 3600},
    };
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    f.write(QJsonDocument(root).toJson());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.commit();
}

bool Config::load(const QString& dataDir, Config* out, QString* error)
{
    QFile f(dataDir + QStringLiteral("/config.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(f.fileName());
        return false;
    }
    // A file that does not parse yields an empty object, which then fails the key check below.
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    Config c;
    c.dataDir = QDir(dataDir).absolutePath();
    c.jwtSecret = o.value("jwt_secret").toString().toLatin1();
    c.anonKey = o.value("anon_key").toString().toLatin1();
    c.serviceKey = o.value("service_key").toString().toLatin1();
    c.s3AccessKey = o.value("s3_access_key").toString();
    c.s3SecretKey = o.value("s3_secret_key").toString().toLatin1();
    c.s3Region = o.value("s3_region").toString(QStringLiteral("local"));
    c.jwtExpirySeconds = o.value("jwt_expiry_seconds").toInt(3600);
    // The cluster may live outside DIR when its system user cannot reach DIR.
    QFile location(c.dataDir + QStringLiteral("/pg.location"));
    const QString pgRoot
        = location.open(QIODevice::ReadOnly) ? QString::fromUtf8(location.readAll().trimmed()) : c.dataDir;
    c.pgSocketDir = pgRoot + QStringLiteral("/run");
    c.pgPort = o.value("pg_port").toInt(5432);
    // The secret must be at least 32 bytes long. The service key is not part of this check.
    if (c.jwtSecret.size() < 32 || c.anonKey.isEmpty() || c.s3AccessKey.isEmpty() || c.s3SecretKey.isEmpty()) {
        if (error)
            *error = QStringLiteral("config.json lacks its keys");
        return false;
    }
    // The port file is optional. When it is absent, port stays 0, and text that is not a number
    // also gives 0.
    QFile pf(c.portFile());
    if (pf.open(QIODevice::ReadOnly))
        c.port = pf.readAll().trimmed().toInt();
    *out = c;
    return true;
}

// Creates the run directory first, then writes the number and a newline atomically through
// QSaveFile.
bool Config::savePort(int p) const
{
    QDir().mkpath(dataDir + QStringLiteral("/run"));
    QSaveFile f(portFile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray::number(p) + '\n');
    return f.commit();
}

} // namespace tl::backend
