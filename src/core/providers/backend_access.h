#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "platform/state/providers.h"

namespace tl {

namespace supabase {
class SupabaseClient;
}

// The window's backend client: the main window's start-up overrides this with the client it
// made, tests with theirs. Null where there is none (sub-windows, settings missing).
inline const state::Provider<supabase::SupabaseClient*> backendClientProvider {
    [](state::Ref&) -> supabase::SupabaseClient* { return nullptr; },
    state::ProviderOptions {.name = "backendClientProvider"}};

// The client of backendClientProvider; throws std::logic_error when there is none, which the
// callers' failure paths turn into their messages.
supabase::SupabaseClient& backendClient(state::Ref& ref);
supabase::SupabaseClient& backendClient(state::ProviderContainer& container);
// The same for a widget's container, which may be missing (also an error).
supabase::SupabaseClient& backendClient(state::ProviderContainer* container);

// True when the client's session store found a session file on disk that holds no usable
// session; false without a client.
bool sessionRestoreFailed(const supabase::SupabaseClient* client);

// The chat group whose members form the organisation's board: a deployment setting, provided
// with the backend client. Empty when none is configured.
inline const state::Provider<QString> boardGroupIdProvider {
    [](state::Ref&) { return QString(); }, state::ProviderOptions {.name = "boardGroupIdProvider"}};

} // namespace tl
