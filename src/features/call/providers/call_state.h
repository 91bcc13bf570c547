#pragma once

#include <QString>

#include <optional>

#include "platform/state/providers.h"

namespace tl {

// Listens for call events while the signed-in shell is mounted; no value of its own.
inline const state::Provider<int> callEventListenerProvider {
    [](state::Ref&) { return 0; }, state::ProviderOptions {.autoDispose = true, .name = "callEventListenerProvider"}};

// The end of a call, shown on the full call page.
struct CallEndedState {
    QString callId;
    bool operator==(const CallEndedState&) const = default;
};
inline const state::StateProvider<std::optional<CallEndedState>> callEndedStateProvider {
    [](state::Ref&) { return std::optional<CallEndedState> {}; },
    state::ProviderOptions {.name = "callEndedStateProvider"}};

// Whether the in-app call view is minimised; expanding sets it to false.
inline const state::StateProvider<bool> callMinimizedProvider {
    [](state::Ref&) { return false; }, state::ProviderOptions {.name = "callMinimizedProvider"}};

} // namespace tl
