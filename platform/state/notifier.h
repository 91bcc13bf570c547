#pragma once

#include <QObject>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "platform/state/provider_container.h"

namespace tl::state {

namespace detail {
template <typename N> class NotifierElement;
template <typename N> class AsyncNotifierElement;
} // namespace detail

// Common ground of notifiers. A notifier object lives for one build of its provider: when a watched
// provider changes, or the provider is invalidated, a new notifier replaces it and the old one is
// unmounted and deleted at the next turn of the event loop. A coroutine of a notifier checks
// `lifetime()` after every co_await before touching the notifier again.
class NotifierBase : public QObject {
public:
    // True while this notifier is its provider's current one.
    bool mounted() const { return mounted_; }

    class Lifetime {
    public:
        explicit operator bool() const { return notifier_ && notifier_->mounted(); }

    private:
        friend class NotifierBase;
        explicit Lifetime(const NotifierBase* n)
            : notifier_(n)
        {
        }
        QPointer<const NotifierBase> notifier_;
    };
    // A token that stays safe to test after the notifier is gone.
    Lifetime lifetime() const { return Lifetime(this); }

protected:
    NotifierBase() = default;
    Ref& ref()
    {
        if (!ref_)
            throw DisposedError("notifier used before its build");
        return *ref_;
    }

    detail::ElementBase* element_ = nullptr;

private:
    template <typename> friend class detail::NotifierElement;
    template <typename> friend class detail::AsyncNotifierElement;

    void attach(detail::ElementBase* element, const Ref& ref)
    {
        element_ = element;
        ref_.emplace(ref);
        mounted_ = true;
    }
    void detach()
    {
        element_ = nullptr;
        mounted_ = false;
    }

    std::optional<Ref> ref_;
    bool mounted_ = false;
};

// Holds one immutable state, replaced wholesale by setState; watchers and listeners are told
// when the new state differs from the old one.
template <typename S> class Notifier : public NotifierBase {
public:
    using State = S;

    const S& state() const
    {
        if (!element_)
            throw DisposedError("notifier is no longer mounted");
        return static_cast<detail::ValueElement<S>*>(element_)->get();
    }

protected:
    // The initial state. May watch other providers through ref().
    virtual S build() = 0;

    // Ignored once the notifier is unmounted.
    void setState(S state)
    {
        if (element_)
            static_cast<detail::ValueElement<S>*>(element_)->set(std::move(state));
    }

private:
    template <typename> friend class detail::NotifierElement;
};

// A notifier whose state is an asynchronous value: build() produces the data; setState/setData
// replace it afterwards (a live update, an optimistic change).
template <typename T> class AsyncNotifier : public NotifierBase {
public:
    using State = AsyncValue<T>;

    const AsyncValue<T>& state() const
    {
        if (!element_)
            throw DisposedError("notifier is no longer mounted");
        return static_cast<detail::ValueElement<AsyncValue<T>>*>(element_)->get();
    }

protected:
    virtual QCoro::Task<T> build() = 0;

    void setState(AsyncValue<T> state)
    {
        if (element_)
            static_cast<detail::ValueElement<AsyncValue<T>>*>(element_)->set(std::move(state));
    }
    void setData(T value) { setState(AsyncValue<T>::data(std::move(value))); }

private:
    template <typename> friend class detail::AsyncNotifierElement;
};

// The notifier of a StateProvider: a plain value that anyone may set.
template <typename T> class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial)
        : initial_(std::move(initial))
    {
    }
    using Notifier<T>::setState;
    template <typename F> void update(F&& change) { setState(change(this->state())); }

protected:
    T build() override { return initial_(this->ref()); }

private:
    std::function<T(Ref&)> initial_;
};

