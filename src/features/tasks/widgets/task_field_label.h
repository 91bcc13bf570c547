#pragma once

class QString;
class QWidget;

namespace tl {

// A label of the task form and the subtask editor: an icon and the text in capitals.
QWidget* taskFieldLabel(const QString& icon, const QString& text, QWidget* parent);

} // namespace tl
