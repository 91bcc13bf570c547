#pragma once

// The one breakpoint between the narrow layout (one page, bottom bar, sheets) and the wide one
// (rail, dialogs, master-detail). A widget asks through isWideLayout(const QWidget*) and follows
// changes with LayoutModeWatcher (src/core/widgets/layout_mode_watcher.h).

namespace tl {

inline constexpr double kWideLayoutMinWidth = 900.0;

// True from 900 logical pixels on; false for anything else, NaN included.
bool isWideLayout(double logicalWidth);

} // namespace tl
