#include "src/core/widgets/wide_layout.h"

#include "src/core/utils/layout_breakpoint.h"

namespace tl::kit {

bool isWide(const QWidget* widget)
{
    return isWideLayout(widget);
}

} // namespace tl::kit
