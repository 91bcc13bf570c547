#pragma once

#include "platform/state/providers.h"

namespace tl {

// Leave requests waiting for the signed-in user's approval; 0 until loaded.
inline const state::Provider<int> pendingApprovalCountProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "pendingApprovalCountProvider"}};

} // namespace tl
