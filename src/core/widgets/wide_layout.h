#pragma once

class QWidget;

namespace tl::kit {

// The layout breakpoint as the kit reads it: the window holding `widget` is at least 900
// logical pixels wide.
inline constexpr int kWideBreakpoint = 900;
bool isWide(const QWidget* widget);

}  // namespace tl::kit
