/*
 * Builds the selection strip from a check icon, the count label, a Copy button and a clear button,
 * and both buttons act on the shared MessageSelection. The bar starts at zero height. Each change
 * of the selection calls refresh, which updates the label and animates the fixed height between 0
 * and kHeight. Clicks go through the QPointer, so they do nothing once the selection is destroyed.
 */
#include "src/features/chat/views/selection_bar.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/features/chat/views/message_action_rules.h"
#include "src/features/chat/views/message_selection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace tl {

SelectionBar::SelectionBar(MessageSelection* selection, QWidget* parent)
    : QWidget(parent)
    , selection_(selection)
{
    setObjectName(QStringLiteral("selectionBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    auto* check = new QLabel(this);
    check->setPixmap(AppIcons::pixmap(QStringLiteral("check-circle"), 20, QColor::fromRgba(kBrandGreen),
        devicePixelRatioF(), AppIcons::Style::Solid));
    row->addWidget(check);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("selectionCount"));
    count_->setTextFormat(Qt::PlainText);
    row->addWidget(count_);
    row->addStretch(1);
    copy_ = textButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("selectionCopy"));
    copy_->setIcon(AppIcons::icon(QStringLiteral("copy"), QColor::fromRgba(kBrandGreen)));
    row->addWidget(copy_);
    clear_ = new IconButton(QStringLiteral("x"), QStringLiteral("Bỏ chọn (Esc)"), this);
    clear_->setObjectName(QStringLiteral("selectionClear"));
    clear_->setToolTip(QStringLiteral("Bỏ chọn (Esc)"));
    row->addWidget(clear_);

    anim_ = new QVariantAnimation(this);
    anim_->setDuration(200);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step sets a fixed height, so the layout gives the bar exactly the animated
    // value.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedHeight(v.toInt()); });

    connect(copy_, &QPushButton::clicked, this, [this] {
        if (selection_)
            selection_->copySelected();
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (selection_)
            selection_->clear();
    });
    connect(selection, &MessageSelection::changed, this, &SelectionBar::refresh);
    // The bar starts collapsed, and its height follows the selection only from the next change
    // signal.
    setFixedHeight(0);
}

void SelectionBar::refresh()
{
    const int n = selection_ ? selection_->count() : 0;
    // At zero the text is left as it was, so the label keeps the last count while the bar shrinks
    // away.
    if (n > 0)
        count_->setText(QStringLiteral("Đã chọn ") + QString::number(n) + QStringLiteral(" tin"));
    const int target = n > 0 ? kHeight : 0;
    // A change that keeps the same target, such as going from 3 to 5 selected, leaves a running
    // animation alone.
    if (target == target_)
        return;
    target_ = target;
    anim_->stop();
    // Starting from the current height lets a reversal continue smoothly: if the bar is shrinking
    // at 20 px and a new selection arrives, it grows from 20 to 44.
    anim_->setStartValue(height());
    anim_->setEndValue(target);
    anim_->start();
}

void SelectionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor tint = QColor::fromRgba(kBrandGreen);
    // The tint's alpha is 0.18 on a dark theme and 0.08 on a light one.
    tint.setAlphaF(AppTheme::of(this).isDark() ? 0.18 : 0.08);
    p.fillRect(rect(), tint);
}

} // namespace tl
