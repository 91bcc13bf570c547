#pragma once

// Deployment settings that are not built into the program: the environment first, then the
// settings file "backend.json" beside the executable or in the per-user configuration folder.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace tl {

// The settings file in use; empty when there is none.
QString deploymentSettingsFile();
// Its JSON object (empty when missing or unreadable); `ownerOnly` tells whether nobody but its
// owner may read it (always true where the platform has no such modes).
QJsonObject readDeploymentSettingsFile(const QString& path, bool* ownerOnly = nullptr);

// Passwords, tokens and signed uploads leave this computer only over https; plain http is for a
// server on the loopback interface (the local development backend).
bool isSecureServiceUrl(const QUrl& url);

struct ObjectStoreSettings {
    QUrl endpoint; // path-style PUTs go to endpoint + "/" + bucket + "/" + key; its host is signed
    QString publicBase; // public URL of a key: publicBase + "/" + key
    QString bucket = QStringLiteral("teamlume-files");
    QString region;
    QString accessKeyId;
    // "AWS4" + the secret access key: the first key of the signing chain. Only ever read from the
    // environment or an owner-only settings file at run time; never logged or shown.
    QByteArray signingSecret;

    bool isComplete() const;
    bool operator==(const ObjectStoreSettings&) const = default;
};

// The product's web API and the object store. Environment: TEAMLUME_WEB_API_URL,
// TEAMLUME_S3_ENDPOINT, TEAMLUME_S3_PUBLIC_BASE, TEAMLUME_S3_REGION, TEAMLUME_S3_ACCESS_KEY_ID,
// TEAMLUME_S3_SECRET_ACCESS_KEY; file keys "web_api_url", "s3_endpoint", "s3_public_base",
// "s3_region", "s3_access_key_id", "s3_secret_access_key". The web API defaults to the backend's
// URL (TEAMLUME_BACKEND_URL or "url"), which serves "/api/" in the local backend.
struct WebServiceSettings {
    QUrl webApiBase;
    ObjectStoreSettings objectStore;

    bool operator==(const WebServiceSettings&) const = default;

    static WebServiceSettings load();
    // `env` gives a variable's value (empty when unset); `file` is the settings file's object.
    static WebServiceSettings fromSources(
        const std::function<QString(const char*)>& env, const QJsonObject& file, bool fileOwnerOnly);
};

} // namespace tl
