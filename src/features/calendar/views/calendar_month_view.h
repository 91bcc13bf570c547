#pragma once

#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/features/calendar/providers/month_map.h"
#include "src/features/calendar/views/calendar_view_rules.h"

#include <QHash>
#include <QWidget>

namespace tl {

namespace state {
class ProviderContainer;
}

// The calendar's month grid: the full grid of the wide main area or the compact `CalendarGrid`
// of the narrow layout. The 42 days' marks are computed once per change of the data into a cache
// that the grid's marks function reads, never while painting.
class CalendarMonthView : public QWidget {
    Q_OBJECT
public:
    CalendarMonthView(state::ProviderContainer& container, bool full, QWidget* parent = nullptr);

    AppMonthGrid* grid() const { return grid_; }
    const QList<CalendarDayMark>& marksOf(QDate day) const;
    // How many times the marks were computed (a paint must never do it).
    int markBuilds() const { return builds_; }

private:
    void rebuildMarks();
    void push(const QString& location);

    state::ProviderContainer& container_;
    bool full_;
    AppMonthGrid* grid_;
    QHash<QDate, QList<CalendarDayMark>> marks_;
    // What the chips' taps look up, so that each tap action stays small (no allocation).
    MonthMap map_;
    QDate gridStart_;
    QString rosterId_;
    // What the marks were built from: a month switch notifies twice (the month, then its map),
    // and the second call finds the same inputs.
    QDate builtMonth_;
    QHash<QString, CalendarEvent> events_;
    DutyMarkInputs duty_;
    int builds_ = 0;
    QObject* dutyWatch_ = nullptr;
    QDate dutyFor_;
};

} // namespace tl
