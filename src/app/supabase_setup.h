#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

namespace supabase {
class SupabaseClient;
}
namespace state {
class ProviderContainer;
}

// Deployment settings of the backend: read from the environment (TEAMLUME_BACKEND_URL,
// TEAMLUME_BACKEND_ANON_KEY, TEAMLUME_BOARD_GROUP_ID), each falling back to the settings file
// "backend.json" ({"url", "anon_key", "board_group_id"}) beside the executable or in the
// per-user configuration folder. No key is built into the program.
struct BackendSettings {
    QString url;
    QString anonKey;
    QString boardGroupId;

    static BackendSettings load();
    // The settings file used when the environment does not say; empty when there is none.
    static QString settingsFilePath();
};

// Creates the main window's backend client once: the file session store, automatic token
// refresh, the PKCE flow and every request through the counting HTTP client with a 15 s
// time-out; restores the stored session without waiting for the network. Throws when the
// deployment settings are missing, or when the URL is not https (plain http is accepted only
// for a loopback host). `sessionFolder` overrides the session file's folder (tests).
QCoro::Task<> initSupabase();
QCoro::Task<> initSupabase(BackendSettings settings, QString sessionFolder = {});

// The client made by initSupabase: the process's one client, kept here for the main window.
// Throws std::logic_error before initSupabase has completed.
supabase::SupabaseClient& supabaseClient();
bool isSupabaseInitialized();

// Gives `container` the client and the board group of initSupabase (backendClientProvider,
// boardGroupIdProvider); read lazily, so the window's root may be built before the client is.
void provideBackend(state::ProviderContainer& container);

// Drops the client, as the end of the process would (tests start a new "run" after this).
void shutdownSupabase();

} // namespace tl
