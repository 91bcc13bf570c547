/*
 * Compares a logical width against the breakpoint; NaN never counts as wide.
 */
#include "src/core/utils/layout_breakpoint.h"

#include <cmath>

namespace tl {

bool isWideLayout(double logicalWidth)
{
    return !std::isnan(logicalWidth) && logicalWidth >= kWideLayoutMinWidth;
}

} // namespace tl
