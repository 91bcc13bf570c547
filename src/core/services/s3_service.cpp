/*
 * Uploads a byte body to an S3-compatible object store with a SigV4-signed PUT and returns a
 * FileMetadata that points at the object's public address. `upload` checks the settings and builds
 * a unique key from `nextUploadStamp`. It hashes the body on a worker thread and signs the request
 * through `s3::buildSigV4Headers`. It then awaits `runHttpTransfer` on the service's own
 * QNetworkAccessManager. A status of 400 or more becomes HttpTransferError, and the returned URL
 * is `publicBase` plus the key.
 */
#include "src/core/services/s3_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <stdexcept>

#include "src/core/utils/object_store_signing.h"

namespace tl {

S3Service::S3Service(ObjectStoreSettings settings, TransferTimeouts timeouts)
    : settings_(std::move(settings))
    , timeouts_(timeouts)
    , manager_(std::make_unique<QNetworkAccessManager>())
{
}

S3Service::~S3Service() = default;

qint64 S3Service::nextUploadStamp()
{
    // The stamp is the wall clock in milliseconds but strictly above the last one handed out. If
    // two calls both see now = 1000, the first gets 1000 and the second gets 1001. On failure the
    // compare-exchange reloads `prev`, so concurrent callers never share a value.
    static std::atomic<qint64> last {0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 prev = last.load();
    qint64 next;
    do {
        next = qMax(now, prev + 1);
    } while (!last.compare_exchange_weak(prev, next));
    return next;
}

QCoro::Task<FileMetadata> S3Service::upload(
    QByteArray bytes, QString fileName, QString prefix, QString mimeType, std::function<void(double)> onProgress)
{
    if (!settings_.isComplete())
        throw std::runtime_error("the object store is not configured (TEAMLUME_S3_* or backend.json)");
    // This local copy is the one used after the `co_await` suspensions below, so those later steps
    // read these values rather than the member.
    const ObjectStoreSettings settings = settings_;
    const QString key = s3::objectKey(prefix, nextUploadStamp(), fileName);
    const QString requestPath = QLatin1Char('/') + settings.bucket + QLatin1Char('/') + key;

    // A body of up to 100 MiB takes a noticeable time to hash: off the UI thread.
    QFuture<QByteArray> hashing
        = QtConcurrent::run([bytes] { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); });
    const QByteArray payloadHash = co_await hashing;

    s3::SigningInput signing;
    // The Host header carries a port other than the scheme's own, so the signed host does too.
    signing.host = settings.endpoint.port() > 0 ? settings.endpoint.authority(QUrl::FullyEncoded).section(u'@', -1)
                                                : settings.endpoint.host();
    signing.region = settings.region;
    signing.accessKeyId = settings.accessKeyId;
    signing.signingSecret = settings.signingSecret;
    signing.requestPath = requestPath;
    signing.mimeType = mimeType;
    signing.payloadHash = payloadHash;
    signing.now = QDateTime::currentDateTimeUtc();

    QUrl url = settings.endpoint;
    // The request path is appended to any path the endpoint already has, so a base path on the
    // endpoint is kept.
    url.setPath(url.path() + requestPath);
    HttpTransfer transfer;
    transfer.method = "PUT";
    transfer.request = QNetworkRequest(url);
    for (const auto& [name, value] : s3::buildSigV4Headers(signing))
        transfer.request.setRawHeader(name, value);
    transfer.request.setRawHeader("Content-Length", QByteArray::number(bytes.size()));
    transfer.body = bytes;
    transfer.timeouts = timeouts_;
    // Progress is reported only when the transfer knows a positive total, which avoids a division
    // by zero. For example, 25 of 100 bytes sent reports 0.25.
    if (onProgress) {
        transfer.onUpload = [onProgress](qint64 sent, qint64 total) {
            if (total > 0)
                onProgress(double(sent) / double(total));
        };
    }
    // The size is read before `bytes` is cleared. Clearing it drops this frame's reference to the
    // buffer, so the transfer's body is the one left holding it while the upload runs.
    const qint64 size = bytes.size();
    bytes = QByteArray();
    const HttpTransferResult result = co_await runHttpTransfer(*manager_, std::move(transfer));
    // Statuses below 400 count as success.
    if (result.status >= 400)
        throw HttpTransferError(HttpTransferError::Kind::Status,
            QStringLiteral("the object store refused the upload (%1)").arg(result.status), result.status, result.body);

    FileMetadata meta;
    meta.fileName = fileName;
    meta.fileSize = size;
    meta.mimeType = mimeType;
    // The public URL is built from `publicBase`, not from the endpoint the PUT went to.
    meta.url = settings.publicBase + QLatin1Char('/') + key;
    meta.isFolder = false;
    co_return meta;
}

} // namespace tl
