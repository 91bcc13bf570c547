#pragma once

#include "platform/state/providers.h"

namespace tl {

// Today's occurrences that have not ended yet (the navigation badges); 0 until the events load.
extern const state::Provider<int> todayEventCountProvider;

} // namespace tl
