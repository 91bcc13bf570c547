/*
 * Watches every event of the application. For a mouse press inside the scope, it clears the focus
 * when the focus sits in one of the inputs and the press lands outside that input. It never
 * consumes an event.
 */
#include "src/features/tasks/widgets/focus_drop.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tl {

namespace {
bool within(const QWidget* input, const QWidget* w)
{
    return input && w && (input == w || input->isAncestorOf(w));
}
} // namespace

FocusDrop::FocusDrop(QWidget* scope, QList<QWidget*> inputs)
    : QObject(scope)
    , scope_(scope)
{
    // Kept as QPointers, so an input deleted later reads as null and within() no longer matches
    // it.
    for (QWidget* input : inputs)
        inputs_.append(input);
    qApp->installEventFilter(this);
}

bool FocusDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != scope_ && !scope_->isAncestorOf(target))
        return false;
    // A press on a widget that takes focus has moved it already; only a focused input remains.
    QWidget* focused = QApplication::focusWidget();
    for (const QPointer<QWidget>& input : inputs_) {
        if (within(input, focused) && !within(input, target)) {
            focused->clearFocus();
            break;
        }
    }
    return false;
}

} // namespace tl
