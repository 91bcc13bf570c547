#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace tl::pickers {

enum class PickerIcon { calendar, clock, chevronLeft, chevronRight, chevronDown };

// The icons of the pickers, from the kit's outline set.
void paintPickerIcon(QPainter& painter, const QRectF& rect, PickerIcon icon, const QColor& color);
QIcon pickerIcon(PickerIcon icon, const QColor& color);

} // namespace tl::pickers
