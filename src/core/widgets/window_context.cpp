/*
 * Holds a window's definition as a QObject child of that window. On first use it creates a
 * provider container and attaches it to the window. of() finds a widget's context by searching its
 * top-level window's direct children for the object name set in the constructor.
 */
#include "src/core/widgets/window_context.h"

#include <QWidget>

#include "platform/state/widget_watch.h"

namespace tl {

WindowContext::WindowContext(const channels::WindowDefinition& definition)
    : QObject(definition.window), definition_(definition)
{
    // of() finds the context by this name, so the two must match.
    setObjectName(QStringLiteral("WindowContext"));
}

WindowContext::~WindowContext()
{
    // Providers go before the window's widgets that watch them are torn down further.
    delete container_;
}

state::ProviderContainer& WindowContext::container()
{
    // Created on the first call only. The window, if any, is attached once so widgets inside it
    // find the container.
    if (!container_) {
        container_ = new state::ProviderContainer;
        if (definition_.window)
            state::attachContainer(definition_.window, container_);
    }
    return *container_;
}

WindowContext* WindowContext::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* top = widget->window();
    // Only direct children of the top-level widget are searched, which is where the constructor
    // puts the context when the definition's window is its parent.
    return top ? top->findChild<WindowContext*>(QStringLiteral("WindowContext"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

}  // namespace tl
