#pragma once

#include "platform/supabase/auth_client.h"
#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/http_client.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/session.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace tl::supabase {

enum class AuthFlow { Implicit, Pkce };

struct ClientOptions {
    QUrl url; // the backend's base URL
    QString anonKey; // the public key
    std::shared_ptr<HttpClient> httpClient; // default: PlainHttpClient
    std::shared_ptr<SessionStore> sessionStore; // default: MemorySessionStore
    bool autoRefreshToken = true;
    // Only redirect-based sign-ins use the flow; password and refresh grants are the same in both.
    AuthFlow flowType = AuthFlow::Pkce;
    AuthOptions auth;
    RealtimeOptions realtime;
};

// The backend client: database REST API, authentication, realtime, storage and server
// functions under one base URL. Knows nothing of the application's tables.
class SupabaseClient {
public:
    explicit SupabaseClient(ClientOptions options);
    ~SupabaseClient();
    SupabaseClient(const SupabaseClient&) = delete;
    SupabaseClient& operator=(const SupabaseClient&) = delete;

    // Restores the stored session (see AuthClient::initialize).
    QCoro::Task<> initialize();

    PostgrestTable from(const QString& table) const;
    // POST /rest/v1/rpc/<name> with the named arguments; filters, select(), single() apply
    // to the result.
    PostgrestQuery rpc(const QString& name, const QJsonObject& params = {}) const;

    AuthClient& auth() { return *auth_; }
    RealtimeClient& realtime() { return *realtime_; }
    StorageClient storage() const { return StorageClient(core_); }
    FunctionsClient functions() const { return FunctionsClient(core_); }

    std::shared_ptr<RealtimeChannel> channel(const QString& name, ChannelOptions options = {})
    {
        return realtime_->channel(name, std::move(options));
    }
    void removeChannel(const std::shared_ptr<RealtimeChannel>& channel) { realtime_->removeChannel(channel); }
    QList<std::shared_ptr<RealtimeChannel>> getChannels() const { return realtime_->getChannels(); }

    const ClientOptions& options() const { return options_; }
    std::shared_ptr<const ClientCore> core() const { return core_; }

private:
    ClientOptions options_;
    std::shared_ptr<ClientCore> core_;
    std::unique_ptr<AuthClient> auth_;
    std::unique_ptr<RealtimeClient> realtime_;
};

} // namespace tl::supabase
