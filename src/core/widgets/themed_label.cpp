/*
 * A QLabel whose font and colours come from the window's AppTheme text slot, with optional size,
 * weight and colour overrides. Every setter stores its value and calls apply, which rebuilds font
 * and palette from the current theme. Palette, parent and style changes also call apply, so a
 * moved or re-themed label picks up the new theme.
 */
#include "src/core/widgets/themed_label.h"

#include <QEvent>

namespace tl {

ThemedLabel::ThemedLabel(const QString& text, TextSlot slot, QWidget* parent)
    : QLabel(text, parent)
    , slot_(slot)
{
    // Titles and messages often carry what other people typed (names, server errors): shown as
    // written, markup never interpreted.
    setTextFormat(Qt::PlainText);
    apply();
}

void ThemedLabel::setSlot(TextSlot slot)
{
    slot_ = slot;
    apply();
}

void ThemedLabel::setColorFn(ColorFn fn)
{
    colorFn_ = std::move(fn);
    apply();
}

void ThemedLabel::setColor(const QColor& color)
{
    // The captured colour ignores the theme argument, so the text keeps this colour in every
    // theme.
    setColorFn([color](const AppTheme&) { return color; });
}

void ThemedLabel::setSizeOverride(qreal px)
{
    size_ = px;
    apply();
}

void ThemedLabel::setWeightOverride(int weight)
{
    weight_ = weight;
    apply();
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::StyleChange)
        apply();
}

void ThemedLabel::apply()
{
    // setPalette below sends a PaletteChange back into changeEvent; the flag stops that from
    // re-entering apply.
    if (applying_)
        return;
    applying_ = true;
    const AppTheme& t = AppTheme::of(this);
    TextStyle s = t.style(slot_);
    if (size_ > 0)
        s.size = size_ * t.textScale;
    if (weight_ > 0)
        s.weight = weight_;
    setFont(s.font());
    QPalette p = palette();
    // Both roles get the same colour, so the text matches whichever role is used to draw it.
    p.setColor(QPalette::WindowText, colorFn_ ? colorFn_(t) : s.color);
    p.setColor(QPalette::Text, colorFn_ ? colorFn_(t) : s.color);
    setPalette(p);
    applying_ = false;
}

} // namespace tl
