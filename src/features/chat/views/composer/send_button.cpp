/*
 * Two small painted widgets of the composer. SendButton draws a filled circle holding a spinning
 * arc, a check icon or a paper-plane icon. Its sending and saving flags are set from outside, and
 * each setter repaints only when the value changes. A 33 ms timer turns the arc only while
 * sending. RecordingDot restarts its pulse each time it is shown and repaints every 40 ms until
 * hidden, taking its opacity from elapsed time rather than from a stored counter.
 */
#include "src/features/chat/views/composer/send_button.h"

#include "src/core/theme/app_icons.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace tl {

SendButton::SendButton(QWidget* parent)
    : QAbstractButton(parent)
    , spin_(new QTimer(this))
{
    setObjectName(QStringLiteral("composerSend"));
    setToolTip(QStringLiteral("Gửi"));
    setAccessibleName(QStringLiteral("Gửi"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    // About 30 ticks a second, and each tick turns the arc by 12 degrees, so a full turn takes 30
    // ticks, roughly one second.
    spin_->setInterval(33);
    connect(spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 12) % 360;
        update();
    });
}

void SendButton::setSending(bool sending)
{
    // Setting the same value again leaves the timer alone, so the spinner does not restart.
    if (sending_ == sending)
        return;
    sending_ = sending;
    sending ? spin_->start() : spin_->stop();
    update();
}

void SendButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF0E9F5D));
    // Shrunk by one pixel so the antialiased edge of the 40 × 40 circle stays inside the widget.
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    if (sending_) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated angle
        // turns the 270-degree arc clockwise. The 16 × 16 box at 12,12 is centred in the 40 × 40
        // button.
        p.drawArc(QRectF(12, 12, 16, 16), -angle_ * 16, 270 * 16);
        // While sending, only the spinner is drawn, and the saving flag has no effect.
        return;
    }
    // The solid set's check is boxed: the outline one reads as a plain mark on the green.
    const QIcon icon = saving_ ? AppIcons::icon(QStringLiteral("check"), Qt::white)
                               : AppIcons::icon(QStringLiteral("paper-plane-right"), Qt::white, AppIcons::Style::Solid);
    icon.paint(&p, QRect(10, 10, 20, 20));
}

void SendButton::setSaving(bool saving)
{
    if (saving_ == saving)
        return;
    saving_ = saving;
    update();
}

RecordingDot::RecordingDot(QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void RecordingDot::showEvent(QShowEvent*)
{
    // The pulse starts at full brightness each time the dot is shown.
    started_ = QDateTime::currentMSecsSinceEpoch();
    timer_->start();
}

void RecordingDot::hideEvent(QHideEvent*)
{
    timer_->stop();
}

void RecordingDot::paintEvent(QPaintEvent*)
{
    // t runs from 0 to 2 over a 1400 ms period. The next line's triangle wave gives opacity 1.0 at
    // t = 0, 0.2 at t = 1 (700 ms), and 1.0 again at the end. At 350 ms, t = 0.5 and the opacity
    // is 0.6.
    const double t = double((QDateTime::currentMSecsSinceEpoch() - started_) % 1400) / 700.0;
    const double opacity = 1.0 - 0.8 * (t <= 1 ? t : 2 - t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xFFDC2626);
    QColor glow = red;
    glow.setAlphaF(0.35 * opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, 24, 24));
    QColor dot = red;
    // The inner dot never drops below 0.2 alpha, while the glow can fall to 0.07 (0.35 × 0.2).
    dot.setAlphaF(std::max(0.2, opacity));
    p.setBrush(dot);
    p.drawEllipse(QRectF(4, 4, 16, 16));
}

} // namespace tl
