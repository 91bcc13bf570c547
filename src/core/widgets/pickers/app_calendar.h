#pragma once

#include "src/core/widgets/pickers/calendar_math.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QScrollArea;

namespace tl {

enum class CalendarMode { single, range };

// One quick choice of the range picker.
struct CalendarPreset {
    QString id; // returned in the result
    QString label; // the chip's text
    std::optional<DayRange> range; // none: a preset without a limit ("Tất cả")
};

// What the range picker gives.
struct CalendarRangeResult {
    std::optional<QString> presetId; // the preset in force; none once a day was tapped
    std::optional<DayRange> range; // none only for a preset without a range
    bool operator==(const CalendarRangeResult&) const = default;
};

// The parameters of the picker.
struct AppCalendarOptions {
    CalendarMode mode = CalendarMode::single;
    std::optional<QString> title;
    std::optional<QDateTime> initial; // single mode
    std::optional<DayRange> initialRange; // range mode
    std::optional<QString> initialPresetId; // range mode
    std::optional<QDate> firstDate; // first selectable day
    std::optional<QDate> lastDate; // last selectable day
    bool withTime = false; // single mode: the time box
    int defaultHour = 18; // the hour when `initial` is none
    bool showClear = false; // "Xoá"
    QList<CalendarPreset> presets; // range mode
};

class CalendarDayGrid;
class SummaryBox;

// The app's calendar picker: one month in six weeks, a summary of the choice, quick choices,
// an optional time box and "Huỷ" / "Xong" (and "Xoá" when asked for). It reports the user's
// decision through its signals; `showAppDatePicker` and `showAppDateRangePicker` present it.
class AppCalendar : public QWidget {
    Q_OBJECT
public:
    explicit AppCalendar(AppCalendarOptions options, QWidget* parent = nullptr);
    ~AppCalendar() override;

    const AppCalendarOptions& options() const { return options_; }
    const pickers::CalendarSelection& selection() const { return sel_; }
    // Single mode: the hour and minute of the time box.
    QTime time() const { return time_; }

    // What the user sees, for the screens' tests and for accessibility.
    QString summaryText() const;
    QString monthTitleText() const;
    QStringList chipLabels() const;
    QList<bool> chipSelection() const;
    QString timeText() const;
    QLineEdit* timeBox() const { return timeBox_; }
    QWidget* dayGrid() const;
    // A day's cell in `dayGrid()` coordinates; empty when it is not on display.
    QRect dayRect(QDate day) const;
    bool isDayBlocked(QDate day) const;
    QPushButton* button(const QString& text) const;

    // The result "Xong" gives now.
    QDateTime submittedDate() const;
    CalendarRangeResult submittedRange() const;

    // Actions as a tap would run them.
    void tapDay(QDate day);
    void changeMonth(int delta);

signals:
    void dateSubmitted(const QDateTime& value); // single mode, "Xong"
    void rangeSubmitted(const CalendarRangeResult& value); // range mode, "Xong" or a preset chip
    void clearPressed(); // "Xoá"
    void cancelPressed(); // "Huỷ"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void buildChips();
    void refresh();
    void applyStyle();
    void applyTime(const QString& text);
    void commitTime();
    void submit();
    void applyPreset(int index);

    AppCalendarOptions options_;
    pickers::CalendarSelection sel_;
    QTime time_;
    QDate today_;

    QLabel* title_ = nullptr;
    SummaryBox* summary_ = nullptr;
    QLineEdit* timeBox_ = nullptr;
    QAction* clockIcon_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QList<QPushButton*> chips_;
    QList<QDate> chipDays_; // single mode: the day of each chip
    QLabel* monthTitle_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    CalendarDayGrid* grid_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* done_ = nullptr;
    QList<QWidget*> dividers_;
    bool styling_ = false;
    bool styledDark_ = false;
};

} // namespace tl

Q_DECLARE_METATYPE(tl::CalendarRangeResult)
