/*
 * Builds the calendar screen in a wide or narrow arrangement, with the controls that drive the
 * shared view state. The title button, the mode switch, the previous and next buttons and the
 * flings write to the month, selected-day and view-mode providers; the period view, title and
 * switch watch those providers to redraw. CalendarPage holds one arrangement at a time and
 * rebuilds it when the layout watcher reports a change of width class, deleting the previous
 * content and the floating create button.
 */
#include "src/features/calendar/views/calendar_page.h"

#include "platform/state/widget_watch.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/divider.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/core/widgets/pickers/date_pickers.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/views/calendar_month_view.h"
#include "src/features/calendar/views/calendar_sidebar.h"
#include "src/features/calendar/views/calendar_time_grid.h"
#include "src/features/calendar/views/calendar_view_rules.h"
#include "src/features/calendar/views/day_event_list.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl {

// One step of the current mode. Month moves the visible month and keeps the selected day; Week and
// Day move the selected day by 7n or n days, and select moves the month along when the day leaves
// it.
void shiftCalendarPeriod(state::ProviderContainer& container, int n)
{
    switch (container.read(calendarViewModeProvider)) {
    case CalendarViewMode::Month:
        container.notifier(calendarMonthProvider)->shift(n);
        break;
    case CalendarViewMode::Week:
        container.notifier(calendarSelectedDayProvider)->shiftDays(7 * n);
        break;
    case CalendarViewMode::Day:
        container.notifier(calendarSelectedDayProvider)->shiftDays(n);
        break;
    }
}

// Choosing the current month lands on today, any other month on its 1st. If today is the 15th,
// choosing this month gives the 15th and choosing the next month gives its 1st.
QDate jumpTarget(QDate chosenMonth, QDate today)
{
    if (chosenMonth.year() == today.year() && chosenMonth.month() == today.month())
        return today;
    return QDate(chosenMonth.year(), chosenMonth.month(), 1);
}

QCoro::Task<> jumpToDate(QWidget* context, state::ProviderContainer* container)
{
    // The spinner waits for the user, so both pointers are checked afterwards, since either may be
    // gone by then.
    QPointer<QWidget> self(context);
    QPointer<state::ProviderContainer> c(container);
    const QDate start = container->read(calendarMonthProvider);
    const std::optional<QDate> chosen = co_await showAppMonthSpinner(context, start);
    if (!self || !c || !chosen)
        co_return;
    // select also switches the visible month to the chosen one.
    c->notifier(calendarSelectedDayProvider)->select(jumpTarget(*chosen, QDate::currentDate()));
}

QString calendarUnitWord(CalendarViewMode mode)
{
    switch (mode) {
    case CalendarViewMode::Day:
        return QStringLiteral("Ngày");
    case CalendarViewMode::Week:
        return QStringLiteral("Tuần");
    case CalendarViewMode::Month:
        // Month breaks to the shared return, so a value is returned on every path, including a
        // value outside the enum.
        break;
    }
    return QStringLiteral("Tháng");
}

// Parented to the target, so the filter lives and dies with it.
HorizontalFling::HorizontalFling(QWidget* target, std::function<void(int)> onShift)
    : QObject(target)
    , onShift_(std::move(onShift))
{
    target->installEventFilter(this);
}

bool HorizontalFling::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        pressAt_ = e->globalPosition();
        pressTime_ = QDateTime::currentMSecsSinceEpoch();
        pressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
        // Only a release after a press seen by this filter is measured; clearing the flag first
        // means one press gives at most one shift.
        pressed_ = false;
        const auto* e = static_cast<QMouseEvent*>(event);
        const qreal dx = e->globalPosition().x() - pressAt_.x();
        const qreal dy = e->globalPosition().y() - pressAt_.y();
        // At least 1 ms, so the speed below never divides by zero. The speed is in pixels per
        // second: 120 px in 100 ms gives 1200.
        const qint64 ms = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - pressTime_);
        // Mostly horizontal and long enough not to be a tap.
        if (std::abs(dx) > 24 && std::abs(dx) > 2 * std::abs(dy))
            if (const int n = flingShift(dx * 1000.0 / ms)) {
                // A zero shift leaves the release to the target; a nonzero one is consumed, so the
                // target does not receive this release.
                onShift_(n);
                return true;
            }
    }
    return false;
}

