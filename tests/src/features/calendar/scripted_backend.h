#pragma once

// A window's container whose backend client talks to a scripted server; calendar RPCs answer
// `reply`, reads answer empty lists unless a test adds its own routes.
#include <QJsonArray>

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "support/scripted_server.h"

#include <memory>

namespace tl::test {

struct ScriptedBackend {
    std::unique_ptr<ScriptedServer> server = std::make_unique<ScriptedServer>();
    std::unique_ptr<supabase::SupabaseClient> client;
    std::unique_ptr<state::ProviderContainer> container = std::make_unique<state::ProviderContainer>();
    QJsonValue reply;

    bool start()
    {
        if (!server->listen())
            return false;
        server->on("GET", "/rest/v1/*", [](const auto&) { return ScriptedResponse::json(200, QJsonArray {}); });
        server->on("POST", "/rest/v1/rpc/*", [this](const auto&) { return ScriptedResponse::json(200, reply); });
        supabase::ClientOptions o;
        o.url = server->url();
        o.anonKey = QStringLiteral("anon");
        client = std::make_unique<supabase::SupabaseClient>(o);
        container->overrideWith(backendClientProvider, [c = client.get()](state::Ref&) { return c; });
        return true;
    }
    ~ScriptedBackend()
    {
        container.reset();
        client.reset();
    }
};

} // namespace tl::test
