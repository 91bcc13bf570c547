#pragma once

// Ties provider subscriptions to the lifetime of a QObject (usually a widget), and lets a widget
// find the container of its window.

#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "platform/state/providers.h"

namespace tl::state {

// Makes `container` the one that `containerOf` finds for `window` and everything inside it.
void attachContainer(QObject* window, ProviderContainer* container);
// The container attached to `object` or its nearest ancestor; null when there is none.
ProviderContainer* containerOf(const QObject* object);

// Owns one subscription; a child of the object it serves, so it ends with it.
class WatchHandle : public QObject {
public:
    WatchHandle(QObject* owner, std::unique_ptr<Subscription> subscription)
        : QObject(owner)
        , subscription_(std::move(subscription))
    {
    }
    ~WatchHandle() override { close(); }
    void close()
    {
        if (subscription_)
            subscription_->close();
        subscription_.reset();
    }

private:
    std::unique_ptr<Subscription> subscription_;
};

// Calls `onValue(value)` now and after every change of `provider` until `owner` is destroyed
// (or the returned handle is deleted). Keeps an auto-dispose provider alive meanwhile.
template <typename P, typename F>
WatchHandle* watch(QObject* owner, ProviderContainer& container, const P& provider, F&& onValue)
{
    using V = typename P::Element::ValueType;
    QPointer<QObject> alive(owner);
    auto sub = std::make_unique<ProviderSubscription<V>>(container.listen(
        provider, [f = std::forward<F>(onValue)](const std::optional<V>&, const V& next) { f(next); }, true));
    if (!alive)
        return nullptr; // the first value closed the owner; the subscription ends here
    return new WatchHandle(owner, std::move(sub));
}

// The same, with the container of the window that holds `owner` (null when it has none yet).
template <typename P, typename F> WatchHandle* watch(QWidget* owner, const P& provider, F&& onValue)
{
    auto* container = containerOf(owner);
    if (!container) {
        // A widget not yet placed in its window: pass the container explicitly instead.
        qWarning().noquote() << "[state] watch: widget is outside any window with a provider container";
        return nullptr;
    }
    return watch(owner, *container, provider, std::forward<F>(onValue));
}

// Calls `onChange(previous, next)` on each change of `provider` until `owner` is destroyed.
template <typename P, typename F>
WatchHandle* listen(
    QObject* owner, ProviderContainer& container, const P& provider, F&& onChange, bool fireImmediately = false)
{
    using V = typename P::Element::ValueType;
    QPointer<QObject> alive(owner);
    auto sub = std::make_unique<ProviderSubscription<V>>(
        container.listen(provider, std::forward<F>(onChange), fireImmediately));
    if (!alive)
        return nullptr;
    return new WatchHandle(owner, std::move(sub));
}

} // namespace tl::state
