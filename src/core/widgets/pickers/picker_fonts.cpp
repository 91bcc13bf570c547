/*
 * Builds the pickers' fonts from the app font, multiplying the size by the theme's text scale, so
 * 15 px at scale 1.2 becomes 18 px.
 */
#include "src/core/widgets/pickers/picker_fonts.h"

#include "src/core/theme/app_theme.h"

#include <QWidget>

namespace tl::pickers {

QFont pickerFont(const QWidget* widget, qreal px, QFont::Weight weight)
{
    const qreal scale = AppTheme::of(widget).textScale;
    return appFont(px * scale, int(weight));
}

} // namespace tl::pickers
