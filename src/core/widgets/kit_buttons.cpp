/*
 * Builds the theme's buttons. The three push-button kinds share make(), which tags a "kind"
 * property for the stylesheet, and each kind then sets its own font. IconButton paints itself,
 * keeping its hover state from enter and leave events and reading it in paintEvent().
 */
#include "src/core/widgets/kit_buttons.h"

#include <QPainter>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"

namespace tl {

namespace {

QPushButton* make(const QString& label, const char* kind, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    // The stylesheet picks the look by this property's value.
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    // The label doubles as the accessible name.
    b->setAccessibleName(label);
    return b;
}

} // namespace

// The font is set in code too, so that size hints measure the label as the stylesheet draws it.
QPushButton* filledButton(const QString& label, QWidget* parent)
{
    QPushButton* b = make(label, "filled", parent);
    b->setFont(appFont(15, 600));
    return b;
}

QPushButton* outlinedButton(const QString& label, QWidget* parent)
{
    QPushButton* b = make(label, "outlined", parent);
    b->setFont(appFont(15, 600));
    return b;
}

QPushButton* textButton(const QString& label, QWidget* parent)
{
    QPushButton* b = make(label, "text", parent);
    b->setFont(appFont(14, 600));
    return b;
}

IconButton::IconButton(const QString& icon, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void IconButton::setIconName(const QString& icon)
{
    icon_ = icon;
    update();
}

void IconButton::setIconColor(const QColor& color)
{
    color_ = color;
    update();
}

void IconButton::setIconSize(qreal size)
{
    iconSize_ = size;
    // The size hint depends on the icon size, so the layout is told to ask for it again.
    updateGeometry();
    update();
}

void IconButton::setIconStyle(AppIcons::Style style)
{
    style_ = style;
    update();
}

QSize IconButton::sizeHint() const
{
    // Square, 16 px larger than the icon but never under 36: a 20 px icon gives 36, a 24 px icon
    // gives 40.
    const int side = qMax(36, int(iconSize_ + 16));
    return {side, side};
}

void IconButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color_.isValid() ? color_ : t.scheme.onSurfaceVariant;
    // A disabled button dims its icon to 38% opacity and gets no hover or press tint below.
    if (!isEnabled())
        c = AppColors::withOpacity(c, 0.38);
    const qreal side = qMin(width(), height());
    // The largest circle centred in the widget, so a non-square button still gets a round tint.
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (isEnabled() && (isDown() || hovered_)) {
        p.setPen(Qt::NoPen);
        // A press tints more strongly than a hover: 16% against 10% of the icon colour.
        p.setBrush(AppColors::withOpacity(c, isDown() ? 0.16 : 0.10));
        p.drawEllipse(circle);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(AppColors::brand), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2 px pen stays inside the widget.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // The icon keeps its set size, centred, whatever the widget's size.
    const QRectF iconRect(width() / 2.0 - iconSize_ / 2, height() / 2.0 - iconSize_ / 2, iconSize_, iconSize_);
    AppIcons::paint(&p, iconRect, icon_, c, style_);
}

} // namespace tl