namespace detail {

template <typename T> class ComputedElement final : public ValueElement<T> {
public:
    using ValueType = T;
    using NotifierType = void;

    ComputedElement(ProviderContainer* c, ProviderId id, ProviderOptions o, std::function<T(Ref&)> builder)
        : ValueElement<T>(c, std::move(id), o)
        , builder_(std::move(builder))
    {
    }

    bool performBuild(Ref& ref) override
    {
        auto before = this->value_;
        auto beforeError = this->error_;
        try {
            this->value_.emplace(builder_(ref));
            this->error_ = nullptr;
        } catch (...) {
            this->error_ = std::current_exception();
            this->value_.reset();
        }
        return this->changedSince(before, beforeError);
    }

private:
    std::function<T(Ref&)> builder_;
};

inline void deleteNotifier(NotifierBase* n, ProviderContainer* container)
{
    // A notifier may be replaced from inside one of its own methods, so it goes later,
    // unless the whole container is going away.
    if (container->isDestroying())
        delete n;
    else
        n->deleteLater();
}

template <typename N> class NotifierElement final : public ValueElement<typename N::State> {
public:
    using ValueType = typename N::State;
    using NotifierType = N;

    NotifierElement(ProviderContainer* c, ProviderId id, ProviderOptions o, std::function<std::unique_ptr<N>()> factory)
        : ValueElement<ValueType>(c, std::move(id), o)
        , factory_(std::move(factory))
    {
    }
    ~NotifierElement() override { NotifierElement::releaseBuild(); }

    bool performBuild(Ref& ref) override
    {
        auto before = this->value_;
        auto beforeError = this->error_;
        try {
            notifier_ = factory_().release();
            notifier_->attach(this, ref);
            ValueType initial = static_cast<Notifier<ValueType>*>(notifier_)->build();
            this->value_.emplace(std::move(initial));
            this->error_ = nullptr;
        } catch (...) {
            this->error_ = std::current_exception();
            this->value_.reset();
        }
        return this->changedSince(before, beforeError);
    }

    void releaseBuild() override
    {
        if (!notifier_)
            return;
        notifier_->detach();
        deleteNotifier(notifier_, this->container_);
        notifier_ = nullptr;
    }

    N* notifier()
    {
        if (!notifier_)
            this->get(); // rethrows why there is none
        return notifier_;
    }

private:
    std::function<std::unique_ptr<N>()> factory_;
    N* notifier_ = nullptr;
};

template <typename T> class AsyncElement : public ValueElement<AsyncValue<T>> {
public:
    using ValueType = AsyncValue<T>;
    using Base = ValueElement<AsyncValue<T>>;
    using Base::Base;
    ~AsyncElement() override { AsyncElement::releaseInstance(); }

    bool performBuild(Ref& ref) override
    {
        auto before = this->value_;
        auto beforeError = this->error_;
        const AsyncValue<T> previous = this->value_ ? *this->value_ : AsyncValue<T>::loading();
        this->value_ = reloadingFrom(previous);
        this->error_ = nullptr;
        try {
            auto start = starter(ref);
            run(this->weak_from_this(), this->generation_, ref, std::move(start));
        } catch (...) {
            // Failed before any work began; callers already waiting for the data get the error.
            this->complete(std::nullopt, std::current_exception());
        }
        return this->changedSince(before, beforeError);
    }

    void releaseInstance() override
    {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& p : waiters) {
            p->setException(std::make_exception_ptr(DisposedError("provider disposed before its value came")));
            p->finish();
        }
    }

    QCoro::Task<T> future(ProviderContainer& container)
    {
        container.ensureFresh(this);
        if (this->error_ || (this->value_ && !this->value_->isLoading())) {
            // Nothing to wait for: an auto-dispose instance created just for this call may go.
            const auto outcome = this->error_ ? std::optional<AsyncValue<T>>() : this->value_;
            const auto error = this->error_;
            container.releaseIfUnused(this);
            if (error)
                std::rethrow_exception(error);
            co_return outcome->value();
        }
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        waiters_.push_back(promise);
        QFuture<T> f = promise->future();
        // Holding a listener slot keeps an auto-dispose instance alive until the value came.
        struct Hold {
            std::weak_ptr<ElementBase> element;
            ~Hold()
            {
                if (auto e = element.lock()) {
                    --e->listeners_;
                    e->container_->releaseIfUnused(e.get());
                }
            }
        } hold {this->weak_from_this()};
        ++this->listeners_;
        co_return co_await f;
    }

protected:
    // Loading again, carrying what was shown before: a refresh of the same inputs, or a reload
    // for changed ones (then screens show loading rather than data of other inputs).
    AsyncValue<T> reloadingFrom(const AsyncValue<T>& previous) const
    {
        auto next = AsyncValue<T>::loading().withPrevious(previous);
        // A refresh during a reload still has only other inputs' data to carry.
        return this->buildForChangedSource_ || previous.isReloading() ? next.asReload() : next;
    }

    // Called synchronously inside the build: returns what starts the asynchronous work.
    virtual std::function<QCoro::Task<T>(Ref&)> starter(Ref& ref) = 0;

private:
    static QCoro::Task<> run(
        std::weak_ptr<ElementBase> weak, quint64 generation, Ref ref, std::function<QCoro::Task<T>(Ref&)> start)
    {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await start(ref));
        } catch (...) {
            error = std::current_exception();
        }
        auto e = weak.lock();
        if (!e || e->disposed_ || e->generation_ != generation)
            co_return;
        static_cast<AsyncElement*>(e.get())->complete(std::move(result), error);
    }

