/*
 * A push button that paints its own rounded green body, a check icon or a turning arc, and the
 * label. setState is the only way in from outside: it replaces the save action, records whether a
 * save is running, and starts or stops the endless spin animation whose value drives the arc's
 * angle.
 */
#include "src/features/tasks/widgets/task_save_button.h"

#include <QPainter>
#include <QVariantAnimation>

#include "src/core/theme/app_icons.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

TaskSaveButton::TaskSaveButton(QWidget* parent)
    : QPushButton(QStringLiteral("Lưu nhiệm vụ"), parent)
{
    setObjectName(QStringLiteral("TaskSaveButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    // The text is drawn from x = 34 to 12 px before the right edge, so 56 px over the text's
    // advance covers those 46 px with 10 px to spare.
    setMinimumWidth(fontMetrics().horizontalAdvance(text()) + 56);
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // A loop count of -1 repeats the 0 to 360 sweep until setState stops it.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toReal();
        update();
    });
    connect(this, &QPushButton::clicked, this, [this] {
        // A click while saving is ignored even when an action is set, so a second tap cannot start
        // a second save.
        if (onSave_ && !saving_)
            onSave_();
    });
}

void TaskSaveButton::setState(bool saving, std::function<void()> onSave)
{
    saving_ = saving;
    onSave_ = std::move(onSave);
    if (saving_)
        spin_->start();
    else
        spin_->stop();
    update();
}

void TaskSaveButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // darker(112) only while the button is held, as pressed feedback; darker(100) leaves the
    // colour unchanged.
    p.setBrush(QColor::fromRgba(kTaskGreen).darker(isDown() ? 112 : 100));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const QRectF mark(12, (height() - 16) / 2.0, 16, 16);
    if (saving_) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree and positive means counter-clockwise, so the
        // negated start makes the 270° arc turn clockwise as angle_ grows.
        p.drawArc(mark.adjusted(1, 1, -1, -1), int(-angle_ * 16), 270 * 16);
    } else {
        AppIcons::paint(&p, mark, QStringLiteral("check"), Qt::white);
    }
    p.setPen(Qt::white);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.drawText(QRectF(rect()).adjusted(34, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tl
