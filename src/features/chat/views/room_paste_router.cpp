/*
 * Sends Ctrl+V to the room's composer unless another text field has the focus. The constructor
 * installs an application-wide event filter and the destructor removes it. The filter checks each
 * key press at the room's window, moves the focus to the composer input before the press is
 * delivered, and then lets the press through. isEditableText decides which focused widgets keep
 * their own paste.
 */
#include "src/features/chat/views/room_paste_router.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace tl {

RoomPasteRouter::RoomPasteRouter(QWidget* room, std::function<QWidget*()> composerInput)
    : QObject(room)
    , room_(room)
    , composerInput_(std::move(composerInput))
{
    qApp->installEventFilter(this);
}

RoomPasteRouter::~RoomPasteRouter()
{
    qApp->removeEventFilter(this);
}

bool RoomPasteRouter::isEditableText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    // A spin box counts as editable whatever its read-only state.
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool RoomPasteRouter::eventFilter(QObject* watched, QEvent* event)
{
    // Each key press is seen once, as it reaches the window, before it goes to the focus.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || !room_ || !room_->isVisible())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so Ctrl+V still matches when the key reports it, while
    // Ctrl+Shift+V never matches.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_V || mods != Qt::ControlModifier)
        return false;
    // Only presses in the room's own top-level window count; presses in any other window pass
    // untouched.
    if (watched != room_->window()->windowHandle())
        return false;
    QWidget* input = composerInput_ ? composerInput_() : nullptr;
    if (!input || !input->isVisible() || !input->isEnabled())
        return false;
    const QWidget* focused = QApplication::focusWidget();
    if (focused == input || isEditableText(focused))
        return false;
    input->setFocus(Qt::ShortcutFocusReason);
    // Returning false lets the press go on to the composer, which now has the focus and handles
    // the paste itself.
    return false;
}

} // namespace tl
