// The calendar screens: switching months over 1,000 repeating events, from the tap to the painted
// full grid (goal ≤ 16 ms), and painting a week of 150 timed and 20 all-day occurrences with duty
// marks (goal ≤ 4 ms); the time grid's 60 s tick is counted in paints.

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench/calendar/repeating_events.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/pickers/app_month_grid.h"
#include "src/features/calendar/calendar_dates.h"
#include "src/features/calendar/duty/duty_roster_providers.h"
#include "src/features/calendar/providers/calendar_providers.h"
#include "src/features/calendar/views/calendar_month_view.h"
#include "src/features/calendar/views/calendar_time_grid.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

// 2026-06-15 is a Monday. It is the selected day and the first day of the week view.
const QDate kMonth(2026, 6, 1);
const QDate kMonday(2026, 6, 15);

using tl::bench::repeatingEvents;

// 150 timed occurrences over the week (some overlapping, a few short) and 20 all-day ones.
QList<CalendarEvent> weekEvents()
{
    // Timed events: i % 7 picks the day, 7 + (i / 7) % 12 the hour (7 to 18), and (i % 3) * 20 the
    // minute. Because the hour wraps after 12 rows, i = 84 starts exactly where i = 0 does (Monday
    // 07:00).
    QList<CalendarEvent> out;
    for (int i = 0; i < 150; ++i) {
        CalendarEvent e;
        e.id = QStringLiteral("t%1").arg(i);
        e.title = QStringLiteral("Họp nhóm %1").arg(i);
        e.startAt = QDateTime(kMonday.addDays(i % 7), QTime(7 + (i / 7) % 12, (i % 3) * 20));
        // Every fifth event lasts 10 minutes; the rest last 45 to 90 minutes. For i = 11: 2700 + 3
        // × 900 = 5400 s.
        e.endAt = e.startAt.addSecs(i % 5 == 0 ? 600 : 2700 + (i % 4) * 900);
        out.append(e);
    }
    // The 20 all-day events cover the days by i % 7, so Monday to Saturday get three each and
    // Sunday gets two.
    for (int i = 0; i < 20; ++i) {
        CalendarEvent e;
        e.id = QStringLiteral("a%1").arg(i);
        e.title = QStringLiteral("Cả ngày %1").arg(i);
        e.allDay = true;
        e.startAt = QDateTime(kMonday.addDays(i % 7), QTime(0, 0));
        e.endAt = e.startAt.addDays(1);
        out.append(e);
    }
    return out;
}

// Members are destroyed in reverse order, so the window and the views parented to it go before the
// container they are attached to.
struct Screen {
    ProviderContainer c;
    QWidget window;

