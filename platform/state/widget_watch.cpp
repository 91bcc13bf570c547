/*
 * Records a provider container on a window as a dynamic property, and finds it again from any
 * object inside that window by walking up its parent chain.
 */
#include "platform/state/widget_watch.h"

#include <QPointer>
#include <QVariant>

namespace tl::state {

namespace {
constexpr const char* kContainerProperty = "_tl_provider_container";
}

void attachContainer(QObject* window, ProviderContainer* container)
{
    window->setProperty(kContainerProperty, QVariant::fromValue(static_cast<QObject*>(container)));
    // The window may outlive its container; never hand out a dead one.
    QPointer<QObject> target(window);
    QObject::connect(container, &QObject::destroyed, window, [target] {
        if (target)
            target->setProperty(kContainerProperty, QVariant());
    });
}

ProviderContainer* containerOf(const QObject* object)
{
    // The nearest ancestor that carries the property wins, so an inner object with its own
    // container hides an outer one.
    for (auto* o = object; o; o = o->parent()) {
        const QVariant v = o->property(kContainerProperty);
        if (v.isValid())
            return qobject_cast<ProviderContainer*>(v.value<QObject*>());
    }
    return nullptr;
}

} // namespace tl::state
