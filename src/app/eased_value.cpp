/*
 * Moves EasedValue towards its target with a QVariantAnimation owned by the object. Each animation
 * frame stores the value and repaints the widget, which is the object's parent. A hidden widget
 * skips the animation through jumpTo.
 */
#include "src/app/eased_value.h"

#include <QVariantAnimation>
#include <QWidget>

namespace tl {

EasedValue::EasedValue(QWidget* widget, int durationMs, const QEasingCurve& curve, qreal initial)
    : QObject(widget)
    , widget_(widget)
    , anim_(new QVariantAnimation(this))
    , value_(initial)
    , target_(initial)
{
    anim_->setDuration(durationMs);
    anim_->setEasingCurve(curve);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toReal();
        widget_->update();
    });
}

void EasedValue::setTarget(qreal target)
{
    // Adding 1 to both sides lets qFuzzyCompare work near zero, where a bare comparison of 0 with
    // 0 would fail.
    if (qFuzzyCompare(target + 1, target_ + 1))
        return;
    target_ = target;
    if (!widget_->isVisible()) {
        jumpTo(target);
        return;
    }
    // Restarts from the current value, so reversing midway, such as leaving before a hover
    // finishes, eases back from where the value stands.
    anim_->stop();
    anim_->setStartValue(value_);
    anim_->setEndValue(target);
    anim_->start();
}

void EasedValue::jumpTo(qreal value)
{
    anim_->stop();
    value_ = target_ = value;
    widget_->update();
}

QEasingCurve EasedValue::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace tl
