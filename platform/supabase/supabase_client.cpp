/*
 * Assembles the backend client. It builds the shared ClientCore first, then the auth and realtime
 * clients on top of it. It wires the core's bearer-token callbacks and the realtime token observer
 * to the auth client, so requests and channel joins follow the current session.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/supabase/url_encoding.h"

namespace tl::supabase {

SupabaseClient::SupabaseClient(ClientOptions options)
    : options_(std::move(options))
{
    core_ = std::make_shared<ClientCore>();
    core_->url = options_.url;
    core_->anonKey = options_.anonKey;
    // If the options carry no HTTP client, each SupabaseClient gets its own PlainHttpClient.
    core_->http = options_.httpClient ? options_.httpClient : std::make_shared<PlainHttpClient>();

    AuthOptions authOptions = options_.auth;
    // The top-level autoRefreshToken flag overrides whatever the nested auth options carried.
    authOptions.autoRefreshToken = options_.autoRefreshToken;
    auth_ = std::make_unique<AuthClient>(core_, options_.sessionStore, authOptions);
    realtime_ = std::make_unique<RealtimeClient>(core_, options_.realtime);

    AuthClient* auth = auth_.get();
    core_->bearerToken = [auth]() { return auth->accessTokenForRequest(); };
    core_->bearerRejected = [auth](QString rejected) { return auth->accessTokenRejected(std::move(rejected)); };
    RealtimeClient* realtime = realtime_.get();
    // Joined channels get every new access token at once, and sign-out falls back to the public key.
    auth_->setTokenObserver([realtime](const std::optional<Session>& session) {
        realtime->setAuth(session ? session->accessToken : QString());
    });
}

SupabaseClient::~SupabaseClient()
{
    // The core is shared with storage, function and query objects that can outlive this client,
    // and these callbacks hold a raw pointer to auth_. Clearing them leaves no callback pointing
    // at the AuthClient once it is destroyed.
    core_->bearerToken = nullptr;
    core_->bearerRejected = nullptr;
}

QCoro::Task<> SupabaseClient::initialize()
{
    co_await auth_->initialize();
}

PostgrestTable SupabaseClient::from(const QString& table) const
{
    return PostgrestTable(core_, table);
}

PostgrestQuery SupabaseClient::rpc(const QString& name, const QJsonObject& params) const
{
    PostgrestQuery query(core_, QStringLiteral("rpc/") + QString::fromUtf8(encodePath(name)), "POST");
    query.isRpc_ = true;
    query.body_ = params;
    return query;
}

} // namespace tl::supabase