CalendarTitleButton::CalendarTitleButton(state::ProviderContainer& container, bool compact, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("calendarTitle"));
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    // Right-to-left direction puts the caret icon after the text, while the style sheet keeps the
    // text aligned left.
    button_->setLayoutDirection(Qt::RightToLeft);
    QFont f = button_->font();
    f.setPixelSize(compact ? 15 : 17);
    f.setBold(true);
    button_->setFont(f);
    const int chevron = compact ? 18 : 20;
    button_->setIcon(AppIcons::icon(QStringLiteral("caret-down"), AppTheme::of(this).mutedText));
    button_->setIconSize(QSize(chevron, chevron));
    button_->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 4px 6px; }"));
    row->addWidget(button_);
    // jumpToDate runs on until the spinner closes; the click handler does not wait for it.
    connect(button_, &QPushButton::clicked, this, [this] { jumpToDate(this, &container_); });
    auto again = [this](const auto&) { refresh(); };
    state::watch(this, container_, calendarViewModeProvider, again);
    state::watch(this, container_, calendarMonthProvider, again);
    state::watch(this, container_, calendarSelectedDayProvider, again);
}

QString CalendarTitleButton::text() const
{
    return button_->text();
}

void CalendarTitleButton::refresh()
{
    const QDate day = container_.read(calendarSelectedDayProvider);
    switch (container_.read(calendarViewModeProvider)) {
    // Month mode titles the visible month, which can differ from the selected day's month after
    // shifting by months.
    case CalendarViewMode::Month: {
        const QDate m = container_.read(calendarMonthProvider);
        button_->setText(QStringLiteral("Tháng %1, %2").arg(m.month()).arg(m.year()));
        break;
    }
    case CalendarViewMode::Week:
        button_->setText(weekHeadline(weekDaysOf(day)));
        break;
    case CalendarViewMode::Day:
        button_->setText(dayHeadline(day));
        break;
    }
}

CalendarViewModeSwitch::CalendarViewModeSwitch(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CalendarViewModeSwitch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CalendarViewModeSwitch { border: 1px solid palette(mid); border-radius: 16px; }"));
    // The buttons are created in the enum's order (Day, Week, Month), so int(mode) indexes
    // segments_ here and in segment().
    const CalendarViewMode modes[] = {CalendarViewMode::Day, CalendarViewMode::Week, CalendarViewMode::Month};
    for (const CalendarViewMode mode : modes) {
        auto* b = new QPushButton(calendarUnitWord(mode), this);
        b->setCursor(Qt::PointingHandCursor);
        b->setCheckable(true);
        b->setAutoExclusive(false);
        row->addWidget(b);
        segments_.append(b);
        connect(b, &QPushButton::clicked, this, [&container, mode, b] {
            // A checkable button unchecks itself when clicked again; checking it again keeps the
            // active segment lit when its mode is chosen twice.
            b->setChecked(true);
            container.notifier(calendarViewModeProvider)->set(mode);
        });
    }
    // The provider's value decides which segment is checked and styled, whatever was clicked.
    state::watch(this, container, calendarViewModeProvider, [this](CalendarViewMode mode) {
        for (int i = 0; i < segments_.size(); ++i) {
            const bool on = i == int(mode);
            segments_[i]->setChecked(on);
            segments_[i]->setStyleSheet(on ? QStringLiteral("QPushButton { background: #0E9F5D; color: white; border: "
                                                            "none; border-radius: 13px; padding: 4px 14px; "
                                                            "font-weight: bold; }")
                                           : QStringLiteral("QPushButton { background: transparent; color: "
                                                            "palette(placeholder-text); border: none; border-radius: "
                                                            "13px; padding: 4px 14px; }"));
        }
    });
}

QPushButton* CalendarViewModeSwitch::segment(CalendarViewMode mode) const
{
    return segments_[int(mode)];
}

