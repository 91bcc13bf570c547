#pragma once

class QWidget;

namespace tl {

// Makes sure the hidden media window exists so that the first viewer opens at once. The media
// window controller comes with the media viewers; until then this does nothing.
inline void warmUpMediaWindow(QWidget*) { }

} // namespace tl
