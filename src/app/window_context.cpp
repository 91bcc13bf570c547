/*
 * Attaches a WindowContext holding the window's definition to that window as a named child, and
 * finds it again from any widget inside the window.
 */
#include "src/app/window_context.h"

#include <QWidget>

namespace tl {

WindowContext::WindowContext(const channels::WindowDefinition& definition)
    : QObject(definition.window), definition_(definition)
{
    setObjectName(QStringLiteral("WindowContext"));
}

WindowContext::~WindowContext() = default;

WindowContext* WindowContext::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Only the top-level window's direct children are searched, by object name, so a null widget
    // or a context parented elsewhere gives nullptr.
    const QWidget* top = widget->window();
    return top ? top->findChild<WindowContext*>(QStringLiteral("WindowContext"), Qt::FindDirectChildrenOnly)
               : nullptr;
}

}  // namespace tl
