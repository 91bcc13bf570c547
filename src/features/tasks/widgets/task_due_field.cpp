/*
 * Shows the due date and time in a tappable box, with an optional clear button and four quick-date
 * chips below, all redrawn by sync() from the single due_ value. Every user path that changes due_
 * (the clear button, a chip, or the picker opened by a mouse release on the box) calls sync() and
 * then emits changed(). setDue() only syncs, so loading a value emits nothing. Chip labels and
 * chip clicks both come from quickDueChips(today_(), due_), computed again each time.
 */
#include "src/features/tasks/widgets/task_due_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/tasks/task_form_rules.h"
#include "src/features/tasks/task_tile_rules.h"

namespace tl {

// Numbers are not zero-padded: day 5 of month 3 gives "5 Tháng 3, " followed by the year.
QString vietnameseDueDate(const QDate& date)
{
    return QStringLiteral("%1 Tháng %2, %3").arg(date.day()).arg(date.month()).arg(date.year());
}

// An empty today callback falls back to QDate::currentDate(), so today_ is always callable.
TaskDueField::TaskDueField(bool clearable, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent)
    , clearable_(clearable)
    , today_(today ? std::move(today) : [] { return QDate::currentDate(); })
{
    setObjectName(QStringLiteral("TaskDueField"));
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("dueBox"));
    box_->setCursor(Qt::PointingHandCursor);
    box_->setAttribute(Qt::WA_StyledBackground);
    // Clicks on the box go through eventFilter, which opens the picker when the mouse is released.
    box_->installEventFilter(this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(12, 8, 8, 8);
    auto* mark = new QLabel(box_);
    mark->setPixmap(AppIcons::icon(QStringLiteral("calendar-blank"), QColor::fromRgba(kTaskGreen)).pixmap(22, 22));
    row->addWidget(mark);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    date_ = new QLabel(box_);
    date_->setObjectName(QStringLiteral("dueDate"));
    QFont df = t.text.bodyMedium.font();
    df.setWeight(QFont::DemiBold);
    date_->setFont(df);
    time_ = new QLabel(box_);
    time_->setObjectName(QStringLiteral("dueTime"));
    lines->addWidget(date_);
    lines->addWidget(time_);
    row->addLayout(lines, 1);
    // Only clearable fields get the button. Otherwise clear_ stays null, and sync() checks that
    // before setting its visibility.
    if (clearable_) {
        auto* clear = new IconButton(QStringLiteral("x"), QStringLiteral("Xoá hạn chót"), box_);
        clear->setObjectName(QStringLiteral("dueClear"));
        clear->setIconSize(14);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            due_.reset();
            sync();
            emit changed();
        });
        row->addWidget(clear);
        clear_ = clear;
    }
    column->addWidget(box_);
    chipRow_ = new QHBoxLayout;
    chipRow_->setSpacing(6);
    // Exactly four chips are made here, and sync() and the click handler index quickDueChips'
    // result by chip position, so that list must have at least four entries.
    for (int i = 0; i < 4; ++i) {
        auto* chip = new QPushButton(this);
        chip->setObjectName(QStringLiteral("dueChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFlat(true);
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // The list is rebuilt at click time from the current day and due_, and the entry at
            // this chip's position supplies the new due time.
            const QList<QuickDueChip> c = quickDueChips(today_(), due_);
            due_ = c[i].at;
            sync();
            emit changed();
        });
        chipRow_->addWidget(chip);
        chips_.append(chip);
    }
    chipRow_->addStretch(1);
    column->addLayout(chipRow_);
    sync();
}

void TaskDueField::setDue(const std::optional<QDateTime>& due)
{
    // Stored in local time, as pick() does, so the HH:mm text shows the user's zone.
    due_ = due ? std::optional<QDateTime>(due->toLocalTime()) : std::nullopt;
    sync();
}

QString TaskDueField::dateText() const
{
    return date_->text();
}

QString TaskDueField::timeText() const
{
    return time_->text();
}

void TaskDueField::sync()
{
    // With no due time, the labels fall back to "Không có" and "Bấm để chọn ngày".
    date_->setText(due_ ? vietnameseDueDate(due_->date()) : QStringLiteral("Không có"));
    time_->setText(due_ ? due_->toString(QStringLiteral("HH:mm")) : QStringLiteral("Bấm để chọn ngày"));
    if (clear_)
        clear_->setVisible(due_.has_value());
    const AppTheme& t = AppTheme::of(this);
    // The sheets are rebuilt from the current theme on every call, which is why changeEvent calls
    // sync() again.
    box_->setStyleSheet(QStringLiteral("#dueBox { border: 1px solid %1; border-radius: 10px; background: %2; }")
                            .arg(t.scheme.outlineVariant.name(), t.scheme.surfaceContainerLow.name()));
    const QString green = QColor::fromRgba(kTaskGreen).name();
    const QList<QuickDueChip> c = quickDueChips(today_(), due_);
    for (int i = 0; i < chips_.size(); ++i) {
        auto* chip = static_cast<QPushButton*>(chips_[i]);
        chip->setText(c[i].label);
        chip->setProperty("selected", c[i].selected);
        chip->setStyleSheet(c[i].selected
                ? QStringLiteral("QPushButton { color: %1; border: 1px solid %1; background: rgba(14, 159, 93, 0.12); "
                                 "border-radius: 14px; padding: 4px 10px; }")
                      .arg(green)
                : QStringLiteral(
                    "QPushButton { color: %1; border: 1px solid %2; border-radius: 14px; padding: 4px 10px; }")
                      .arg(t.strongText.name(), t.scheme.outlineVariant.name()));
    }
}

void TaskDueField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours baked into style sheets follow the window's theme. A new theme re-polishes the
    // window under its sheet; a field with sheets of its own may then see only the style change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        sync();
}

bool TaskDueField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ && event->type() == QEvent::MouseButtonRelease) {
        pick();
        // Returning true consumes the release, so the box gets no further handling of it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TaskDueField::pick()
{
    // The QPointer notices if the field is destroyed while the picker is awaited; in that case
    // nothing is touched.
    QPointer<TaskDueField> self(this);
    const DatePickResult r = co_await showDueDatePicker(this, due_);
    if (!self)
        co_return;
    // Any result that is neither clear nor a date leaves due_ alone and emits nothing.
    if (r.isClear())
        due_.reset();
    else if (r.isDate())
        due_ = r.date->toLocalTime();
    else
        co_return;
    sync();
    emit changed();
}

} // namespace tl
