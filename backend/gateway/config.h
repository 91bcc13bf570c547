#pragma once

#include <QByteArray>
#include <QString>

namespace tl::backend {

// Per data directory settings. Secrets are generated when the directory is first prepared
// and live only in DIR/config.json (mode 0600).
struct Config {
    QString dataDir;
    QByteArray jwtSecret;
    QByteArray anonKey;
    QByteArray serviceKey;
    QString s3AccessKey;
    QByteArray s3SecretKey;
    QString s3Region = QStringLiteral("local");
    QString pgSocketDir;
    int pgPort = 5432;
    QString dbName = QStringLiteral("teamlume");
    QString dbUser = QStringLiteral("postgres");
    int jwtExpirySeconds = 3600;
    int port = 0;

    QString configPath() const;
    QString storageDir() const;
    QString portFile() const;

    // Creates DIR/config.json with fresh secrets when it does not exist yet.
    static bool initialise(const QString& dataDir, QString* error);
    static bool load(const QString& dataDir, Config* out, QString* error);
    bool savePort(int port) const;
};

} // namespace tl::backend
