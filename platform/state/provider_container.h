#pragma once

#include <QObject>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/state/element.h"

namespace tl::state {

// Handed to every builder: the way a provider reaches other providers. It belongs to one build;
// once that build is over (rebuild, disposal) it is no longer mounted and refuses to work.
// Cheap to copy, so coroutines may keep it across co_await.
class Ref {
public:
    // The value of `provider`; this provider is built again when that value changes.
    template <typename P> typename P::Element::ValueType watch(const P& provider);
    // The value of `provider`, without depending on it.
    template <typename P> typename P::Element::ValueType read(const P& provider);
    template <typename P> typename P::Element::NotifierType* notifier(const P& provider);
    // Calls `onChange(previous, next)` on each change of `provider` until this build ends.
    template <typename P, typename F> void listen(const P& provider, F&& onChange, bool fireImmediately = false);
    template <typename P> void invalidate(const P& provider);
    // The data of an asynchronous provider once it has it (without depending on it).
    template <typename P> auto future(const P& provider);

    void invalidateSelf();
    // Runs when this build ends: before a rebuild and when the instance is disposed.
    void onDispose(std::function<void()> hook);
    bool mounted() const;
    ProviderContainer& container() const;

private:
    friend class ProviderContainer;
    Ref(std::weak_ptr<detail::ElementBase> element, quint64 generation, ProviderContainer* container)
        : element_(std::move(element))
        , generation_(generation)
        , container_(container)
    {
    }
    detail::ElementBase* checkedElement() const;

    std::weak_ptr<detail::ElementBase> element_;
    quint64 generation_ = 0;
    ProviderContainer* container_ = nullptr;
};

// Keeps a listener on one provider instance; closing it (or destroying it) lets an auto-dispose
// instance die when nothing else uses it.
class Subscription {
public:
    virtual ~Subscription() = default;
    virtual void close() = 0;
};

template <typename V> class ProviderSubscription final : public Subscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(std::weak_ptr<detail::ElementBase> element, std::shared_ptr<detail::Listener<V>> listener)
        : element_(std::move(element))
        , listener_(std::move(listener))
    {
    }
    ProviderSubscription(ProviderSubscription&& o) noexcept = default;
    ProviderSubscription& operator=(ProviderSubscription&& o) noexcept
    {
        if (this != &o) {
            close();
            element_ = std::move(o.element_);
            listener_ = std::move(o.listener_);
        }
        return *this;
    }
    ~ProviderSubscription() override { close(); }

    // The current value of the provider.
    V read() const;
    bool isActive() const { return listener_ && !element_.expired(); }
    void close() override;

private:
    std::weak_ptr<detail::ElementBase> element_;
    std::shared_ptr<detail::Listener<V>> listener_;
};

// One per window: creates provider instances on first use, tracks which instance watches which,
// rebuilds dependents in dependency order when a watched value really changes (each at most once
// per change), tells listeners, and disposes auto-dispose instances once nothing uses them
// (at the next turn of the event loop, so a screen that re-subscribes at once keeps its instance).
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    template <typename P> typename P::Element::ValueType read(const P& provider)
    {
        auto* e = element(provider);
        ensureFresh(e);
        releaseIfUnused(e);
        return e->get();
    }

    template <typename P> typename P::Element::NotifierType* notifier(const P& provider)
    {
        auto* e = element(provider);
        ensureFresh(e);
        releaseIfUnused(e);
        return e->notifier();
    }

    // `onChange(const std::optional<V>& previous, const V& next)`; with fireImmediately it is called
    // at once with no previous value. `onError` receives the exception of a failed build.
    template <typename P, typename F>
    ProviderSubscription<typename P::Element::ValueType> listen(const P& provider, F&& onChange,
        bool fireImmediately = false, std::function<void(std::exception_ptr)> onError = {})
    {
        using V = typename P::Element::ValueType;
        auto* e = element(provider);
        auto l = std::make_shared<detail::Listener<V>>();
        l->onChange = std::forward<F>(onChange);
        l->onError = std::move(onError);
        ensureFresh(e);
        e->addListener(l);
        ProviderSubscription<V> sub(e->weak_from_this(), l);
        if (fireImmediately) {
            if (l->last)
                l->onChange(std::nullopt, *l->last);
            else if (l->lastError && l->onError)
                l->onError(l->lastError);
        }
        return sub;
    }

    // Drops the instance's value: with users it is built again at once, otherwise on next use.
    // Given a family, drops every instance of it.
    template <typename P> void invalidate(const P& provider)
    {
        if constexpr (requires { provider.id(); }) {
            if (auto* e = find(provider.id()))
                invalidateElement(e);
        } else {
            invalidateOrigin(&provider);
        }
    }

    // Invalidates and reads again.
    template <typename P> typename P::Element::ValueType refresh(const P& provider)
    {
        invalidate(provider);
        return read(provider);
    }

    // Whether an instance of the provider exists now.
    template <typename P> bool exists(const P& provider) const
    {
        return const_cast<ProviderContainer*>(this)->find(provider.id()) != nullptr;
    }

    // Waits for an asynchronous provider's data (rethrows its error). Keeps the instance alive meanwhile.
    template <typename P> QCoro::Task<typename P::Element::ValueType::ValueType> future(const P& provider)
    {
        auto* e = element(provider);
        return e->future(*this);
    }

    // Replaces a provider's (or a family's) builder in this container, for tests and previews.
    // Instances already created are built again with it (their users see the new value).
    template <typename Def> void overrideWith(const Def& provider, typename Def::Builder builder)
    {
        overrides_[&provider] = std::move(builder);
        invalidateOrigin(&provider);
    }

    template <typename B> const B* overrideFor(const void* origin) const
    {
        auto it = overrides_.find(origin);
        return it == overrides_.end() ? nullptr : std::any_cast<B>(&it->second);
    }

    // The instance of `provider`, created (not built) if needed.
    template <typename P> typename P::Element* element(const P& provider)
    {
        auto id = provider.id();
        if (auto* e = find(id))
            return static_cast<typename P::Element*>(e);
        return static_cast<typename P::Element*>(insert(provider.createElement(*this)));
    }

    // Internal: the engine. Used by elements, Ref and subscriptions.
    detail::ElementBase* find(const detail::ProviderId& id);
    detail::ElementBase* insert(std::shared_ptr<detail::ElementBase> element);
    void ensureFresh(detail::ElementBase* e);
    void addDependency(detail::ElementBase* dependent, detail::ElementBase* dependency);
    void markChanged(detail::ElementBase* e);
    void invalidateElement(detail::ElementBase* e);
    void invalidateOrigin(const void* origin);
    void releaseIfUnused(detail::ElementBase* e);
    void flushIfIdle();
    bool isBuilding() const { return buildDepth_ > 0; }
    bool isDestroying() const { return destroying_; }
    int instanceCount() const { return int(elements_.size()); }

