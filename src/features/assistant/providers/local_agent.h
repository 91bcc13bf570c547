#pragma once

#include "platform/state/providers.h"

namespace tl {

// The local assistant agent: created with the first frame of the signed-in app and kept alive.
// The assistant brings its controller; until then it has no effect.
inline const state::Provider<int> localAgentProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "localAgentProvider"}};

} // namespace tl
