#pragma once

// The kinds of providers. Each is defined once, as a global, and instantiated lazily by every
// ProviderContainer that uses it:
//
//   inline const Provider<std::optional<QString>> currentUserIdProvider{
//       [](Ref& ref) { return ref.watch(authControllerProvider).userId(); }};
//   inline const NotifierProvider<AuthController> authControllerProvider;
//   inline const FutureProviderFamily<QList<Profile>, QString> groupMembersProvider{
//       [](Ref& ref, const QString& groupId) -> QCoro::Task<QList<Profile>> { ... }};
//   inline const NotifierProviderFamily<MessagesNotifier, QString> messagesProvider{{.autoDispose = true}};
//
// A provider object is its identity: never copy one (copying is disabled); family members are
// identified by family and argument (an argument needs == and qHash).

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/state/notifier.h"

namespace tl::state {

// One member of a family: the family plus the argument.
template <typename Def, typename Arg> class FamilyMember {
public:
    using Element = typename Def::Element;

    FamilyMember(const Def* family, Arg arg)
        : family_(family)
        , arg_(std::make_shared<const detail::ArgKey<Arg>>(std::move(arg)))
    {
    }
    detail::ProviderId id() const { return {family_, arg_}; }
    std::shared_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
    {
        return family_->createMember(c, id(), arg_->value);
    }
    const Arg& argument() const { return arg_->value; }

private:
    const Def* family_;
    std::shared_ptr<const detail::ArgKey<Arg>> arg_;
};

template <typename Self> class ProviderDefinition {
public:
    ProviderDefinition(const ProviderDefinition&) = delete;
    ProviderDefinition& operator=(const ProviderDefinition&) = delete;
    const ProviderOptions& options() const { return options_; }

protected:
    explicit ProviderDefinition(ProviderOptions options)
        : options_(options)
    {
    }
    ProviderOptions options_;
};

template <typename Self, typename Arg> class FamilyDefinition : public ProviderDefinition<Self> {
public:
    using Argument = Arg;
    FamilyMember<Self, Arg> operator()(Arg arg) const
    {
        return FamilyMember<Self, Arg>(static_cast<const Self*>(this), std::move(arg));
    }

protected:
    using ProviderDefinition<Self>::ProviderDefinition;
};

// ---- providers whose value comes from a builder function ----

// One definition serves computed, future and stream providers: only the element kind and the
// builder's signature differ.
template <typename ElementT, typename BuilderT>
class BuilderProvider final : public ProviderDefinition<BuilderProvider<ElementT, BuilderT>> {
public:
    using Element = ElementT;
    using Builder = BuilderT;

    explicit BuilderProvider(Builder builder, ProviderOptions options = {})
        : ProviderDefinition<BuilderProvider>(options)
        , builder_(std::move(builder))
    {
    }
    detail::ProviderId id() const { return {this, nullptr}; }
    // The builder is looked up at each build, so an override set after the instance exists takes
    // effect with the rebuild that overrideWith starts.
    std::shared_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
    {
        return std::make_shared<Element>(&c, id(), this->options_, Builder([this, &c](auto&&... xs) {
            const auto* o = c.overrideFor<Builder>(this);
            return (o ? *o : builder_)(std::forward<decltype(xs)>(xs)...);
        }));
    }

private:
    Builder builder_;
};

// The family form: the builder takes the argument last, and each member binds it.
template <typename ElementT, typename BuilderT, typename Arg>
class BuilderProviderFamily final : public FamilyDefinition<BuilderProviderFamily<ElementT, BuilderT, Arg>, Arg> {
public:
    using Element = ElementT;
    using Builder = BuilderT;

