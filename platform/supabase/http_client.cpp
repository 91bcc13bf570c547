/*
 * Implements the HTTP layer on Qt Network. Header lookup on requests and responses is
 * case-insensitive. PlainHttpClient sends one request and waits for it, with an optional limit on
 * the wait for the response head. It maps connection failures and time-outs to NetworkError and
 * TimeoutError, while HTTP error statuses come back as ordinary responses.
 */
#include "platform/supabase/http_client.h"

#include "platform/supabase/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace tl::supabase {

namespace {

QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Owns the reply for the length of send. On destruction it cuts the reply's signal connections,
// aborts the reply if it is still running, and defers its deletion, so a coroutine destroyed
// mid-request leaves no running reply behind.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply) {
            reply->disconnect();
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
    }
};

} // namespace

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Overwrites the first header whose name matches case-insensitively instead of adding a second
    // one. Setting "authorization" thus replaces "Authorization" while keeping the stored spelling
    // of the name.
    for (auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

PlainHttpClient::PlainHttpClient()
    : manager_(std::make_unique<QNetworkAccessManager>())
{
}

PlainHttpClient::~PlainHttpClient() = default;

void PlainHttpClient::close()
{
    manager_->clearConnectionCache();
}

QCoro::Task<HttpResponse> PlainHttpClient::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // Redirects are followed except those to a less safe scheme, such as https to http.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // GET, HEAD and DELETE without a body use the body-less overload. Every other method passes
    // its body, even when it is empty.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        request.body.isEmpty() && (request.method == "GET" || request.method == "HEAD" || request.method == "DELETE")
            ? manager_->sendCustomRequest(networkRequest, request.method)
            : manager_->sendCustomRequest(networkRequest, request.method, request.body));

    bool timedOut = false;
    QTimer headTimer;
    if (request.headTimeoutMs > 0) {
        headTimer.setSingleShot(true);
        // The guard turns null if the reply is deleted first, so a late timeout never aborts a
        // freed reply.
        QPointer<QNetworkReply> guard(reply.get());
        QObject::connect(&headTimer, &QTimer::timeout, reply.get(), [&timedOut, guard] {
            timedOut = true;
            if (guard)
                guard->abort();
        });
        // The first headers or body bytes stop the timer; after that the body has no time limit.
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &headTimer, &QTimer::stop);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &headTimer, &QTimer::stop);
        headTimer.start(request.headTimeoutMs);
    }

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    headTimer.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no response head arrived. If the timer fired, that is a time-out;
    // otherwise it is a connection failure carrying Qt's error text.
    if (timedOut && status == 0)
        throw TimeoutError(request.headTimeoutMs);
    if (status == 0) {
        throw NetworkError(reply->errorString());
    }
    // Qt error codes below ContentAccessDenied are network and proxy errors. With a status present
    // they mean the transfer broke after the head. Higher codes are HTTP-level, so the status and
    // body are still returned as a response.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied) {
        // The head came but the body was cut off.
        throw NetworkError(reply->errorString());
    }
    HttpResponse response;
    response.status = status;
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

} // namespace tl::supabase
