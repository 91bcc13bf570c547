// The month map of 1,000 repeating events: expanding a month (month switch) and re-filtering
// the expanded month on a search keystroke.
#include <benchmark/benchmark.h>

#include "bench/calendar/repeating_events.h"

#include "src/core/utils/vn_search.h"
#include "src/features/calendar/providers/month_map.h"

using namespace tl;

namespace {
// A fixed month keeps the expanded occurrences, and so the timings, the same from run to run.
const QDate kMonth(2026, 6, 1);

using tl::bench::repeatingEvents;

void expandMonthOf1000(benchmark::State& state)
{
    // Built outside the timed loop, so each iteration measures expandMonth alone.
    const QList<CalendarEvent> events = repeatingEvents(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(expandMonth(events, {}, kMonth));
}
BENCHMARK(expandMonthOf1000)->Unit(benchmark::kMillisecond);

void searchKeystrokeOver1000(benchmark::State& state)
{
    // The expansion is built before timing starts, so only filterMonth is timed. The counter
    // reports how many occurrences each filter pass scans.
    const MonthExpansion expansion = expandMonth(repeatingEvents(1000), {}, kMonth);
    // Normalized once outside the loop, so normalizeVn is not part of the timed keystroke.
    const QString query = normalizeVn(QStringLiteral("họp khách"));
    state.counters["occurrences"] = double(expansion.occurrences.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(filterMonth(expansion, query));
}
BENCHMARK(searchKeystrokeOver1000)->Unit(benchmark::kMillisecond);

void emptySearchOver1000(benchmark::State& state)
{
    const MonthExpansion expansion = expandMonth(repeatingEvents(1000), {}, kMonth);
    // An empty query over the same expansion, for comparison with the keystroke case.
    for (auto _ : state)
        benchmark::DoNotOptimize(filterMonth(expansion, {}));
}
BENCHMARK(emptySearchOver1000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
