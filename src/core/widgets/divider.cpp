/*
 * Paints a one-pixel bar in the theme's divider colour, shortened by the inset at both ends,
 * ignoring the mouse and repainting when the palette changes.
 */
#include "src/core/widgets/divider.h"

#include <QEvent>
#include <QPainter>

#include "src/core/theme/app_theme.h"

namespace tl {

Divider::Divider(QWidget* parent, int inset)
    : QWidget(parent)
    , inset_(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect().adjusted(inset_, 0, -inset_, 0), AppTheme::of(this).components.divider);
}

void Divider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace tl
