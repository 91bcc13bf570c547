/*
 * Draws a small turning arc, and fits one into a button in place of its label and icon.
 */
#include "src/features/tasks/widgets/btn_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace tl {

BtnSpinner::BtnSpinner(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , colour_(colour)
{
    setObjectName(QStringLiteral("btnSpinner"));
    setFixedSize(16, 16);
    // Clicks pass through to the button beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_ = new QTimer(this);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Turning 30 degrees every 40 ms makes one full turn in 12 ticks, or 480 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    timer_->start();
}

void BtnSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Three quarters of a ring, turning clockwise.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

BtnSpinner* showBtnSpinner(QPushButton* button, const QColor& colour)
{
    // The label and icon are cleared, not kept; restoring them is up to the caller.
    button->setText(QString());
    button->setIcon(QIcon());
    auto* spinner = new BtnSpinner(colour, button);
    // The layout keeps the spinner centred on the button at any size.
    auto* box = new QHBoxLayout(button);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(spinner, 0, Qt::AlignCenter);
    return spinner;
}

} // namespace tl
