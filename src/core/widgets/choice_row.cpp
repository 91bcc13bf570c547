/*
 * Paints a button row by hand: a rounded tint when hovered or pressed, a brand ring when focused,
 * then the icon and the elided label in one of two looks. Return and Enter click the row; other
 * keys go to QAbstractButton.
 */
#include "src/core/widgets/choice_row.h"

#include <QKeyEvent>
#include <QPainter>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

namespace tl {

ChoiceRow::ChoiceRow(const QString& icon, const QString& label, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
    , look_(look)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChoiceRow::sizeHint() const
{
    // The 260 width is only a preference; the Expanding policy lets the row grow to its
    // container's width.
    return {260, look_ == Look::BrandCircle ? 56 : 52};
}

void ChoiceRow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ChoiceRow::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    const QColor brand = QColor::fromRgba(AppColors::brand);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Tint and focus ring sit inside the row, 8 px in from the sides and 2 px from top and bottom.
    const QRectF r = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (isDown() || underMouse()) {
        p.setPen(Qt::NoPen);
        // Hovering tints with onSurface at 4.5 %, pressing at 8 %.
        p.setBrush(AppColors::withOpacity(t.scheme.onSurface, isDown() ? 0.08 : 0.045));
        p.drawRoundedRect(r, 12, 12);
    }
    if (hasFocus()) {
        p.setPen(QPen(brand, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    }
    qreal x = r.left() + 14;
    if (look_ == Look::BrandCircle) {
        // The 36 px circle is centred vertically and holds the icon in its inner 18 px after the 9
        // px inset.
        const QRectF circle(x, height() / 2.0 - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(brand, 0.1));
        p.drawEllipse(circle);
        AppIcons::paint(&p, circle.adjusted(9, 9, -9, -9), icon_, brand);
        x = circle.right() + 14;
        p.setFont(appFont(14.5 * t.textScale, 600));
    } else {
        AppIcons::paint(&p, QRectF(x, height() / 2.0 - 12, 24, 24), icon_,
            destructive_ ? AppColors::dangerColor : t.components.listTileIcon);
        x += 24 + 18;
        p.setFont(t.text.bodyLarge.font());
    }
    p.setPen(destructive_ ? AppColors::dangerColor : t.scheme.onSurface);
    const QFontMetricsF fm(p.font());
    // The label gets what remains right of the icon, less 8 px: at a row width of 300 in the
    // ListTile look, r spans 8 to 292, x = 22 + 42 = 64 and the label has 220 px before the
    // ellipsis.
    p.drawText(QRectF(x, 0, r.right() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
        fm.elidedText(text(), Qt::ElideRight, r.right() - x - 8));
}

} // namespace tl
