#pragma once

#include "platform/state/providers.h"

namespace tl {

// Leave requests waiting for the signed-in user's approval, for the navigation badges: the last
// known count while it loads again or after a failure, 0 before the first answer.
extern const state::Provider<int> pendingApprovalCountProvider;

} // namespace tl
