#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "src/core/models/file_metadata.h"
#include "src/core/services/deployment_settings.h"
#include "src/core/services/http_transfer.h"

class QNetworkAccessManager;

namespace tl {

// Puts files into the S3-compatible object store with a signature computed here, and gives
// back their public address. Every file the app sends goes this way.
class S3Service {
public:
    static constexpr TransferTimeouts kTimeouts {.connectMs = 30'000, .sendMs = 1'800'000, .receiveMs = 300'000};

    explicit S3Service(ObjectStoreSettings settings, TransferTimeouts timeouts = kTimeouts);
    ~S3Service();

    // PUTs the bytes under prefix + "/" + stamp + "_" + the transliterated name; `onProgress`
    // hears the share sent, rising to 1. The record keeps the name as given. Throws
    // HttpTransferError (a status of 400 or more, a time-out, no connection) and
    // std::runtime_error when the object store is not configured.
    QCoro::Task<FileMetadata> upload(QByteArray bytes, QString fileName, QString prefix, QString mimeType,
        std::function<void(double)> onProgress = {});

    // Epoch milliseconds for the next object key: never the same twice in this process, so two
    // uploads of one name in one millisecond keep two objects.
    static qint64 nextUploadStamp();

private:
    ObjectStoreSettings settings_;
    TransferTimeouts timeouts_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace tl
