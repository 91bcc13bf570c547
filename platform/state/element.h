#pragma once

// Internal bookkeeping of the provider container: one element per provider instance.

#include <QDebug>
#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/state/async_value.h"

namespace tl::state {

class ProviderContainer;
class Ref;

struct ProviderOptions {
    // The instance dies once nothing watches or listens to it any more.
    bool autoDispose = false;
    // Shown in errors (cycles, use after disposal).
    const char* name = nullptr;
};

// A provider that, through other providers, depends on itself.
class CircularDependencyError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A Ref used after its build ended, or a provider instance that died before its value came.
class DisposedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace detail {

struct ArgKeyBase {
    virtual ~ArgKeyBase() = default;
    virtual size_t hash() const = 0;
    virtual bool equals(const ArgKeyBase& other) const = 0;
};

template <typename Arg> struct ArgKey final : ArgKeyBase {
    explicit ArgKey(Arg v)
        : value(std::move(v))
    {
    }
    size_t hash() const override { return qHash(value, 0); }
    // Only keys of one family are compared, so the other key has the same type.
    bool equals(const ArgKeyBase& other) const override { return value == static_cast<const ArgKey&>(other).value; }
    Arg value;
};

struct ProviderId {
    const void* origin = nullptr;
    std::shared_ptr<const ArgKeyBase> arg;

    bool operator==(const ProviderId& o) const
    {
        if (origin != o.origin)
            return false;
        if (!arg || !o.arg)
            return !arg && !o.arg;
        return arg->equals(*o.arg);
    }
};

struct ProviderIdHash {
    size_t operator()(const ProviderId& id) const
    {
        const size_t h = std::hash<const void*>()(id.origin);
        return id.arg ? h ^ (id.arg->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
    }
};

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    enum class Status { Stale, Building, Fresh };

    ElementBase(ProviderContainer* container, ProviderId id, ProviderOptions options)
        : container_(container)
        , id_(std::move(id))
        , options_(options)
    {
    }
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    QString name() const { return options_.name ? QString::fromUtf8(options_.name) : QStringLiteral("provider"); }
    bool hasUsers() const { return listeners_ > 0 || !dependents_.empty(); }

    // Runs the builder; true when the published value differs from the one before.
    virtual bool performBuild(Ref& ref) = 0;
    // Tells this instance's listeners about a changed value.
    virtual void notifyListeners() = 0;
    // Ends what belongs to the finished build (a notifier object, for instance).
    virtual void releaseBuild() { }
    // Ends what belongs to the instance itself (callers still waiting for its value).
    virtual void releaseInstance() { }

    ProviderContainer* container_;
    ProviderId id_;
    ProviderOptions options_;

    Status status_ = Status::Stale;
    bool disposed_ = false;
    quint64 generation_ = 0;
    int depth_ = 0;
    int listeners_ = 0;
    bool queuedForNotify_ = false;
    bool queuedForDisposal_ = false;
    // A watched provider changed since the last build; the build running now is for that change
    // (rather than a refresh of the same inputs).
    bool sourceChanged_ = false;
    bool buildForChangedSource_ = false;
    std::vector<ElementBase*> dependencies_;
    std::unordered_set<ElementBase*> dependents_;
    std::vector<std::function<void()>> disposeHooks_;
    std::vector<std::function<void()>> buildSubscriptions_;
};

template <typename V> class ValueElement;

// One listener of one instance; it keeps the value it was last told about.
template <typename V> struct Listener {
    std::function<void(const std::optional<V>& previous, const V& next)> onChange;
    std::function<void(std::exception_ptr)> onError;
    std::optional<V> last;
    std::exception_ptr lastError;
    bool active = true;
};

template <typename V> class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    // The current value; rethrows the build's exception.
    const V& get() const
    {
        if (error_)
            std::rethrow_exception(error_);
        if (!value_)
            throw std::logic_error("provider has no value");
        return *value_;
    }
    bool hasValue() const { return value_.has_value(); }

    // Replaces the value from outside a build (a notifier's setState, an async result).
    void set(V value);

    void notifyListeners() override
    {
        auto listeners = listeners_list_;
        for (auto& l : listeners) {
            if (!l->active)
                continue;
            // One faulty listener must not keep the others uninformed, whatever it throws.
            try {
                if (error_) {
                    if (l->lastError != error_) {
                        l->lastError = error_;
                        if (l->onError)
                            l->onError(error_);
                    }
                    continue;
                }
                if (!value_)
                    continue;
                if (l->last && !l->lastError && valuesEqual(*l->last, *value_))
                    continue;
                std::optional<V> previous = std::move(l->last);
                l->last = *value_;
                l->lastError = nullptr;
                const V next = *value_;
                l->onChange(previous, next);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[state] listener of" << name() << "threw:" << e.what();
            } catch (...) {
                qWarning().noquote() << "[state] listener of" << name() << "threw";
            }
        }
    }

    std::shared_ptr<Listener<V>> addListener(std::shared_ptr<Listener<V>> l)
    {
        if (error_)
            l->lastError = error_;
        else if (value_)
            l->last = *value_;
        listeners_list_.push_back(l);
        ++listeners_;
        return l;
    }
    void removeListener(const std::shared_ptr<Listener<V>>& l)
    {
        for (auto it = listeners_list_.begin(); it != listeners_list_.end(); ++it) {
            if (*it == l) {
                listeners_list_.erase(it);
                --listeners_;
                break;
            }
        }
    }

protected:
    // Stores a build's outcome; true when it differs from `before`.
    bool changedSince(const std::optional<V>& before, std::exception_ptr beforeError) const
    {
        if (error_ || beforeError)
            return error_ != beforeError;
        if (before.has_value() != value_.has_value())
            return true;
        return value_ && !valuesEqual(*before, *value_);
    }

    std::optional<V> value_;
    std::exception_ptr error_;
    std::vector<std::shared_ptr<Listener<V>>> listeners_list_;
};

} // namespace detail
} // namespace tl::state
