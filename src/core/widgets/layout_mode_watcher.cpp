/*
 * Watches two objects: the context widget for reparenting, which may change its window, and that
 * window for resizes. It re-evaluates the breakpoint after either event and emits wideChanged only
 * when the result changes.
 */
#include "src/core/widgets/layout_mode_watcher.h"

#include <QEvent>
#include <QWidget>

namespace tl {

bool isWideLayout(const QWidget* context)
{
    if (!context)
        return false;
    // Measured on the top-level window, not on the context itself.
    return isWideLayout(double(context->window()->width()));
}

LayoutModeWatcher::LayoutModeWatcher(QWidget* context)
    : QObject(context)
    , context_(context)
{
    if (context)
        context->installEventFilter(this);
    attach();
    // The first value is set without a signal.
    wide_ = isWideLayout(context);
}

void LayoutModeWatcher::attach()
{
    QWidget* window = context_ ? context_->window() : nullptr;
    if (window == window_)
        return;
    // When the context is its own window, the filter installed in the constructor stays, so it is
    // neither removed here nor installed twice.
    if (window_ && window_ != context_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_ && window_ != context_)
        window_->installEventFilter(this);
}

void LayoutModeWatcher::update()
{
    const bool wide = isWideLayout(context_.data());
    if (wide == wide_)
        return;
    wide_ = wide;
    emit wideChanged(wide);
}

bool LayoutModeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == context_ && event->type() == QEvent::ParentChange) {
        attach();
        update();
    } else if (watched == window_ && event->type() == QEvent::Resize) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tl
