// The month map of 1,000 repeating events: expanding a month (month switch) and re-filtering
// the expanded month on a search keystroke.
#include <benchmark/benchmark.h>

#include "src/core/utils/vn_search.h"
#include "src/features/calendar/providers/month_map.h"

using namespace tl;

namespace {
const QDate kMonth(2026, 6, 1);

QList<CalendarEvent> repeatingEvents(int n)
{
    static const char* const titles[] = {"Giao ban", "Họp khách hàng", "Đào tạo", "Phỏng vấn", "Chốt sổ"};
    static const char* const places[] = {"Phòng họp tầng 5", "Trực tuyến", "Đà Nẵng", "Hội trường"};
    const RecurFreq freqs[] = {RecurFreq::Daily, RecurFreq::Weekly, RecurFreq::Weekly, RecurFreq::Monthly};
    QList<CalendarEvent> out;
    for (int i = 0; i < n; ++i) {
        CalendarEvent e;
        e.id = QString::number(i);
        e.title = QString::fromUtf8(titles[i % 5]) + QLatin1Char(' ') + QString::number(i);
        e.location = QString::fromUtf8(places[i % 4]);
        e.startAt = QDateTime(QDate(2025, 1, 1).addDays(i % 200), QTime(8 + i % 9, (i % 4) * 15));
        e.endAt = e.startAt.addSecs(3600);
        e.recurrence.repeatFreq = freqs[i % 4];
        e.recurrence.repeatInterval = 1 + i % 3;
        out.append(e);
    }
    return out;
}

void expandMonthOf1000(benchmark::State& state)
{
    const QList<CalendarEvent> events = repeatingEvents(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(expandMonth(events, {}, kMonth));
}
BENCHMARK(expandMonthOf1000)->Unit(benchmark::kMillisecond);

void searchKeystrokeOver1000(benchmark::State& state)
{
    const MonthExpansion expansion = expandMonth(repeatingEvents(1000), {}, kMonth);
    const QString query = normalizeVn(QStringLiteral("họp khách"));
    state.counters["occurrences"] = double(expansion.occurrences.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(filterMonth(expansion, query));
}
BENCHMARK(searchKeystrokeOver1000)->Unit(benchmark::kMillisecond);

void emptySearchOver1000(benchmark::State& state)
{
    const MonthExpansion expansion = expandMonth(repeatingEvents(1000), {}, kMonth);
    for (auto _ : state)
        benchmark::DoNotOptimize(filterMonth(expansion, {}));
}
BENCHMARK(emptySearchOver1000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
