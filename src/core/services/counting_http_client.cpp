/*
 * Wraps another HTTP client: each request is counted under its method-and-path endpoint, gets this
 * client's head time-out and is passed on; a time-out from the inner client is also counted and
 * rethrown.
 */
#include "src/core/services/counting_http_client.h"

#include "platform/supabase/errors.h"

namespace tl {

CountingHttpClient::CountingHttpClient(
    std::shared_ptr<supabase::HttpClient> inner, int timeoutMs, RequestCounter* counter)
    : inner_(std::move(inner))
    , timeoutMs_(timeoutMs)
    , counter_(counter)
{
}

QString CountingHttpClient::normalizeEndpoint(const QByteArray& method, const QUrl& url)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + url.path(QUrl::FullyEncoded);
}

QCoro::Task<supabase::HttpResponse> CountingHttpClient::send(supabase::HttpRequest request)
{
    const QString endpoint = normalizeEndpoint(request.method, request.url);
    counter_->record(endpoint);
    // Replaces any head time-out the caller set.
    request.headTimeoutMs = timeoutMs_;
    // The shared pointer copy keeps the inner client alive across the await.
    auto inner = inner_;
    RequestCounter* counter = counter_;
    const int timeoutMs = timeoutMs_;
    bool timedOut = false;
    supabase::HttpResponse response;
    try {
        response = co_await inner->send(std::move(request));
    } catch (const supabase::TimeoutError&) {
        // Only TimeoutError is caught; other errors pass through without a time-out count.
        timedOut = true;
    }
    if (timedOut) {
        counter->recordTimeout(endpoint);
        throw supabase::TimeoutError(timeoutMs);
    }
    co_return response;
}

void CountingHttpClient::close()
{
    inner_->close();
}

} // namespace tl