    explicit Screen(QList<CalendarEvent> events)
    {
        // Every provider the views read is overridden with fixed data. The event list is captured
        // by value and copied per call, so each load returns a fresh list.
        c.overrideWith(myEventsProvider, [events](Ref&) -> QCoro::Task<QList<CalendarEvent>> {
            QList<CalendarEvent> copy = events;
            co_return copy;
        });
        c.overrideWith(eventSkipsProvider, [](Ref&) -> QCoro::Task<SkipMap> { co_return SkipMap {}; });
        // "me" is also a profile and a roster assignee below, so duty marks include the current
        // user.
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> {
            QList<Profile> out;
            for (const char* id : {"me", "an", "binh"}) {
                Profile p;
                p.id = QString::fromLatin1(id);
                p.displayName = QStringLiteral("Người ") + p.id;
                out << p;
            }
            co_return out;
        });
        c.overrideWith(activeDutyRosterProvider, [](Ref&) -> QCoro::Task<std::optional<DutyRoster>> {
            DutyRoster r;
            r.id = QStringLiteral("r1");
            // Keys 1 to 6 rotate among the three profiles, and key 7 has no assignee.
            r.weekdayAssignees = {{1, "me"}, {2, "an"}, {3, "binh"}, {4, "me"}, {5, "an"}, {6, "binh"}};
            r.startDate = QDateTime(QDate(2025, 1, 6), QTime(0, 0));
            co_return r;
        });
        c.overrideWith(dutyRosterOverridesProvider,
            [](Ref&, const QString&) -> QCoro::Task<DutyOverrides> { co_return DutyOverrides {}; });
        c.overrideWith(myDutyReportAccessProvider, [](Ref&, const QString&) -> QCoro::Task<bool> { co_return true; });
        c.overrideWith(
            dutyRosterLogsInRangeProvider, [](Ref&, const DutyLogRangeKey& key) -> QCoro::Task<QList<DutyRosterLog>> {
                QList<DutyRosterLog> out;
                const DutyLogStatus statuses[]
                    = {DutyLogStatus::ConfirmedDone, DutyLogStatus::ConfirmedMissed, DutyLogStatus::Pending};
                int k = 0;
                // One log per day from key.from through key.to inclusive. The status cycles Done,
                // Missed, Pending and restarts at each call, so a 7-day range gives D, M, P, D, M,
                // P, D.
                for (QDate d = key.from.date(); d <= key.to.date(); d = d.addDays(1)) {
                    DutyRosterLog log;
                    log.rosterId = key.rosterId;
                    log.dutyDate = d.startOfDay();
                    log.status = statuses[k++ % 3];
                    out << log;
                }
                co_return out;
            });
        // The month and day are set before any view is built, so the Month and Week fixtures open
        // on June 2026 and the week of the 15th.
        c.notifier(calendarMonthProvider)->jumpTo(kMonth);
        c.notifier(calendarSelectedDayProvider)->select(kMonday);
        ThemeHost::install(&window);
        state::attachContainer(&window, &c);
        window.resize(1100, 760);
    }

    // A fixed number of event-loop passes, not a wait on any condition. Callers check marks or
    // grid data afterwards to see that the overridden providers delivered.
    void settle()
    {
        for (int i = 0; i < 30; ++i)
            QCoreApplication::processEvents();
    }
};

// The full month grid of 1,000 repeating events, shown.
struct Month {
    // Declared before view, so the screen and its container exist when the view is constructed.
    // The view is parented to s.window, which deletes it.
    Screen s {repeatingEvents(1000)};
    CalendarMonthView* view = new CalendarMonthView(s.c, true, &s.window);
    Month()
    {
        view->resize(s.window.size());
        s.window.show();
    }

    // The toolbar's chevron, back and forth, so every switch finds a month it has not built;
    // timed from the shift to the painted grid.
    void switchMonths(benchmark::State& state)
    {
        int step = 1;
        for (auto _ : state) {
            s.c.notifier(calendarMonthProvider)->shift(step);
            step = -step;
            // repaint() paints synchronously, so the painted grid falls inside the timed region.
            // Settling is paused so the work that follows the paint is not counted.
            view->grid()->repaint();
            state.PauseTiming();
            s.settle();
            state.ResumeTiming();
        }
    }
};

// The grid rebuilds its 42 days of marks (the month's expansion included) and paints.
void monthSwitchToPaintedGrid(benchmark::State& state)
{
    Month m;
    m.s.settle();
    // Without marks on the 15th, the timings would describe an empty grid.
    if (m.view->marksOf(kMonday).isEmpty())
        state.SkipWithError("the grid has no marks");
    // The build count is taken before the loop, so the counter is builds per switch; for example,
    // 10 switches and 10 more builds give 1.0.
    const int builds = m.view->markBuilds();
    m.switchMonths(state);
    state.counters["markBuildsPerSwitch"] = double(m.view->markBuilds() - builds) / double(state.iterations());
    // The month shown depends on the parity of the iteration count, so the marks are read from the
    // current month. addDays(14) lands on the 15th when the provider holds the first of the month,
    // as kMonth does.
    const QDate month = m.s.c.read(calendarMonthProvider);
    state.counters["marksOnThe15th"] = double(m.view->marksOf(month.addDays(14)).size());
}
BENCHMARK(monthSwitchToPaintedGrid)->Unit(benchmark::kMillisecond);

