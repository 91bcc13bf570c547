/*
 * Maps each picker icon to a name in the app's icon set, then paints it or returns it as a QIcon
 * in a given colour.
 */
#include "src/core/widgets/pickers/picker_icons.h"

#include "src/core/theme/app_icons.h"

#include <QPainter>

namespace tl::pickers {

namespace {
// The switch covers every enumerator; the empty name after it is reached only for a value outside
// the enum.
QString iconName(PickerIcon icon)
{
    switch (icon) {
    case PickerIcon::calendar:
        return QStringLiteral("calendar-blank");
    case PickerIcon::clock:
        return QStringLiteral("clock");
    case PickerIcon::chevronLeft:
        return QStringLiteral("caret-left");
    case PickerIcon::chevronRight:
        return QStringLiteral("caret-right");
    case PickerIcon::chevronDown:
        return QStringLiteral("caret-down");
    }
    return {};
}
} // namespace

void paintPickerIcon(QPainter& painter, const QRectF& rect, PickerIcon icon, const QColor& color)
{
    AppIcons::paint(&painter, rect, iconName(icon), color);
}

QIcon pickerIcon(PickerIcon icon, const QColor& color)
{
    return AppIcons::icon(iconName(icon), color);
}

} // namespace tl::pickers
