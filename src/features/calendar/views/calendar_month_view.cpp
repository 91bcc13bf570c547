/*
 * Keeps the month grid's day marks in a cache. Watches on the visible month, its occurrence map,
 * the events by id and the active roster call rebuildMarks, which also holds one watch on the duty
 * inputs of the current six-week grid. rebuildMarks returns early when every input is the same
 * shared data. Otherwise it recomputes all 42 days and, on the full grid, attaches taps that push
 * an event or roster location.
 */
#include "src/features/calendar/views/calendar_month_view.h"

#include "platform/state/widget_watch.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/providers/calendar_providers.h"

#include <QVBoxLayout>

namespace tl {

CalendarMonthView::CalendarMonthView(state::ProviderContainer& container, bool full, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , full_(full)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    grid_ = new AppMonthGrid(this);
    grid_->setObjectName(full ? QStringLiteral("calendarFullGrid") : QStringLiteral("CalendarGrid"));
    grid_->setVariant(full ? AppMonthGridVariant::full : AppMonthGridVariant::compact);
    grid_->setExpand(full);
    column->addWidget(grid_, full ? 1 : 0);
    // The grid reads the cache through this function; a day without marks gets an empty list.
    grid_->setMarksFor([this](QDate day) { return marks_.value(day); });
    // A tap selects the day, which also moves the visible month when the day lies outside it.
    connect(grid_, &AppMonthGrid::dayTapped, this,
        [this](QDate day) { container_.notifier(calendarSelectedDayProvider)->select(day); });

    // The selected day only moves the highlight and does not rebuild marks.
    state::watch(this, container_, calendarSelectedDayProvider, [this](const QDate& day) { grid_->setSelected(day); });
    auto again = [this](const auto&) { rebuildMarks(); };
    state::watch(this, container_, calendarMonthProvider, again);
    state::watch(this, container_, monthOccurrencesProvider, again);
    state::watch(this, container_, eventsByIdProvider, again);
    state::watch(this, container_, activeDutyRosterProvider, again);
}

const QList<CalendarDayMark>& CalendarMonthView::marksOf(QDate day) const
{
    static const QList<CalendarDayMark> none;
    const auto it = marks_.constFind(day);
    return it == marks_.constEnd() ? none : *it;
}

void CalendarMonthView::rebuildMarks()
{
    const QDate month = container_.read(calendarMonthProvider);
    const QDate start = gridStartOfMonth(month);
    if (start != dutyFor_) {
        // One duty query per six weeks: the grid's inputs are keyed by its first day.
        delete dutyWatch_;
        dutyFor_ = start;
        // While state::watch is running, dutyWatch_ is still null, so a callback arriving during
        // registration does not re-enter rebuildMarks.
        dutyWatch_ = nullptr;
        dutyWatch_ = state::watch(this, container_, monthDutyInputsProvider(start), [this](const DutyMarkInputs&) {
            if (dutyWatch_)
                rebuildMarks();
        });
    }
    const MonthMap map = container_.read(monthOccurrencesProvider);
    const auto events = container_.read(eventsByIdProvider);
    const DutyMarkInputs duty = container_.read(monthDutyInputsProvider(start));
    const auto sameDuty = [](const DutyMarkInputs& a, const DutyMarkInputs& b) {
        return a.roster.has_value() == b.roster.has_value() && (!a.roster || a.roster->id == b.roster->id)
            && a.overrides.isSharedWith(b.overrides) && a.names.isSharedWith(b.names)
            && a.currentUserId == b.currentUserId && a.reportAccess == b.reportAccess && a.logs.isSharedWith(b.logs);
    };
    // Inputs are compared by shared data, not by content, so an equal but newly computed value
    // still rebuilds; builds_ > 0 forces the first build.
    if (builds_ > 0 && month == builtMonth_ && map.isSharedWith(map_) && events.isSharedWith(events_)
        && sameDuty(duty, duty_))
        return;
    map_ = map;
    builtMonth_ = month;
    events_ = events;
    duty_ = duty;
    rosterId_ = duty.roster ? duty.roster->id : QString();
    gridStart_ = start;
    ++builds_;
    marks_.clear();
    // 42 is six weeks of seven days counted from the grid's first day.
    for (int i = 0; i < 42; ++i) {
        const QDate day = start.addDays(i);
        const QList<EventOccurrence> occurrences = map_.value(day);
        QList<CalendarDayMark> marks = dayMarks(dutyMarkFor(day, duty), occurrences, events, full_);
        if (full_) {
            // The marks die with this view (the grid is its child), so the taps hold `this`.
            int k = 0;
            // More marks than occurrences means dayMarks put a duty mark first. That mark opens
            // the roster, and the event taps start after it.
            if (marks.size() > occurrences.size()) {
                marks[0].onTap = [this] { push(QStringLiteral("/duty-roster/") + rosterId_); };
                k = 1;
            }
            // Each tap keeps only the day and occurrence indices and looks the occurrence up in
            // map_ when tapped, doing nothing if the index is no longer there.
            for (int n = 0; n < occurrences.size(); ++n)
                marks[k++].onTap = [this, i, n] {
                    const QList<EventOccurrence> at = map_.value(gridStart_.addDays(i));
                    if (n < at.size())
                        push(QStringLiteral("/calendar/") + at[n].eventId);
                };
        }
        if (!marks.isEmpty())
            marks_.insert(day, std::move(marks));
    }
    grid_->setMonth(month);
    grid_->reloadMarks();
}

void CalendarMonthView::push(const QString& location)
{
    // An unset route pushes nothing.
    if (const CalendarPushRoute push = container_.read(calendarPushRouteProvider))
        push(this, location, {});
}

} // namespace tl
