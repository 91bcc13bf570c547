#pragma once

#include "src/features/calendar/providers/calendar_providers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tl {

namespace state {
class ProviderContainer;
}
class CalendarSidebar;
class CalendarTimeGrid;
class CalendarMonthView;
class DayEventList;
class LayoutModeWatcher;
class MiniNavBtn;

// Moves the visible period by n units of the current mode: months (the selected day stays),
// weeks (7 × n days) or days.
void shiftCalendarPeriod(state::ProviderContainer& container, int n);
// The month spinner "Chuyển nhanh": today when its month is chosen, else the chosen month's 1st.
QCoro::Task<> jumpToDate(QWidget* context, state::ProviderContainer* container);
// What `jumpToDate` selects for a chosen month.
QDate jumpTarget(QDate chosenMonth, QDate today);
// "Ngày", "Tuần", "Tháng".
QString calendarUnitWord(CalendarViewMode mode);

// Turns a quick horizontal drag over a widget into a period step (flings of ≥ 200 px/s).
class HorizontalFling : public QObject {
    Q_OBJECT
public:
    HorizontalFling(QWidget* target, std::function<void(int)> onShift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> onShift_;
    QPointF pressAt_;
    qint64 pressTime_ = 0;
    bool pressed_ = false;
};

// `CalendarTitleButton`: the period's title; a tap runs `jumpToDate`.
class CalendarTitleButton : public QWidget {
    Q_OBJECT
public:
    CalendarTitleButton(state::ProviderContainer& container, bool compact, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* button() const { return button_; }

private:
    void refresh();
    state::ProviderContainer& container_;
    QPushButton* button_;
};

// `CalendarViewModeSwitch`: "Ngày", "Tuần", "Tháng".
class CalendarViewModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit CalendarViewModeSwitch(state::ProviderContainer& container, QWidget* parent = nullptr);
    QPushButton* segment(CalendarViewMode mode) const;

private:
    QList<QPushButton*> segments_;
};

// The period view of a mode: the month grid (full or compact) or the time grid of the week or day.
class CalendarPeriodView : public QWidget {
    Q_OBJECT
public:
    CalendarPeriodView(state::ProviderContainer& container, bool wide, QWidget* parent = nullptr);
    CalendarTimeGrid* timeGrid() const { return timeGrid_; }
    CalendarMonthView* monthView() const { return month_; }
    DayEventList* dayList() const { return dayList_; }
    bool showsMonth() const;

private:
    void refresh();
    state::ProviderContainer& container_;
    QStackedWidget* stack_;
    QWidget* monthPage_;
    CalendarMonthView* month_;
    DayEventList* dayList_ = nullptr;
    CalendarTimeGrid* timeGrid_;
};

// `CalendarPage`: the desktop view (sidebar, divider, toolbar and period view) when the window
// is wide, the narrow view otherwise; both read the calendar's view state, so crossing the
// breakpoint keeps the mode, the month and the day.
class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(state::ProviderContainer& container, QWidget* parent = nullptr);

    bool isWide() const { return wide_; }
    CalendarSidebar* sidebar() const { return sidebar_; }
    CalendarPeriodView* periodView() const { return period_; }
    CalendarTitleButton* titleButton() const { return title_; }
    CalendarViewModeSwitch* modeSwitch() const { return switch_; }
    QPushButton* todayButton() const { return today_; }
    QWidget* previousButton() const { return prev_; }
    QWidget* nextButton() const { return next_; }
    QPushButton* createButton() const { return create_; }
    // Built again for the layout (the watcher calls it when the breakpoint is crossed).
    void setWide(bool wide);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void placeFab();
    QWidget* buildDesktop();
    QWidget* buildMobile();
    void push(const QString& location);

    state::ProviderContainer& container_;
    LayoutModeWatcher* watcher_ = nullptr;
    bool wide_ = false;
    bool built_ = false;
    QPointer<QWidget> content_;
    CalendarSidebar* sidebar_ = nullptr;
    CalendarPeriodView* period_ = nullptr;
    CalendarTitleButton* title_ = nullptr;
    CalendarViewModeSwitch* switch_ = nullptr;
    QPushButton* today_ = nullptr;
    QWidget* prev_ = nullptr;
    QWidget* next_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* fab_ = nullptr;
};

} // namespace tl
