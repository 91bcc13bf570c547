#pragma once

class QWidget;

namespace tl {

// Makes sure the hidden media window exists so that the first viewer opens at once; does
// nothing in a window without a media window controller. Not awaited by the shell.
void warmUpMediaWindow(QWidget* context);

} // namespace tl
