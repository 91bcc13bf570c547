/*
 * Keeps at most one state view beside the list in a stack and replaces it only when the key
 * changes. The stack holds the views, and other_ tracks the current one, turning null if it is
 * destroyed elsewhere.
 */
#include "src/features/chat/views/list_body_switch.h"

#include <QStackedWidget>

namespace tl {

ListBodySwitch::ListBodySwitch(QStackedWidget* stack, QWidget* list)
    : stack_(stack)
    , list_(list)
{
}

void ListBodySwitch::show(const QString& key, const std::function<QWidget*()>& make)
{
    // If the key is unchanged, an empty key only raises the list. A non-empty key reuses other_,
    // unless that view was destroyed; in that case it is rebuilt below.
    if (key == key_ && (key.isEmpty() || other_)) {
        stack_->setCurrentWidget(key.isEmpty() ? list_ : other_.data());
        return;
    }
    key_ = key;
    if (other_) {
        stack_->removeWidget(other_);
        other_->deleteLater();
    }
    if (key.isEmpty()) {
        stack_->setCurrentWidget(list_);
        return;
    }
    other_ = make();
    stack_->addWidget(other_);
    stack_->setCurrentWidget(other_);
}

} // namespace tl
