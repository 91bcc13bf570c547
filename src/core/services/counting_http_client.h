#pragma once

#include "platform/supabase/http_client.h"
#include "src/core/services/request_counter.h"

#include <memory>

namespace tl {

// Every request of the backend client passes through here: it is counted under its endpoint
// before it is sent, and fails with a time-out (counted too) when the response head does not
// come within the time-out. The body is not under the time-out.
class CountingHttpClient final : public supabase::HttpClient {
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit CountingHttpClient(std::shared_ptr<supabase::HttpClient> inner, int timeoutMs = kDefaultTimeoutMs,
        RequestCounter* counter = &requestCounter());

    QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override;
    void close() override;

    // "GET /rest/v1/messages": the method in upper case and the URL's path as it stands;
    // no scheme, host, port, query or fragment.
    static QString normalizeEndpoint(const QByteArray& method, const QUrl& url);

private:
    std::shared_ptr<supabase::HttpClient> inner_;
    int timeoutMs_;
    RequestCounter* counter_;
};

} // namespace tl
