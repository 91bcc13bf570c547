/*
 * Starts the coroutine, spins a local QEventLoop until it signals completion or a single-shot
 * timer expires, then turns the outcome into a return value, a rethrown exception or WaitTimeout.
 * Each wait overload pairs with one capture helper; they share the result slot, error, done flag
 * and loop by reference.
 */
#pragma once

// Runs a coroutine to completion from a test, in a nested event loop, and returns its result
// or rethrows its exception. QCoro's own waitFor never returns when the coroutine throws.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>

namespace tl::test {

struct WaitTimeout : std::runtime_error {
    WaitTimeout() : std::runtime_error("coroutine did not finish in time") {}
};

namespace detail {
// Catching everything here is what lets the exception cross back to the caller. The result is only
// set on normal completion, so it stays empty whenever error is set.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                      QEventLoop& loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    // Setting done before quit matters: the caller tells completion from timeout by done alone,
    // since both paths end the loop.
    done = true;
    loop.quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

template <typename T>
T wait(QCoro::Task<T> task, int timeoutMs = 20000)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture<T>(std::move(task), result, error, done, loop);
    // The task may finish before exec, and a quit issued before exec does not stop the later exec,
    // so skipping exec avoids waiting out the full timeout.
    if (!done) {
        // The timer uses the loop as context, so it cannot fire after this frame's loop is gone.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw WaitTimeout();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void wait(QCoro::Task<> task, int timeoutMs = 20000)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), error, done, loop);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw WaitTimeout();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace tl::test
