/*
 * Supplies a ChatDataEnvironment whose time, random draw, resume state and timers are plain fields
 * and lists that a test sets directly. environment() hands out lambdas bound to this object, so
 * the clock must outlive every environment and timer handle it gives out. Each timer is a shared
 * Pending record. The handle given to the code under test only marks its record dead when
 * destroyed, while advance() fires live records in due order, reschedules periodic ones and purges
 * dead ones at the end.
 */
#pragma once

// A clock and timers that move only when a test says so, for ChatDataEnvironment.

#include <QDateTime>

#include <algorithm>
#include <memory>
#include <vector>

#include "src/features/chat/providers/chat_data_environment.h"

namespace tl::test {

class ManualClock {
public:
    QDateTime now {QDate(2026, 3, 2), QTime(9, 0)};
    bool resumed = true;
    int nextRandom = 0;
    std::function<void(bool)> resumedListener;

    ChatDataEnvironment environment()
    {
        ChatDataEnvironment env;
        env.startTimer = [this](std::chrono::milliseconds delay, bool periodic, std::function<void()> fire) {
            auto t = std::make_shared<Pending>(Pending {now.addMSecs(delay.count()), periodic, delay, std::move(fire)});
            timers_.push_back(t);
            return std::unique_ptr<GuardTimer>(new Handle(t));
        };
        env.now = [this] { return now; };
        // Returns nextRandom capped below bound: with nextRandom 5 and bound 3 the draw is 2.
        env.random = [this](int bound) { return std::min(nextRandom, bound - 1); };
        env.isResumed = [this] { return resumed; };
        env.watchResumed = [this](std::function<void(bool)> onChange) -> std::shared_ptr<void> {
            resumedListener = std::move(onChange);
            // The token aliases the clock without owning it, and releasing it only clears the
            // listener. Only one listener is kept, so a later watch replaces the earlier one, and
            // releasing either token clears whichever is current.
            return std::shared_ptr<void>(this, [this](void*) { resumedListener = nullptr; });
        };
        return env;
    }

    void setResumed(bool value)
    {
        resumed = value;
        if (resumedListener)
            resumedListener(value);
    }

    // Moves time on by `ms`, firing each timer due on the way at its own time.
    void advance(qint64 ms)
    {
        const QDateTime target = now.addMSecs(ms);
        for (;;) {
            std::shared_ptr<Pending> next;
            for (const auto& t : timers_) {
                // Strict < keeps the earliest-started timer first among equal due times. A
                // periodic 40 ms timer under advance(100) fires at 40 and at 80 and is left due at
                // 120.
                if (t->alive && t->due <= target && (!next || t->due < next->due))
                    next = t;
            }
            if (!next)
                break;
            now = next->due;
            if (next->periodic)
                next->due = next->due.addMSecs(next->period.count());
            else
                next->alive = false;
            auto fire = next->fire;
            fire();
        }
        now = target;
        std::erase_if(timers_, [](const auto& t) { return !t->alive; });
    }

    int pendingTimers() const
    {
        return int(std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->alive; }));
    }

private:
    struct Pending {
        QDateTime due;
        bool periodic;
        std::chrono::milliseconds period;
        std::function<void()> fire;
        bool alive = true;
    };
    struct Handle : GuardTimer {
        explicit Handle(std::shared_ptr<Pending> p)
            : pending(std::move(p))
        {
        }
        // A cancelled record stays in timers_ until the next advance() erases it, but
        // pendingTimers() stops counting it at once.
        ~Handle() override { pending->alive = false; }
        std::shared_ptr<Pending> pending;
    };
    std::vector<std::shared_ptr<Pending>> timers_;
};

} // namespace tl::test
