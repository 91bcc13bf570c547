#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace tl::supabase {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Longest wait for the response head (status line and headers), in ms; 0 waits forever.
    // The body is read afterwards without a limit.
    int headTimeoutMs = 0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// The single-request operation every backend call rests on. Implementations report
// HTTP error statuses as responses; only transport failures and time-outs throw
// (NetworkError, TimeoutError).
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() { }
};

// Qt Network underneath; lives on the thread that created it.
class PlainHttpClient final : public HttpClient {
public:
    PlainHttpClient();
    ~PlainHttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace tl::supabase
