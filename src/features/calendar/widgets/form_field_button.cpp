/*
 * Paints a rounded, input-like button: the fill, the border, a leading icon and one line of elided
 * text. All of it is drawn in paintEvent from the theme and the muted and error flags that
 * setValue stores. The size hints use the same padding and icon constants as the painting, so the
 * text column lines up.
 */
#include "src/features/calendar/widgets/form_field_button.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tl {

namespace {
// kPad is the inner padding on each side and kIcon the side of the square icon; both the size
// hints and paintEvent use them.
constexpr int kPad = 14;
constexpr int kIcon = 20;
} // namespace

FormFieldButton::FormFieldButton(const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // WA_Hover makes hover enter and leave repaint, so the underMouse() check in paintEvent
    // changes the fill.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FormFieldButton::setValue(const QString& text, bool muted, bool error)
{
    muted_ = muted;
    error_ = error;
    setText(text);
    update();
}

QSize FormFieldButton::sizeHint() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    // The width is 14*2 + 20 + 10 plus the text advance; 100 px of text gives 158 by 48. The text
    // is measured at DemiBold, the heavier weight painted, so the hint never falls short.
    return {kPad * 2 + kIcon + 10 + QFontMetrics(f).horizontalAdvance(text()), kPad * 2 + kIcon};
}

QSize FormFieldButton::minimumSizeHint() const
{
    // 28 + 20 + 40 = 88 wide leaves about 40 px for the elided text after the icon gap.
    return {kPad * 2 + kIcon + 40, kPad * 2 + kIcon};
}

void FormFieldButton::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red = QColor::fromRgba(AppColors::danger);
    const qreal border = error_ ? 1.6 : 1.0;
    // The border stroke is centred on the path, so the box is inset by half the pen width to keep
    // the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    QColor fill = t.components.inputFill;
    if (isDown() || underMouse())
        fill = fill.darker(t.isDark() ? 80 : 104);
    p.fillPath(outline, fill);
    p.setPen(QPen(error_ ? red : (hasFocus() ? t.components.inputFocusBorder : t.components.inputBorder), border));
    p.drawPath(outline);
    const QColor iconColour = error_ ? red : QColor::fromRgba(AppColors::brand);
    AppIcons::paint(&p, QRectF(kPad, (height() - kIcon) / 2.0, kIcon, kIcon), icon_, iconColour);
    QFont f = font();
    f.setWeight(muted_ ? QFont::Medium : QFont::DemiBold);
    p.setFont(f);
    p.setPen(error_ ? red : (muted_ ? t.pick(0xFF6B7280, 0xFFC3CDD4) : t.strongText));
    const int x = kPad + kIcon + 10;
    const QRect textRect(x, 0, width() - x - kPad, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

void FormFieldButton::changeEvent(QEvent* event)
{
    // Colours and text metrics are read during painting, so palette and font changes only need a
    // repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

} // namespace tl