protected:
    void complete(std::optional<T> result, std::exception_ptr error)
    {
        const AsyncValue<T> previous = this->value_ ? *this->value_ : AsyncValue<T>::loading();
        AsyncValue<T> next
            = error ? AsyncValue<T>::error(error).withPrevious(previous) : AsyncValue<T>::data(std::move(*result));
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& p : waiters) {
            if (error)
                p->setException(error);
            else
                p->addResult(next.value());
            p->finish();
        }
        if (this->status_ == ElementBase::Status::Building) {
            this->value_ = std::move(next);
            this->error_ = nullptr;
        } else {
            this->set(std::move(next));
        }
    }

private:
    std::vector<std::shared_ptr<QPromise<T>>> waiters_;
};

template <typename T> class StreamElement;

} // namespace detail

// Where a stream provider's builder puts each new value (or failure) as it comes. Copyable;
// once its build has ended (rebuild, disposal) whatever it is given is dropped.
template <typename T> class StreamSink {
public:
    void add(T value) const { deliver(std::move(value), nullptr); }
    void addError(std::exception_ptr error) const { deliver(std::nullopt, std::move(error)); }
    bool isActive() const
    {
        auto e = element_.lock();
        return e && !e->disposed_ && e->generation_ == generation_;
    }

private:
    template <typename> friend class detail::StreamElement;
    StreamSink(std::weak_ptr<detail::ElementBase> element, quint64 generation)
        : element_(std::move(element))
        , generation_(generation)
    {
    }
    void deliver(std::optional<T> value, std::exception_ptr error) const;

    std::weak_ptr<detail::ElementBase> element_;
    quint64 generation_ = 0;
};

namespace detail {

template <typename T> class StreamElement final : public AsyncElement<T> {
public:
    using NotifierType = void;
    using Builder = std::function<void(Ref&, StreamSink<T>)>;

    StreamElement(ProviderContainer* c, ProviderId id, ProviderOptions o, Builder builder)
        : AsyncElement<T>(c, std::move(id), o)
        , builder_(std::move(builder))
    {
    }

    bool performBuild(Ref& ref) override
    {
        auto before = this->value_;
        auto beforeError = this->error_;
        const AsyncValue<T> previous = this->value_ ? *this->value_ : AsyncValue<T>::loading();
        this->value_ = this->reloadingFrom(previous);
        this->error_ = nullptr;
        try {
            builder_(ref, StreamSink<T>(this->weak_from_this(), this->generation_));
        } catch (...) {
            this->complete(std::nullopt, std::current_exception());
        }
        return this->changedSince(before, beforeError);
    }

    void receive(std::optional<T> value, std::exception_ptr error) { this->complete(std::move(value), error); }

protected:
    std::function<QCoro::Task<T>(Ref&)> starter(Ref&) override { return {}; }

private:
    Builder builder_;
};

template <typename T> class FutureElement final : public AsyncElement<T> {
public:
    using NotifierType = void;
    using Builder = std::function<QCoro::Task<T>(Ref&)>;

    FutureElement(ProviderContainer* c, ProviderId id, ProviderOptions o, Builder builder)
        : AsyncElement<T>(c, std::move(id), o)
        , builder_(std::move(builder))
    {
    }

protected:
    std::function<QCoro::Task<T>(Ref&)> starter(Ref&) override { return builder_; }

private:
    Builder builder_;
};

template <typename N> class AsyncNotifierElement final : public AsyncElement<typename N::State::ValueType> {
public:
    using T = typename N::State::ValueType;
    using NotifierType = N;

    AsyncNotifierElement(
        ProviderContainer* c, ProviderId id, ProviderOptions o, std::function<std::unique_ptr<N>()> factory)
        : AsyncElement<T>(c, std::move(id), o)
        , factory_(std::move(factory))
    {
    }
    ~AsyncNotifierElement() override { AsyncNotifierElement::releaseBuild(); }

    void releaseBuild() override
    {
        if (!notifier_)
            return;
        notifier_->detach();
        deleteNotifier(notifier_, this->container_);
        notifier_ = nullptr;
    }

    N* notifier()
    {
        if (!notifier_)
            this->get();
        return notifier_;
    }

protected:
    std::function<QCoro::Task<T>(Ref&)> starter(Ref& ref) override
    {
        notifier_ = factory_().release();
        notifier_->attach(this, ref);
        QPointer<N> n(notifier_);
        return [n](Ref&) -> QCoro::Task<T> {
            if (!n)
                throw DisposedError("notifier disposed before its build");
            return static_cast<AsyncNotifier<T>*>(n.data())->build();
        };
    }

private:
    std::function<std::unique_ptr<N>()> factory_;
    N* notifier_ = nullptr;
};

} // namespace detail

template <typename T> void StreamSink<T>::deliver(std::optional<T> value, std::exception_ptr error) const
{
    auto e = element_.lock();
    if (!e || e->disposed_ || e->generation_ != generation_)
        return;
    static_cast<detail::StreamElement<T>*>(e.get())->receive(std::move(value), std::move(error));
}

} // namespace tl::state
