#pragma once

#include "src/features/calendar/views/calendar_view_rules.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;

namespace tl {

namespace state {
class ProviderContainer;
class WatchHandle;
} // namespace state

// What the time grid shows, computed once per change of days or data (never while painting).
struct TimeGridData {
    QList<QDate> days;
    QList<QList<LaidOccurrence>> timed; // per day, laid out
    QList<QList<EventOccurrence>> allDay; // per day
    QList<std::optional<DutyDayMark>> duty; // per day
    QHash<QString, QString> titles; // event id → title
    QString rosterId; // empty without an active roster

    bool weekStyle() const { return days.size() > 1; }
    bool hasDuty() const;
    bool hasAllDay() const;
    QString titleOf(const QString& eventId) const;
};

// Splits each day's occurrences into all-day and timed ones (an unknown event counts as timed)
// and lays the timed ones out.
TimeGridData buildTimeGridData(const QList<QDate>& days, const MonthMap& map,
    const QHash<QString, CalendarEvent>& events, const QList<std::optional<DutyDayMark>>& duty,
    const QString& rosterId);

// The week (seven days) or day (one day) view: a header row, the duty and all-day rows when they
// have content, and a scrolling 1,440-pixel body painted as one widget with its hour lines,
// blocks and the now line. A 60 s timer only repaints the body.
class CalendarTimeGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarTimeGrid(state::ProviderContainer& container, QWidget* parent = nullptr);

    // A different list of days scrolls the body to its first visible hour again; the same list
    // keeps the scroll position.
    void setDays(const QList<QDate>& days);
    const TimeGridData& data() const { return data_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* body() const { return body_; }
    QWidget* dutyRow() const { return dutyRow_; }
    QWidget* allDayRow() const { return allDayRow_; }
    // Where a day's column lies in the body, and a laid block in body coordinates.
    QRectF columnRect(int dayIndex) const;
    QRectF blockRectInBody(int dayIndex, int laidIndex) const;
    // Runs what a tap at a body point does: a block opens its event; on wide layouts empty space
    // opens quick-create for its half hour.
    void tapBody(QPointF pos);
    void scrollToStart();
    void push(const QString& location);

signals:
    // The quick-create dialog was asked for (tests read it; the dialog opens too).
    void slotTapped(const QDateTime& start, const QDateTime& end);

private:
    friend class TimeGridBody;
    void rebuild();
    void rewatchDays();

    state::ProviderContainer& container_;
    TimeGridData data_;
    QList<std::optional<DutyDayMark>> duty_;
    QList<QPointer<state::WatchHandle>> dayWatches_;
    QWidget* header_;
    QWidget* dutyRow_;
    QWidget* dutyLine_;
    QWidget* allDayRow_;
    QWidget* allDayLine_;
    QScrollArea* scroll_;
    QWidget* body_ = nullptr;
    QTimer* tick_;
};

} // namespace tl