    explicit BuilderProviderFamily(Builder builder, ProviderOptions options = {})
        : FamilyDefinition<BuilderProviderFamily, Arg>(options)
        , builder_(std::move(builder))
    {
    }
    std::shared_ptr<detail::ElementBase> createMember(ProviderContainer& c, detail::ProviderId id, const Arg& arg) const
    {
        return std::make_shared<Element>(&c, std::move(id), this->options_, [this, &c, arg](auto&&... xs) {
            const auto* o = c.overrideFor<Builder>(this);
            return (o ? *o : builder_)(std::forward<decltype(xs)>(xs)..., arg);
        });
    }

private:
    Builder builder_;
};

// ---- computed values ----

template <typename T> using Provider = BuilderProvider<detail::ComputedElement<T>, std::function<T(Ref&)>>;
template <typename T, typename Arg>
using ProviderFamily = BuilderProviderFamily<detail::ComputedElement<T>, std::function<T(Ref&, const Arg&)>, Arg>;

// ---- plain state that anyone may set (container.notifier(p)->setState(v)) ----

template <typename T> class StateProvider final : public ProviderDefinition<StateProvider<T>> {
public:
    using Element = detail::NotifierElement<StateController<T>>;
    using Builder = std::function<T(Ref&)>;

    explicit StateProvider(Builder initial, ProviderOptions options = {})
        : ProviderDefinition<StateProvider<T>>(options)
        , initial_(std::move(initial))
    {
    }
    detail::ProviderId id() const { return {this, nullptr}; }
    std::shared_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
    {
        return std::make_shared<Element>(&c, id(), this->options_, [this, &c] {
            const auto* o = c.overrideFor<Builder>(this);
            return std::make_unique<StateController<T>>(o ? *o : initial_);
        });
    }

private:
    Builder initial_;
};

// ---- notifiers ----

template <typename N, template <typename> class ElementT>
class NotifierDefinitionBase : public ProviderDefinition<NotifierDefinitionBase<N, ElementT>> {
public:
    using Element = ElementT<N>;
    using Builder = std::function<std::unique_ptr<N>()>;

    explicit NotifierDefinitionBase(ProviderOptions options = {}) requires std::is_default_constructible_v<N>
        : NotifierDefinitionBase([] { return std::make_unique<N>(); }, options)
    {
    }
    explicit NotifierDefinitionBase(Builder factory, ProviderOptions options = {})
        : ProviderDefinition<NotifierDefinitionBase>(options)
        , factory_(std::move(factory))
    {
    }
    detail::ProviderId id() const { return {this, nullptr}; }
    std::shared_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
    {
        return std::make_shared<Element>(&c, id(), this->options_, Builder([this, &c] {
            const auto* o = c.overrideFor<Builder>(this);
            return (o ? *o : factory_)();
        }));
    }

private:
    Builder factory_;
};

template <typename N, typename Arg, template <typename> class ElementT>
class NotifierFamilyBase : public FamilyDefinition<NotifierFamilyBase<N, Arg, ElementT>, Arg> {
public:
    using Element = ElementT<N>;
    using Builder = std::function<std::unique_ptr<N>(const Arg&)>;

    explicit NotifierFamilyBase(ProviderOptions options = {}) requires std::is_constructible_v<N, const Arg&>
        : NotifierFamilyBase([](const Arg& arg) { return std::make_unique<N>(arg); }, options)
    {
    }
    explicit NotifierFamilyBase(Builder factory, ProviderOptions options = {})
        : FamilyDefinition<NotifierFamilyBase, Arg>(options)
        , factory_(std::move(factory))
    {
    }
    std::shared_ptr<detail::ElementBase> createMember(ProviderContainer& c, detail::ProviderId id, const Arg& arg) const
    {
        return std::make_shared<Element>(&c, std::move(id), this->options_, [this, &c, arg] {
            const auto* o = c.overrideFor<Builder>(this);
            return (o ? *o : factory_)(arg);
        });
    }

private:
    Builder factory_;
};

// A Notifier<State> subclass; its state is what watchers see. N is built by its default
// constructor unless a factory is given.
template <typename N> using NotifierProvider = NotifierDefinitionBase<N, detail::NotifierElement>;
// One notifier per argument; N is built from the argument unless a factory is given.
template <typename N, typename Arg> using NotifierProviderFamily = NotifierFamilyBase<N, Arg, detail::NotifierElement>;
// An AsyncNotifier<T> subclass; watchers see AsyncValue<T>.
template <typename N> using AsyncNotifierProvider = NotifierDefinitionBase<N, detail::AsyncNotifierElement>;
template <typename N, typename Arg>
using AsyncNotifierProviderFamily = NotifierFamilyBase<N, Arg, detail::AsyncNotifierElement>;

// ---- asynchronous values ----

template <typename T>
using FutureProvider = BuilderProvider<detail::FutureElement<T>, std::function<QCoro::Task<T>(Ref&)>>;
template <typename T, typename Arg>
using FutureProviderFamily
    = BuilderProviderFamily<detail::FutureElement<T>, std::function<QCoro::Task<T>(Ref&, const Arg&)>, Arg>;

// ---- values that keep coming (a live query): the builder hands each one to its sink ----

template <typename T>
using StreamProvider = BuilderProvider<detail::StreamElement<T>, std::function<void(Ref&, StreamSink<T>)>>;
template <typename T, typename Arg>
using StreamProviderFamily
    = BuilderProviderFamily<detail::StreamElement<T>, std::function<void(Ref&, StreamSink<T>, const Arg&)>, Arg>;

} // namespace tl::state
