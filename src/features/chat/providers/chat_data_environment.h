#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/state/providers.h"
#include "src/core/services/realtime_guard.h"

namespace tl {

// What the chat data layer takes from outside: timers, the clock, a random source and the
// application's lifecycle. Tests override chatDataEnvironmentProvider to drive every timing rule
// by hand; the app keeps the default (Qt timers, the system clock, the window's visibility).
struct ChatDataEnvironment {
    std::function<std::unique_ptr<GuardTimer>(
        std::chrono::milliseconds delay, bool periodic, std::function<void()> fire)>
        startTimer;
    std::function<QDateTime()> now;
    // A whole number uniformly drawn from [0, bound).
    std::function<int(int bound)> random;
    // Whether the application is resumed (in the foreground).
    std::function<bool()> isResumed;
    // Calls `onChange(resumed)` on every change of resumed until the returned handle dies.
    std::function<std::shared_ptr<void>(std::function<void(bool resumed)> onChange)> watchResumed;

    // The same timers and random source for a realtime guard.
    GuardEnvironment guardEnvironment(supabase::RealtimeClient* realtime) const
    {
        return GuardEnvironment {.startTimer = startTimer, .random = random, .realtime = realtime};
    }

    // Qt timers, the system clock, QRandomGenerator and QGuiApplication's state.
    static ChatDataEnvironment system();
    // system(), resumed while appVisibilityProvider of the ref's container says foreground.
    static ChatDataEnvironment forWindow(state::Ref& ref);
};

inline const state::Provider<ChatDataEnvironment> chatDataEnvironmentProvider {
    [](state::Ref& ref) { return ChatDataEnvironment::forWindow(ref); },
    state::ProviderOptions {.name = "chatDataEnvironmentProvider"}};

} // namespace tl
