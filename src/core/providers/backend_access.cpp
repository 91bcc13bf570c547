/*
 * Resolves the window's backend client from a Ref, a container or a possibly missing container,
 * sends each through one null check that throws std::logic_error, and reports whether the client's
 * file-based session store failed to restore a session.
 */
#include "src/core/providers/backend_access.h"

#include <memory>
#include <stdexcept>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/services/file_session_storage.h"

namespace tl {
namespace {

supabase::SupabaseClient& checked(supabase::SupabaseClient* client)
{
    if (!client)
        throw std::logic_error("the backend client is not set up");
    return *client;
}

} // namespace

supabase::SupabaseClient& backendClient(state::Ref& ref)
{
    return checked(ref.read(backendClientProvider));
}

supabase::SupabaseClient& backendClient(state::ProviderContainer& container)
{
    return checked(container.read(backendClientProvider));
}

supabase::SupabaseClient& backendClient(state::ProviderContainer* container)
{
    return checked(container ? container->read(backendClientProvider) : nullptr);
}

bool sessionRestoreFailed(const supabase::SupabaseClient* client)
{
    if (!client)
        return false;
    // Only a FileSessionStorage can report a failed restore; with any other store, or none, the
    // answer is false.
    auto store = std::dynamic_pointer_cast<FileSessionStorage>(client->options().sessionStore);
    return store && store->sessionRestoreFailed();
}

} // namespace tl
