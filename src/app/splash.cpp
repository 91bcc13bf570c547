/*
 * Draws the splash page and the product mark that other callers share. The constructor starts two
 * clocks. A 520 ms eased animation drives t_ from 0 to 1 for the fade and growth, and a 16 ms
 * timer turns the spinner. Each clock only stores its value and repaints, and paintEvent reads
 * both.
 */
#include "src/app/splash.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/soft_shadow.h"

namespace tl {

void paintAppMark(QPainter& p, const QRectF& tile)
{
    // The corner radius and icon inset keep the proportions of the 84-px design: at 64 px the
    // radius is 64·24/84 ≈ 18.3 and the inset ≈ 15.2.
    const qreal radius = tile.width() * 24.0 / 84.0;
    const qreal inset = tile.width() * 20.0 / 84.0;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::brand));
    p.drawRoundedRect(tile, radius, radius);
    AppIcons::paint(
        &p, tile.adjusted(inset, inset, -inset, -inset), QStringLiteral("chats"), Qt::white, AppIcons::Style::Solid);
    p.restore();
}

Splash::Splash(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Splash"));
    intro_ = new QVariantAnimation(this);
    intro_->setDuration(520);
    intro_->setEasingCurve(QEasingCurve::OutCubic);
    intro_->setStartValue(0.0);
    intro_->setEndValue(1.0);
    connect(intro_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toReal();
        update();
    });
    intro_->start();
    spinner_ = new QTimer(this);
    spinner_->setInterval(16);
    connect(spinner_, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms comes to about one turn every 0.96 s; fmod keeps the angle in
        // [0, 360).
        spin_ = std::fmod(spin_ + 6, 360.0);
        update();
    });
    spinner_->start();
}

void Splash::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.pageBackground);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(t_);
    const QPointF centre = QRectF(rect()).center();
    // The scale grows from 0.94 to 1 along with the fade, about the centre because the painter is
    // translated first.
    const qreal scale = 0.94 + 0.06 * t_;
    p.translate(centre);
    p.scale(scale, scale);

    const TextStyle title = theme.text.titleLarge.withWeight(800);
    const QFont font = title.font();
    const qreal titleHeight = QFontMetricsF(font).height();
    const qreal tile = 84;
    // The stack's height is the tile, a gap, the title, a gap and the 22-px spinner row; starting
    // at minus half of it centres the stack vertically.
    const qreal total = tile + 22 + titleHeight + 22 + 22;
    qreal y = -total / 2;

    const QRectF tileRect(-tile / 2, y, tile, tile);
    paintSoftShadow(&p, tileRect, 24, 16, AppColors::withOpacity(AppColors::brand, 0.45));
    paintAppMark(p, tileRect);
    y += tile + 22;

    p.setFont(font);
    p.setPen(title.color.isValid() ? title.color : theme.strongText);
    p.drawText(QRectF(-200, y, 400, titleHeight), Qt::AlignCenter, QStringLiteral("TeamLume"));
    y += titleHeight + 22;

    const QRectF ring(-10, y + 1, 20, 20);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(AppColors::withOpacity(AppColors::brand, 0.18), 2.4));
    p.drawEllipse(ring);
    p.setPen(QPen(QColor::fromRgba(AppColors::brand), 2.4, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; the negative start moves the 110° arc clockwise
    // as spin_ grows.
    p.drawArc(ring, int(-spin_ * 16), 110 * 16);
}

} // namespace tl
