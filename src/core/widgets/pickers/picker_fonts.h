#pragma once

#include <QFont>

class QWidget;

namespace tl::pickers {

// The app's font at `px` logical pixels and a weight, for the painted parts of the pickers.
QFont pickerFont(const QWidget* widget, qreal px, QFont::Weight weight);

} // namespace tl::pickers
