#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tl::state {

namespace detail {
template <typename T> bool valuesEqual(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

QString describeException(const std::exception_ptr& error);
} // namespace detail

// The value of an asynchronous provider: loading, data or error. While a provider loads again it
// stays loading but keeps the previous data or error. After a refresh of the same inputs
// (invalidate) screens keep showing what they had; after a change of a watched provider (another
// user, another room) `when` shows loading, since the old data belongs to other inputs. An error
// after either keeps the previous data as well.
template <typename T> class AsyncValue {
public:
    using ValueType = T;

    AsyncValue() = default; // loading

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.loading_ = false;
        v.value_.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.loading_ = false;
        v.error_ = std::move(error);
        return v;
    }
    template <typename E> static AsyncValue error(E exception)
    {
        return error(std::make_exception_ptr(std::move(exception)));
    }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }
    // Loading again for the same inputs while showing an earlier outcome.
    bool isRefreshing() const { return loading_ && !reloading_ && (value_ || error_); }
    // Loading again because a watched provider changed; the earlier outcome is for other inputs.
    bool isReloading() const { return loading_ && reloading_; }

    // The data; rethrows the error when there is one, throws std::logic_error while loading without data.
    const T& value() const
    {
        if (error_)
            std::rethrow_exception(error_);
        if (!value_)
            throw std::logic_error("AsyncValue has no data yet");
        return *value_;
    }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    std::exception_ptr error() const { return error_; }
    QString errorMessage() const { return error_ ? detail::describeException(error_) : QString(); }

    // The same, marked as loading for changed inputs.
    AsyncValue asReload() const
    {
        AsyncValue v = *this;
        v.reloading_ = v.loading_;
        return v;
    }

    // This value carrying `previous`'s data (and, while loading, its error) along.
    AsyncValue withPrevious(const AsyncValue& previous) const
    {
        AsyncValue v = *this;
        if (loading_) {
            if (!v.value_ && previous.value_)
                v.value_ = previous.value_;
            if (!v.error_)
                v.error_ = previous.error_;
        } else if (error_ && !v.value_) {
            v.value_ = previous.value_;
        }
        return v;
    }

    // Data wins over a refresh in progress, loading over data of changed inputs, an error over
    // stale data, as screens expect.
    template <typename OnData, typename OnLoading, typename OnError>
    auto when(OnData&& onData, OnLoading&& onLoading, OnError&& onError) const
    {
        if (isReloading())
            return onLoading();
        if (error_ && !loading_)
            return onError(error_);
        if (value_)
            return onData(*value_);
        if (error_)
            return onError(error_);
        return onLoading();
    }

    bool operator==(const AsyncValue& other) const
    {
        if (loading_ != other.loading_ || reloading_ != other.reloading_ || error_ != other.error_
            || value_.has_value() != other.value_.has_value())
            return false;
        return !value_ || detail::valuesEqual(*value_, *other.value_);
    }

private:
    bool loading_ = true;
    bool reloading_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace tl::state
