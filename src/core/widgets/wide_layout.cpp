#include "src/core/widgets/wide_layout.h"

#include <QWidget>

namespace tl::kit {

bool isWide(const QWidget* widget)
{
    if (!widget)
        return false;
    return widget->window()->width() >= kWideBreakpoint;
}

}  // namespace tl::kit
