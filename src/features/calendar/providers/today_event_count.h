#pragma once

#include "platform/state/providers.h"

namespace tl {

// Today's occurrences that have not ended yet; 0 until the calendar loads them.
inline const state::Provider<int> todayEventCountProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.name = "todayEventCountProvider"}};

} // namespace tl
