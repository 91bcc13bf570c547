/*
 * Sends the web API's JSON requests with the session's bearer token and turns their failures into
 * ApiError with a message to show, while uploads pass straight to the S3 service. call builds the
 * URL from the base and a path that may carry a query, adds the headers from authHeader, runs the
 * transfer with the stored time-outs and returns the answer's JSON object. The public requests
 * catch the transfer errors, take the server's "error" text from the body when there is one, and
 * check the answer's "ok" with requireOk.
 */
#include "src/core/services/api_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include "platform/supabase/supabase_client.h"
#include "src/core/services/s3_service.h"

namespace tl {
namespace {

const QString kNoConnection = QStringLiteral("Không thể kết nối máy chủ");

// The "error" text of an answer's JSON object, if it has one.
std::optional<QString> errorField(const QByteArray& body)
{
    // A body that is not a JSON object, or has no "error" string, gives none.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QLatin1String("error"));
    if (error.isString())
        return error.toString();
    return std::nullopt;
}

// An answer in 200…299 whose "ok" is not true.
void requireOk(const QJsonObject& answer, const QString& fallback)
{
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    // A missing "ok", a non-boolean one or false all count as failure.
    if (!(ok.isBool() && ok.toBool())) {
        const QJsonValue error = answer.value(QLatin1String("error"));
        throw ApiError(error.isString() ? error.toString() : fallback);
    }
}

} // namespace

ApiService::ApiService(
    QUrl base, supabase::SupabaseClient* client, std::shared_ptr<S3Service> s3, TransferTimeouts timeouts)
    : base_(std::move(base))
    , client_(client)
    , s3_(std::move(s3))
    , timeouts_(timeouts)
    , manager_(std::make_unique<QNetworkAccessManager>())
{
}

ApiService::~ApiService() = default;

QCoro::Task<FileMetadata> ApiService::uploadChatFile(
    QByteArray bytes, QString fileName, QString folder, QString mimeType, std::function<void(double)> onProgress)
{
    // The folder goes below "chat/": folder "room1" becomes the prefix "chat/room1".
    co_return co_await s3_->upload(
        std::move(bytes), fileName, QStringLiteral("chat/") + folder, mimeType, std::move(onProgress));
}

QCoro::Task<FileMetadata> ApiService::uploadAttachment(
    QByteArray bytes, QString fileName, QString prefix, QString mimeType)
{
    co_return co_await s3_->upload(std::move(bytes), fileName, prefix, mimeType);
}

QCoro::Task<QList<QPair<QByteArray, QByteArray>>> ApiService::authHeader()
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!client_)
        co_return headers;
    std::optional<supabase::Session> session = client_->auth().currentSession();
    // Refreshes only a session whose expiry is set (above zero) and already passed; an expiresAt
    // of 0 is taken as unknown and the token goes out as it is.
    if (session && session->expiresAt > 0 && session->expiresAt <= QDateTime::currentSecsSinceEpoch()) {
        try {
            session = co_await client_->auth().refreshSession();
        } catch (...) {
            // The expired token still goes out; the server answers for it.
        }
    }
    // No session or an empty token leaves the list empty, so the request goes without
    // Authorization.
    if (session && !session->accessToken.isEmpty())
        headers.append({"Authorization", "Bearer " + session->accessToken.toUtf8()});
    co_return headers;
}

QCoro::Task<QJsonObject> ApiService::call(QByteArray method, QString path, std::optional<QJsonObject> body)
{
    // An unset or host-less base fails as a network error before any request is made.
    if (!base_.isValid() || base_.host().isEmpty())
        throw HttpTransferError(HttpTransferError::Kind::Network, QStringLiteral("the web API is not configured"));
    QUrl url = base_;
    // The query is split off the path: "/api/x?userId=7" appends "/api/x" to the base path and
    // sets "userId=7" as the query, so the '?' is not encoded into the path.
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(url.path() + (q < 0 ? path : path.left(q)));
    if (q >= 0)
        url.setQuery(path.mid(q + 1), QUrl::StrictMode);
    HttpTransfer transfer;
    transfer.method = method;
    transfer.request = QNetworkRequest(url);
    transfer.request.setRawHeader("Accept", "application/json");
    // Awaited for each request, so any call may first refresh an expired token.
    for (const auto& [name, value] : co_await authHeader())
        transfer.request.setRawHeader(name, value);
    if (body) {
        transfer.request.setRawHeader("Content-Type", "application/json");
        transfer.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    transfer.timeouts = timeouts_;
    const HttpTransferResult result = co_await runHttpTransfer(*manager_, std::move(transfer));
    // The status and body stay in the error, so callers can read the server's "error" text.
    if (result.status < 200 || result.status >= 300)
        throw HttpTransferError(
            HttpTransferError::Kind::Status, QStringLiteral("HTTP %1").arg(result.status), result.status, result.body);
    const QJsonDocument doc = QJsonDocument::fromJson(result.body);
    // A 2xx body that is not a JSON object throws runtime_error, which the HttpTransferError
    // handlers below do not turn into ApiError.
    if (!doc.isObject())
        throw std::runtime_error("the web API answered with something other than a JSON object");
    co_return doc.object();
}

QCoro::Task<> ApiService::deleteAccount()
{
    QJsonObject answer;
    try {
        answer = co_await call("POST", QStringLiteral("/api/account/delete"), std::nullopt);
    } catch (const HttpTransferError& e) {
        // A transfer failure without an "error" text shows the fixed no-connection message.
        throw ApiError(errorField(e.body()).value_or(kNoConnection));
    }
    requireOk(answer, QStringLiteral("Xoá tài khoản thất bại"));
}

QCoro::Task<QString> ApiService::createUser(QString displayName, QString email, QString password, ProfileRole role)
{
    const QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("role"), closedText(role == ProfileRole::Admin ? ProfileRole::Admin : ProfileRole::Member)}};
    QJsonObject answer;
    try {
        answer = co_await call("POST", QStringLiteral("/api/admin/create-user"), body);
    } catch (const HttpTransferError& e) {
        if (const auto message = errorField(e.body()))
            throw ApiError(*message);
        // A positive status is appended: a 500 without error text gives the fixed message followed
        // by " (500)".
        throw ApiError(e.status() > 0 ? kNoConnection + QStringLiteral(" (%1)").arg(e.status()) : kNoConnection);
    }
    requireOk(answer, QStringLiteral("Tạo người dùng thất bại"));
    // A missing "user_id" gives an empty string.
    co_return answer.value(QLatin1String("user_id")).toString();
}

QCoro::Task<std::optional<QString>> ApiService::getUserEmail(QString userId)
{
    QUrlQuery query;
    // QUrlQuery encodes the id; call then splits the query off again at the '?'.
    query.addQueryItem(QStringLiteral("userId"), userId);
    try {
        const QJsonObject answer = co_await call(
            "GET", QStringLiteral("/api/admin/get-user-email?") + query.toString(QUrl::FullyEncoded), std::nullopt);
        const QJsonValue email = answer.value(QLatin1String("email"));
        if (email.isString())
            co_return email.toString();
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace tl
