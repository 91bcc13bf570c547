#pragma once

// One retry with a randomised delay for backend calls that may fail transiently.

#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <exception>
#include <functional>
#include <type_traits>

namespace tl {

// A time-out, a request that got no response, or a backend error with a 5xx code.
bool isTransientFailure(const std::exception_ptr& failure);

struct RetryOptions {
    int maxAttempts = 2;
    int baseDelayMs = 1000;
    int maxDelayMs = 60'000;
    std::function<double()> random; // uniform in [0, 1); default: system generator
    std::function<bool(const std::exception_ptr&)> isTransient; // default: isTransientFailure
};

// Delay before the attempt after `failedAttempt` (1-based): round(base·2^(n-1)·(0.75 + 0.5·r)),
// the doubled base capped at maxDelayMs.
int retryDelayMs(int failedAttempt, double r, int baseDelayMs = 1000, int maxDelayMs = 60'000);
double retryRandom();

// Runs the action; a transient failure is retried after the delay, at most maxAttempts in all.
// Any other failure, and the failure of the last attempt, reaches the caller unchanged.
template <typename Action, typename Task = std::invoke_result_t<Action&>>
Task retryBackoff(Action action, RetryOptions options = {})
{
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_return co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        const bool transient = options.isTransient ? options.isTransient(failure) : isTransientFailure(failure);
        if (!transient || attempt >= options.maxAttempts)
            std::rethrow_exception(failure);
        const double r = options.random ? options.random() : retryRandom();
        // A precise timer: the default coarse one may fire 5 % early.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(retryDelayMs(attempt, r, options.baseDelayMs, options.maxDelayMs));
        co_await timer;
    }
}

} // namespace tl