private:
    void build(detail::ElementBase* e);
    void disposeBuild(detail::ElementBase* e);
    void flush();
    void schedule(detail::ElementBase* e);
    void raiseDepth(detail::ElementBase* e, int depth);
    bool reaches(detail::ElementBase* from, detail::ElementBase* target) const;
    void processDisposals();
    void resumeDisposals();
    void disposeElement(detail::ElementBase* e);

    std::unordered_map<detail::ProviderId, std::shared_ptr<detail::ElementBase>, detail::ProviderIdHash> elements_;
    std::unordered_map<const void*, std::any> overrides_;
    struct Pending {
        int depth;
        quint64 seq;
        detail::ElementBase* element;
        bool operator>(const Pending& o) const { return depth != o.depth ? depth > o.depth : seq > o.seq; }
    };
    std::vector<Pending> heap_;
    std::unordered_set<detail::ElementBase*> scheduled_;
    std::vector<detail::ElementBase*> toNotify_;
    std::vector<std::weak_ptr<detail::ElementBase>> disposalCandidates_;
    quint64 seq_ = 0;
    int buildDepth_ = 0;
    int notifying_ = 0;
    bool flushing_ = false;
    bool disposalQueued_ = false;
    bool disposalDeferred_ = false;
    bool destroying_ = false;
};

// ---- template bodies ----

namespace detail {

template <typename V> void ValueElement<V>::set(V value)
{
    if (disposed_)
        return;
    const bool changed = !value_ || error_ || !valuesEqual(*value_, value);
    value_ = std::move(value);
    error_ = nullptr;
    if (changed && status_ == Status::Fresh) {
        container_->markChanged(this);
        container_->flushIfIdle();
    }
}

} // namespace detail

template <typename V> V ProviderSubscription<V>::read() const
{
    auto e = element_.lock();
    if (!e)
        throw DisposedError("subscription is closed");
    auto* typed = static_cast<detail::ValueElement<V>*>(e.get());
    typed->container_->ensureFresh(typed);
    return typed->get();
}

template <typename V> void ProviderSubscription<V>::close()
{
    if (!listener_)
        return;
    listener_->active = false;
    if (auto e = element_.lock()) {
        static_cast<detail::ValueElement<V>*>(e.get())->removeListener(listener_);
        e->container_->releaseIfUnused(e.get());
    }
    listener_.reset();
    element_.reset();
}

template <typename P> typename P::Element::ValueType Ref::watch(const P& provider)
{
    auto* self = checkedElement();
    auto* dep = container_->element(provider);
    container_->addDependency(self, dep);
    return dep->get();
}

template <typename P> typename P::Element::ValueType Ref::read(const P& provider)
{
    checkedElement();
    return container_->read(provider);
}

template <typename P> typename P::Element::NotifierType* Ref::notifier(const P& provider)
{
    checkedElement();
    return container_->notifier(provider);
}

template <typename P, typename F> void Ref::listen(const P& provider, F&& onChange, bool fireImmediately)
{
    auto* self = checkedElement();
    auto sub = std::make_shared<ProviderSubscription<typename P::Element::ValueType>>(
        container_->listen(provider, std::forward<F>(onChange), fireImmediately));
    self->buildSubscriptions_.push_back([sub] { sub->close(); });
}

template <typename P> void Ref::invalidate(const P& provider)
{
    checkedElement();
    container_->invalidate(provider);
}

template <typename P> auto Ref::future(const P& provider)
{
    checkedElement();
    return container_->future(provider);
}

} // namespace tl::state
