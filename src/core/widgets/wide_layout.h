#pragma once

class QWidget;

namespace tl::kit {

// The app's one layout breakpoint (isWideLayout) as the kit asks it: the window that holds
// `widget` is at least 900 logical pixels wide.
bool isWide(const QWidget* widget);

} // namespace tl::kit
