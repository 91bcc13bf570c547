#include "src/features/chat/views/filter_chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include "src/core/theme/app_theme.h"

namespace tl {

namespace {
const QColor kAccent = QColor::fromRgb(0x0E9F5D);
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
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF fm(appFont(kTextPx, 700));
    return {int(fm.horizontalAdvance(text()) + 2 * kPadding + 1), int(kHeight)};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        QColor fill = kAccent;
        fill.setAlphaF(theme.isDark() ? 0.28 : 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    p.setFont(appFont(kTextPx, isChecked() ? 700 : 600));
    p.setPen(isChecked() ? kAccent : theme.mutedText);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tl
