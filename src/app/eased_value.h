#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace tl {

// A number from 0 to 1 that eases to its target over a fixed time, repainting its widget on each
// frame: hover tints and selection backgrounds of the shell. It jumps instead while the widget
// is hidden.
class EasedValue : public QObject {
public:
    EasedValue(QWidget* widget, int durationMs, const QEasingCurve& curve, qreal initial = 0);

    qreal value() const { return value_; }
    void setTarget(qreal target);

    // The curve the design calls ease-in-out.
    static QEasingCurve easeInOut();

private:
    void jumpTo(qreal value);

    QWidget* widget_;
    QVariantAnimation* anim_;
    qreal value_;
    qreal target_;
};

} // namespace tl
