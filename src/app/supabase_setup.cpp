/*
 * Builds the process's single backend client from deployment settings and keeps it, with the board
 * group id, in function-local statics. The accessors and the provider overrides read those
 * statics. Settings come from environment variables first, and each one falls back to the
 * deployment settings file. initSupabase validates the URL and key, assembles the client options,
 * stores the client and then awaits its initialize. shutdownSupabase clears both statics, so a
 * later initSupabase builds a fresh client.
 */
#include "src/app/supabase_setup.h"

#include <QJsonObject>

#include <memory>
#include <stdexcept>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/services/counting_http_client.h"
#include "src/core/services/deployment_settings.h"
#include "src/core/services/file_session_storage.h"

namespace tl {
namespace {

// The static is constructed on first call. An empty pointer is the "not initialized" state that
// every accessor checks.
std::unique_ptr<supabase::SupabaseClient>& holder()
{
    static std::unique_ptr<supabase::SupabaseClient> client;
    return client;
}

QString& boardGroup()
{
    static QString id;
    return id;
}

QString fromEnv(const char* name)
{
    return qEnvironmentVariable(name).trimmed();
}

} // namespace

QString BackendSettings::settingsFilePath()
{
    return deploymentSettingsFile();
}

BackendSettings BackendSettings::load()
{
    BackendSettings s;
    const QJsonObject file = readDeploymentSettingsFile(settingsFilePath());
    // An environment value wins only when it is non-empty after trimming. Otherwise the file's key
    // is used, trimmed, and a missing key gives an empty string.
    auto pick = [&](const char* env, const char* key) {
        const QString v = fromEnv(env);
        return v.isEmpty() ? file.value(QLatin1String(key)).toString().trimmed() : v;
    };
    s.url = pick("TEAMLUME_BACKEND_URL", "url");
    s.anonKey = pick("TEAMLUME_BACKEND_ANON_KEY", "anon_key");
    s.boardGroupId = pick("TEAMLUME_BOARD_GROUP_ID", "board_group_id");
    return s;
}

QCoro::Task<> initSupabase()
{
    co_await initSupabase(BackendSettings::load());
}

QCoro::Task<> initSupabase(BackendSettings settings, QString sessionFolder)
{
    // A second call after a stored client does nothing, even with different settings.
    // shutdownSupabase must run first to rebuild.
    if (holder())
        co_return;
    const QUrl url(settings.url);
    // An empty string, a malformed URL or one with no host is rejected. For example, "example.com"
    // with no scheme parses as a path and has no host.
    if (settings.url.isEmpty() || !url.isValid() || url.host().isEmpty())
        throw std::runtime_error("backend URL is not set (TEAMLUME_BACKEND_URL or backend.json)");
    if (!isSecureServiceUrl(url))
        throw std::runtime_error("backend URL must use https (plain http only for a backend on this computer)");
    if (settings.anonKey.isEmpty())
        throw std::runtime_error("backend public key is not set (TEAMLUME_BACKEND_ANON_KEY or backend.json)");

    supabase::ClientOptions options;
    options.url = url;
    options.anonKey = settings.anonKey;
    options.httpClient = std::make_shared<CountingHttpClient>(
        std::make_shared<supabase::PlainHttpClient>(), CountingHttpClient::kDefaultTimeoutMs);
    // The session store is keyed by the backend URL. An empty sessionFolder is passed through to
    // it unchanged.
    options.sessionStore = std::make_shared<FileSessionStorage>(settings.url, std::move(sessionFolder));
    options.autoRefreshToken = true;
    options.flowType = supabase::AuthFlow::Pkce;
    options.auth.autoRefreshToken = true;

    auto client = std::make_unique<supabase::SupabaseClient>(std::move(options));
    // The board group is stored before initialize is awaited, so provideBackend's readers see it
    // as soon as the client is visible.
    boardGroup() = settings.boardGroupId.trimmed();
    // Kept before the restore so that anything built meanwhile reaches the same client.
    holder() = std::move(client);
    // If initialize throws, the client stays stored, so isSupabaseInitialized reports true and a
    // later initSupabase returns early.
    co_await holder()->initialize();
}

supabase::SupabaseClient& supabaseClient()
{
    if (!holder())
        throw std::logic_error("the backend client is used before initSupabase");
    return *holder();
}

bool isSupabaseInitialized()
{
    return holder() != nullptr;
}

void shutdownSupabase()
{
    holder().reset();
    boardGroup().clear();
}

void provideBackend(state::ProviderContainer& container)
{
    // Both overrides read the statics when the provider is evaluated, giving null or an empty id
    // until initSupabase has stored them.
    container.overrideWith(backendClientProvider, [](state::Ref&) { return holder().get(); });
    container.overrideWith(boardGroupIdProvider, [](state::Ref&) { return boardGroup(); });
}

} // namespace tl