CalendarPeriodView::CalendarPeriodView(state::ProviderContainer& container, bool wide, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    monthPage_ = new QWidget(stack_);
    auto* monthColumn = new QVBoxLayout(monthPage_);
    monthColumn->setContentsMargins(0, 0, 0, 0);
    monthColumn->setSpacing(0);
    // The wide grid gets a divider above the weekday row; the narrow one gets the divider, day
    // headline and day list below it instead.
    if (wide)
        monthColumn->addWidget(new Divider(monthPage_));
    monthColumn->addWidget(new AppMonthWeekdayRow(wide, monthPage_));
    month_ = new CalendarMonthView(container_, wide, monthPage_);
    monthColumn->addWidget(month_, wide ? 1 : 0);
    if (!wide) {
        // On the narrow grid a fling always moves months, whatever the view mode; the time grid's
        // fling below steps by the current mode.
        new HorizontalFling(month_->grid(), [this](int n) { container_.notifier(calendarMonthProvider)->shift(n); });
        monthColumn->addWidget(new Divider(monthPage_));
        monthColumn->addWidget(new DayEventHeadline(container_, monthPage_));
        dayList_ = new DayEventList(container_, monthPage_);
        monthColumn->addWidget(dayList_, 1);
    }
    stack_->addWidget(monthPage_);

    timeGrid_ = new CalendarTimeGrid(container_, stack_);
    if (!wide)
        new HorizontalFling(timeGrid_->body(), [this](int n) { shiftCalendarPeriod(container_, n); });
    stack_->addWidget(timeGrid_);

    auto again = [this](const auto&) { refresh(); };
    state::watch(this, container_, calendarViewModeProvider, again);
    state::watch(this, container_, calendarSelectedDayProvider, again);
}

// True while the month page is current, which refresh makes so in Month mode.
bool CalendarPeriodView::showsMonth() const
{
    return stack_->currentWidget() == monthPage_;
}

void CalendarPeriodView::refresh()
{
    const CalendarViewMode mode = container_.read(calendarViewModeProvider);
    // Month mode only switches the page; the month view keeps its own watches.
    if (mode == CalendarViewMode::Month) {
        stack_->setCurrentWidget(monthPage_);
        return;
    }
    const QDate day = container_.read(calendarSelectedDayProvider);
    // Week shows the days weekDaysOf returns for the selected day; Day shows only that day.
    timeGrid_->setDays(mode == CalendarViewMode::Week ? weekDaysOf(day) : QList<QDate> {day});
    stack_->setCurrentWidget(timeGrid_);
}

CalendarPage::CalendarPage(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("CalendarPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The first build uses the widget's initial width class; the layout watcher only exists after
    // the first show.
    wide_ = isWideLayout(this);
    build();
}

void CalendarPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Created once, on the first show; setWide right after corrects the arrangement if the width
    // class changed meanwhile.
    if (!watcher_) {
        watcher_ = new LayoutModeWatcher(this);
        connect(watcher_, &LayoutModeWatcher::wideChanged, this, &CalendarPage::setWide);
        setWide(watcher_->isWide());
    }
}

void CalendarPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The floating button is not in a layout, so every resize must move it.
    placeFab();
}

void CalendarPage::setWide(bool wide)
{
    // With the same width class and a build already done there is nothing to do, so the watcher's
    // first report after showing does not rebuild an identical page.
    if (wide == wide_ && built_)
        return;
    wide_ = wide;
    build();
}

void CalendarPage::build()
{
    if (content_)
        delete content_.data();
    // The create button is a child of the page, not of the content, so it is deleted on its own.
    if (fab_)
        delete fab_;
    fab_ = nullptr;
    // sidebar_ and create_ exist only in the wide arrangement; clearing them and today_ leaves no
    // pointer into the deleted content.
    sidebar_ = nullptr;
    today_ = nullptr;
    create_ = nullptr;
    content_ = wide_ ? buildDesktop() : buildMobile();
    layout()->addWidget(content_);
    built_ = true;
    // The new floating button, if any, is placed at once instead of waiting for a resize.
    placeFab();
}

