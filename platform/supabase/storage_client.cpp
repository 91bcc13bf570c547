/*
 * Builds storage-service requests for one bucket. Each call turns a bucket-relative path into a
 * normalised, percent-encoded object path, asks the shared core for an authorised request, sends
 * it, and throws StorageError on a non-success status. getPublicUrl() only assembles an address.
 * StorageClient hands out StorageBucket values that share the same core.
 */
#include "platform/supabase/storage_client.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/json_body.h"
#include "platform/supabase/url_encoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tl::supabase {

namespace {

// Normalises a path so that doubled or edge slashes don't produce a different object name:
// "/a//b/" becomes "a/b", and "/" becomes an empty string.
QString cleanPath(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path.replace(QRegularExpression(QString::fromUtf8("/+")), QString::fromUtf8("/"));
    return path;
}

} // namespace

StorageBucket::StorageBucket(std::shared_ptr<const ClientCore> core, QString bucket)
    : core_(std::move(core))
    , bucket_(std::move(bucket))
{
}

QString StorageBucket::getPublicUrl(const QString& path) const
{
    return core_
        ->endpoint(QString::fromUtf8("/storage/v1/object/public/") + QString::fromUtf8(encodePath(bucket_))
            + QLatin1Char('/') + QString::fromUtf8(encodePath(cleanPath(path))))
        .toString(QUrl::FullyEncoded);
}

QCoro::Task<QString> StorageBucket::upload(QString path, QByteArray data, FileOptions options) const
{
    // The core and bucket are copied into the coroutine frame, so nothing after a suspension reads
    // through this. The shared_ptr copy also keeps the core alive while the request is in flight.
    auto core = core_;
    const QString bucket = bucket_;
    const auto objectPath
        = QString::fromUtf8(encodePath(bucket_)) + QLatin1Char('/') + QString::fromUtf8(encodePath(cleanPath(path)));
    HttpRequest request = co_await core->authorizedRequest(
        "POST", core->endpoint(QString::fromUtf8("/storage/v1/object/") + objectPath));
    request.setHeader("Content-Type", options.contentType.toUtf8());
    // The cache lifetime is given in seconds, so the default "3600" is sent as "max-age=3600".
    request.setHeader("cache-control", "max-age=" + options.cacheControl.toUtf8());
    request.setHeader("x-upsert", options.upsert ? "true" : "false");
    request.body = std::move(data);
    const auto response = co_await core->sendAuthorized(std::move(request));
    if (!response.ok())
        throw StorageError::fromResponse(response.status, response.body);
    const auto json = parseJsonBody(response.body).value_or(QJsonValue()).toObject();
    const auto key = json.value(QLatin1String("Key")).toString();
    // When the reply has no "Key", the result is built from the unencoded bucket and cleaned path.
    // For example, bucket "avatars" and "/u1//a.png" give "avatars/u1/a.png".
    co_return key.isEmpty() ? bucket + QLatin1Char('/') + cleanPath(path) : key;
}

QCoro::Task<QByteArray> StorageBucket::download(QString path) const
{
    auto core = core_;
    const auto objectPath
        = QString::fromUtf8(encodePath(bucket_)) + QLatin1Char('/') + QString::fromUtf8(encodePath(cleanPath(path)));
    HttpRequest request = co_await core->authorizedRequest(
        "GET", core->endpoint(QString::fromUtf8("/storage/v1/object/") + objectPath));
    const auto response = co_await core->sendAuthorized(std::move(request));
    if (!response.ok())
        throw StorageError::fromResponse(response.status, response.body);
    co_return response.body;
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths) const
{
    auto core = core_;
    QJsonArray prefixes;
    for (const auto& path : paths)
        prefixes.append(cleanPath(path));
    // Removal is one DELETE on the bucket itself. The object names go in the JSON body as
    // "prefixes"; they are cleaned but not percent-encoded, because they are not part of the URL.
    HttpRequest request = co_await core->authorizedRequest(
        "DELETE", core->endpoint(QString::fromUtf8("/storage/v1/object/") + QString::fromUtf8(encodePath(bucket_))));
    request.setHeader("Content-Type", "application/json");
    request.body
        = QJsonDocument(QJsonObject {{QString::fromUtf8("prefixes"), prefixes}}).toJson(QJsonDocument::Compact);
    const auto response = co_await core->sendAuthorized(std::move(request));
    if (!response.ok())
        throw StorageError::fromResponse(response.status, response.body);
    // A body that doesn't yield a JSON array gives an empty array rather than an error.
    co_return parseJsonBody(response.body).value_or(QJsonValue()).toArray();
}

} // namespace tl::supabase
