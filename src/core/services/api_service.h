#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "src/core/models/file_metadata.h"
#include "src/core/models/mini_profile.h"
#include "src/core/services/http_transfer.h"

class QNetworkAccessManager;

namespace tl {

namespace supabase {
class SupabaseClient;
}
class S3Service;

// A failure of the web API with the Vietnamese message to show.
class ApiError : public std::runtime_error {
public:
    explicit ApiError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// The product's small web API (account deletion and administration) with the signed-in user's
// token, and the upload entry points the features use.
class ApiService {
public:
    static constexpr TransferTimeouts kTimeouts {.connectMs = 20'000, .sendMs = 0, .receiveMs = 60'000};

    // `client` gives the session (may be null: no token is sent); `s3` does the uploads.
    ApiService(QUrl base, supabase::SupabaseClient* client, std::shared_ptr<S3Service> s3,
        TransferTimeouts timeouts = kTimeouts);
    ~ApiService();

    QCoro::Task<FileMetadata> uploadChatFile(QByteArray bytes, QString fileName, QString folder, QString mimeType,
        std::function<void(double)> onProgress = {});
    QCoro::Task<FileMetadata> uploadAttachment(QByteArray bytes, QString fileName, QString prefix, QString mimeType);

    // Throw ApiError with the server's message or the fixed one.
    QCoro::Task<> deleteAccount();
    // Only the roles "admin" and "member" can be given to a new account; anything else is "member".
    QCoro::Task<QString> createUser(QString displayName, QString email, QString password, ProfileRole role);
    // Never fails: any failure gives nothing.
    QCoro::Task<std::optional<QString>> getUserEmail(QString userId);

private:
    QCoro::Task<QList<QPair<QByteArray, QByteArray>>> authHeader();
    // The answer's JSON object; HttpTransferError for anything outside 200…299.
    QCoro::Task<QJsonObject> call(QByteArray method, QString path, std::optional<QJsonObject> body);

    QUrl base_;
    supabase::SupabaseClient* client_;
    std::shared_ptr<S3Service> s3_;
    TransferTimeouts timeouts_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace tl