QWidget* CalendarPage::buildDesktop()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("CalendarDesktopView"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new CalendarSidebar(container_, root);
    // The sidebar keeps a fixed 300 px, and the main area takes the rest with stretch 1.
    sidebar_->setFixedWidth(300);
    row->addWidget(sidebar_);
    auto* line = new QFrame(root);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    // A 1 px separator painted in the theme's line colour.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::of(this).line.name(QColor::HexArgb)));
    row->addWidget(line);

    auto* main = new QWidget(root);
    main->setObjectName(QStringLiteral("CalendarMain"));
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 10, 16, 10);
    toolbar->setSpacing(6);
    today_ = outlinedButton(QStringLiteral("Hôm nay"), main);
    // Today selects the current date, which also brings its month back into view.
    connect(today_, &QPushButton::clicked, this, [this] { container_.notifier(calendarSelectedDayProvider)->today(); });
    toolbar->addWidget(today_);
    toolbar->addSpacing(8);
    prev_ = new MiniNavBtn(
        QStringLiteral("caret-left"), [this] { shiftCalendarPeriod(container_, -1); }, main);
    next_ = new MiniNavBtn(
        QStringLiteral("caret-right"), [this] { shiftCalendarPeriod(container_, 1); }, main);
    toolbar->addWidget(prev_);
    toolbar->addWidget(next_);
    title_ = new CalendarTitleButton(container_, false, main);
    toolbar->addWidget(title_, 1);
    switch_ = new CalendarViewModeSwitch(container_, main);
    toolbar->addWidget(switch_);
    create_ = filledButton(QStringLiteral("Tạo sự kiện"), main);
    create_->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
    // The toolbar button here and the narrow layout's floating button both push /calendar/new.
    connect(create_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/calendar/new")); });
    toolbar->addWidget(create_);
    column->addLayout(toolbar);
    period_ = new CalendarPeriodView(container_, true, main);
    column->addWidget(period_, 1);
    row->addWidget(main, 1);
    return root;
}

QWidget* CalendarPage::buildMobile()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("CalendarMobileView"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 0);
    auto* heading = new QLabel(QStringLiteral("Lịch"), root);
    QFont hf = heading->font();
    hf.setPixelSize(20);
    hf.setBold(true);
    heading->setFont(hf);
    bar->addWidget(heading, 1);
    // The system-notification bell; its popup belongs to the notifications screens.
    auto* bell = new QToolButton(root);
    bell->setObjectName(QStringLiteral("SystemNotifBell"));
    bell->setAutoRaise(true);
    bell->setIcon(AppIcons::icon(QStringLiteral("bell"), AppTheme::of(this).mutedText));
    bar->addWidget(bell);
    column->addLayout(bar);

    auto* header = new QHBoxLayout;
    header->setObjectName(QStringLiteral("CalendarPeriodHeader"));
    header->setContentsMargins(8, 0, 8, 0);
    title_ = new CalendarTitleButton(container_, true, root);
    header->addWidget(title_, 1);
    auto* prev = new MiniNavBtn(
        QStringLiteral("caret-left"), [this] { shiftCalendarPeriod(container_, -1); }, root);
    auto* next = new MiniNavBtn(
        QStringLiteral("caret-right"), [this] { shiftCalendarPeriod(container_, 1); }, root);
    prev_ = prev;
    next_ = next;
    header->addWidget(prev);
    header->addWidget(next);
    today_ = textButton(QStringLiteral("Hôm nay"), root);
    today_->setStyleSheet(QStringLiteral("color: #0E9F5D; font-weight: bold;"));
    connect(today_, &QPushButton::clicked, this, [this] { container_.notifier(calendarSelectedDayProvider)->today(); });
    header->addWidget(today_);
    column->addLayout(header);
    // The tooltips follow the mode, so week mode shows "Tuần trước" and "Tuần sau"; the watch is
    // tied to root and goes away with it.
    state::watch(root, container_, calendarViewModeProvider, [prev, next](CalendarViewMode mode) {
        prev->setToolTip(calendarUnitWord(mode) + QStringLiteral(" trước"));
        next->setToolTip(calendarUnitWord(mode) + QStringLiteral(" sau"));
    });

    switch_ = new CalendarViewModeSwitch(container_, root);
    column->addWidget(switch_, 0, Qt::AlignHCenter);
    column->addWidget(new DutyReportEntry(container_, root));
    period_ = new CalendarPeriodView(container_, false, root);
    column->addWidget(period_, 1);

    // Parented to the page and kept out of any layout, so it floats over the content. show() is
    // needed because a child created after its parent is visible stays hidden otherwise.
    fab_ = new QPushButton(this);
    fab_->setObjectName(QStringLiteral("calendarFab"));
    fab_->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
    fab_->setFixedSize(44, 44);
    fab_->setStyleSheet(QStringLiteral("QPushButton { background: #0E9F5D; border: none; border-radius: 14px; }"));
    connect(fab_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/calendar/new")); });
    fab_->show();
    return root;
}

void CalendarPage::placeFab()
{
    if (fab_) {
        // 16 px from the bottom-right corner, raised above the content that was added after it.
        fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
        fab_->raise();
    }
}

void CalendarPage::push(const QString& location)
{
    if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
        push(this, location, {});
}

} // namespace tl
