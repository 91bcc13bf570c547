#include "src/core/services/tray_service.h"

namespace tl {

void WindowVisibleFlag::set(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    emit changed(value);
}

WindowVisibleFlag& TrayService::windowVisible()
{
    static WindowVisibleFlag flag;
    return flag;
}

} // namespace tl
