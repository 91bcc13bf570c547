#pragma once

#include <QColor>

namespace tl {

// Brightness-dependent colours that are not part of the theme: the backgrounds of search hits.
namespace AppTokens {
QColor searchHighlight(bool dark); // the current hit
QColor searchHighlightFaint(bool dark); // the other hits
} // namespace AppTokens

} // namespace tl
