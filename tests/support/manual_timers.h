#pragma once

// Timers behind GuardTimer that fire only when the test says so.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "src/core/services/realtime_guard.h"

namespace tl::test {

// Timers that fire only when the test says so.
struct ManualTimers {
    struct Entry {
        std::chrono::milliseconds delay;
        bool periodic;
        std::function<void()> fire;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Entry>> entries;

    std::function<std::unique_ptr<GuardTimer>(std::chrono::milliseconds, bool, std::function<void()>)> starter()
    {
        return [this](std::chrono::milliseconds delay, bool periodic, std::function<void()> fire) {
            auto entry = std::make_shared<Entry>(Entry {delay, periodic, std::move(fire)});
            entries.push_back(entry);
            struct Handle : GuardTimer {
                std::shared_ptr<Entry> e;
                ~Handle() override { e->alive = false; }
            };
            auto handle = std::make_unique<Handle>();
            handle->e = entry;
            return std::unique_ptr<GuardTimer>(std::move(handle));
        };
    }
    int live() const
    {
        int n = 0;
        for (const auto& e : entries)
            n += e->alive ? 1 : 0;
        return n;
    }
    // Fires every live timer of `delay` once (a one-shot one dies).
    int fire(std::chrono::milliseconds delay)
    {
        int fired = 0;
        const auto copy = entries;
        for (const auto& e : copy) {
            if (!e->alive || e->delay != delay)
                continue;
            if (!e->periodic)
                e->alive = false;
            ++fired;
            e->fire();
        }
        return fired;
    }
};

} // namespace tl::test