// The same with both months already expanded: what the tap costs beyond the expansion.
void monthSwitchExpanded(benchmark::State& state)
{
    Month m;
    // The no-op watches, tied to the view, keep the June and July expansions listened to, so the
    // back-and-forth switch between them can reuse them.
    state::watch(m.view, m.s.c, monthExpansionProvider(kMonth), [](const auto&) {});
    state::watch(m.view, m.s.c, monthExpansionProvider(kMonth.addMonths(1)), [](const auto&) {});
    m.s.settle();
    m.switchMonths(state);
}
BENCHMARK(monthSwitchExpanded)->Unit(benchmark::kMillisecond);

void monthGridPaint(benchmark::State& state)
{
    Month m;
    m.s.settle();
    // Allocated once at the grid's size. Each render draws over the previous frame without
    // clearing it.
    QImage image(m.view->grid()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        m.view->grid()->render(&image);
}
BENCHMARK(monthGridPaint)->Unit(benchmark::kMillisecond);

struct Week {
    Screen s {weekEvents()};
    CalendarTimeGrid* grid = new CalendarTimeGrid(s.c, &s.window);
    Week()
    {
        grid->resize(s.window.size());
        // The week is set before the window is shown and settled, so the first paint and the data
        // checked below cover the whole week.
        grid->setDays(weekDaysOf(kMonday));
        s.window.show();
        s.settle();
    }
};

void weekViewPaint(benchmark::State& state)
{
    Week w;
    int timed = 0, allDay = 0, duty = 0;
    for (int i = 0; i < 7; ++i) {
        timed += int(w.grid->data().timed[i].size());
        allDay += int(w.grid->data().allDay[i].size());
        // A bool adds 0 or 1, so duty counts the days that carry a duty mark.
        duty += w.grid->data().duty[i].has_value();
    }
    // These figures must match weekEvents and the roster, or the paint would not measure the
    // intended load.
    if (timed != 150 || allDay != 20 || duty == 0)
        state.SkipWithError("the week is not what the goal describes");
    // Each repaint is synchronous, so each iteration times one full paint of the grid.
    for (auto _ : state)
        w.grid->repaint();
    state.counters["timed"] = timed;
    state.counters["allDay"] = allDay;
    state.counters["dutyDays"] = duty;
}
BENCHMARK(weekViewPaint)->Unit(benchmark::kMillisecond);

// The minute tick: how many widgets paint when it fires (goal: the body alone, once).
class PaintCounter : public QObject {
public:
    // paints counts every Paint event, while painted keeps each widget once, to tell repeat paints
    // apart from extra widgets.
    int paints = 0;
    QSet<QObject*> painted;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted.insert(o);
        }
        // Returning false lets the paint reach the widget, so counting does not change what is
        // drawn.
        return false;
    }
};

void minuteTick(benchmark::State& state)
{
    Week w;
    QTimer* tick = nullptr;
    // The tick is found by its 60,000 ms interval; if several timers match, the last one found
    // wins.
    for (QTimer* t : w.grid->findChildren<QTimer*>())
        if (t->interval() == 60000)
            tick = t;
    if (!tick) {
        state.SkipWithError("no minute timer");
        return;
    }
    PaintCounter counter;
    // Only the grid's descendants get the filter, not the grid itself, so bodyOnly judges which
    // children paint.
    for (QWidget* child : w.grid->findChildren<QWidget*>())
        child->installEventFilter(&counter);
    int ticks = 0;
    // Single-shot with start(0) fires the tick once per iteration at once instead of after 60 s.
    tick->setSingleShot(true);
    for (auto _ : state) {
        tick->start(0);
        w.s.settle();
        ++ticks;
    }
    // The max guards the division when no iteration ran; 20 ticks with 20 paints give 1.0.
    state.counters["paintsPerTick"] = double(counter.paints) / std::max(ticks, 1);
    // True only if the body was the sole widget painted across all ticks.
    state.counters["bodyOnly"] = counter.painted.size() == 1 && counter.painted.contains(w.grid->body());
}
// A fixed 20 ticks, each followed by a settle, keeps the count of paints per tick comparable.
BENCHMARK(minuteTick)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform only when none is set, so the windows can be shown
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication is built first and strips Qt's own arguments before the benchmark library
    // parses the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
