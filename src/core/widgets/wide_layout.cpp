/*
 * Forwards the kit's wide-layout question to isWideLayout unchanged.
 */
#include "src/core/widgets/wide_layout.h"

#include "src/core/widgets/layout_mode_watcher.h"

namespace tl::kit {

bool isWide(const QWidget* widget)
{
    return isWideLayout(widget);
}

} // namespace tl::kit
