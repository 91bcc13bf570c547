/*
 * Animates a panel's fixed height frame by frame, then settle() lifts the pin and shows or hides
 * the panel to match the state asked for last. setOpen reads the current height before it stops
 * any running animation, so a reversal halfway through starts from where the panel is.
 */
#include "src/features/tasks/widgets/height_reveal.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

namespace tl {

HeightReveal::HeightReveal(QWidget* panel, int maxHeight)
    : QObject(panel)
    , panel_(panel)
    , maxHeight_(maxHeight)
    , anim_(new QVariantAnimation(this))
{
    anim_->setObjectName(QStringLiteral("heightReveal"));
    anim_->setDuration(kDurationMs);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step pins both the minimum and the maximum height to the eased value.
    connect(anim_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { panel_->setFixedHeight(v.toInt()); });
    connect(anim_, &QVariantAnimation::finished, this, &HeightReveal::settle);
    panel_->setMaximumHeight(maxHeight_);
    panel_->hide();
}

bool HeightReveal::isAnimating() const
{
    return anim_->state() == QAbstractAnimation::Running;
}

void HeightReveal::setOpen(bool open)
{
    if (open == open_)
        return;
    open_ = open;
    // A hidden panel counts as height 0, so a first opening grows from nothing.
    const int from = panel_->isVisibleTo(panel_->parentWidget()) ? panel_->height() : 0;
    anim_->stop();
    // While the window is hidden there is nothing to watch, so the panel jumps straight to its end
    // state.
    if (!panel_->window()->isVisible()) {
        settle();
        return;
    }
    int to = 0;
    if (open) {
        // The height the panel takes once released, content included (the list may be short).
        panel_->setMinimumHeight(0);
        panel_->setMaximumHeight(maxHeight_);
        // Measured with the limits released; e.g. a sizeHint of 180 under a maximum of 300 ends at
        // 180.
        to = std::min(maxHeight_, panel_->sizeHint().height());
        panel_->setFixedHeight(from);
        panel_->show();
    }
    anim_->setStartValue(from);
    anim_->setEndValue(to);
    anim_->start();
}

void HeightReveal::settle()
{
    // Released to its natural height, so a changing search result resizes it.
    panel_->setMinimumHeight(0);
    panel_->setMaximumHeight(maxHeight_);
    panel_->setVisible(open_);
}

} // namespace tl
