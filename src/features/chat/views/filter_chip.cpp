/*
 * A checkable, pill-shaped button whose look depends on one number, selection_, from 0 (plain) to
 * 1 (selected). A toggle starts a 200 ms eased animation from the current value toward the new
 * end, so toggling mid-animation reverses smoothly. paintEvent blends the background alpha, text
 * colour and font weight from that value.
 */
#include "src/features/chat/views/filter_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"

namespace tl {

namespace {
// Sizes in pixels: 12-pixel text in a 30-pixel-high pill, with 14 pixels on each side of the text.
constexpr qreal kTextPx = 12;
constexpr qreal kHeight = 30, kPadding = 14;
} // namespace

FilterChip::FilterChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        selection_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Stopping first lets the new animation start from wherever the running one has reached.
        animation_->stop();
        // Hidden chips (a bar not shown yet) take their state at once.
        if (!isVisible()) {
            selection_ = on ? 1 : 0;
            return;
        }
        animation_->setStartValue(selection_);
        animation_->setEndValue(on ? 1.0 : 0.0);
        animation_->start();
    });
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF fm(appFont(kTextPx, 700));
    // The width is measured at weight 700, the weight used when selected, so the chip keeps its
    // size when the weight changes. For example, a 40.6-pixel label gives 40.6 + 28 + 1 = 69.6,
    // truncated to 69.
    return {int(fm.horizontalAdvance(text()) + 2 * kPadding + 1), int(kHeight)};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edges stay inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal t = selection_;
    if (t > 0) {
        QColor fill = AppColors::brandColor;
        // The tint's alpha scales with selection. In a light theme it is 0.12 × t, so halfway
        // through the animation it is 0.06.
        fill.setAlphaF((theme.isDark() ? 0.28 : 0.12) * t);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const QColor from = theme.mutedText;
    // Each channel is blended linearly from the muted text colour at t = 0 to the brand colour at
    // t = 1.
    const QColor pen = QColor::fromRgbF(from.redF() + (AppColors::brandColor.redF() - from.redF()) * t,
        from.greenF() + (AppColors::brandColor.greenF() - from.greenF()) * t,
        from.blueF() + (AppColors::brandColor.blueF() - from.blueF()) * t,
        from.alphaF() + (AppColors::brandColor.alphaF() - from.alphaF()) * t);
    // The font weight jumps from 600 to 700 at the animation's midpoint.
    p.setFont(appFont(kTextPx, t >= 0.5 ? 700 : 600));
    p.setPen(pen);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tl
