// The duty report over a custom range from 2020 (about 2,300 days, a log a day): the figures the
// page derives on every build, a paint of the daily chart, and the hover of one bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "src/core/theme/theme_host.h"
#include "src/features/calendar/duty/duty_daily_chart.h"
#include "src/features/calendar/duty/duty_rules.h"

using namespace tl;

namespace {

const QDate kFirst(2020, 1, 1);

QList<DutyRosterLog> logsSince2020()
{
    // Static, so the logs are built once per process and shared by every benchmark. There is one
    // log per day from 2020-01-01 to 2026-04-20 inclusive, 2,301 days in all.
    static const QList<DutyRosterLog> logs = [] {
        QList<DutyRosterLog> out;
        const QDate last = QDate(2026, 4, 20);
        int i = 0;
        for (QDate d = kFirst; d <= last; d = d.addDays(1), ++i) {
            DutyRosterLog l;
            l.id = QString::number(i);
            l.assigneeId = QStringLiteral("u%1").arg(i % 6);
            l.dutyDate = d.startOfDay();
            // The check for 9 comes first, so i = 117 (9 × 13) is Missed, not Pending. Every 27th
            // log is excused, and since 27 is a multiple of 9, each excused log is also a Missed
            // one.
            l.status = i % 9 == 0 ? DutyLogStatus::ConfirmedMissed
                : i % 13 == 0     ? DutyLogStatus::Pending
                                  : DutyLogStatus::ConfirmedDone;
            l.excused = i % 27 == 0;
            MiniProfile m;
            m.id = l.assigneeId;
            m.displayName = QStringLiteral("Nhân viên %1").arg(i % 6);
            l.assignee = m;
            out.append(l);
        }
        return out;
    }();
    return logs;
}

void reportFigures(benchmark::State& state)
{
    // The counter reports the 2,301 logs each pass covers.
    const QList<DutyRosterLog> logs = logsSince2020();
    state.counters["days"] = double(logs.size());
    for (auto _ : state) {
        // The last day of the range, so the lookup sees the whole list before it.
        benchmark::DoNotOptimize(duty::statusOn(logs, QDate(2026, 4, 20)));
        benchmark::DoNotOptimize(duty::sortedByRate(duty::personStats(logs)));
        benchmark::DoNotOptimize(duty::completionRate(logs));
        benchmark::DoNotOptimize(duty::sortedByName(duty::computeBonusStats(logs)));
        benchmark::DoNotOptimize(duty::missedShifts(logs));
    }
}
BENCHMARK(reportFigures)->Unit(benchmark::kMillisecond);

struct Chart {
    QWidget window;
    DutyDailyChart* chart;
    Chart()
    {
        // The theme is installed on the window before the chart is created as its child.
        ThemeHost::install(&window);
        chart = new DutyDailyChart(&window);
        chart->resize(700, 200);
        const QList<DutyRosterLog> logs = logsSince2020();
        QList<QDate> days;
        // The days come from the logs in date order, one per log.
        for (const auto& l : logs)
            days.append(l.dutyDate.date());
        chart->setData(days, logs, false);
        QTest_wait();
    }
    static void QTest_wait()
    {
        // Waits on wall-clock time, not an event count, so the chart's animation has finished
        // before any paint is timed.
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + 200; // past the 150 ms animation
        while (QDateTime::currentMSecsSinceEpoch() < until)
            QCoreApplication::processEvents();
    }
};

void chartPaint(benchmark::State& state)
{
    Chart c;
    QImage image(c.chart->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared each pass, so every render starts from a transparent image rather than the last
        // frame.
        image.fill(Qt::transparent);
        c.chart->render(&image);
    }
}
BENCHMARK(chartPaint)->Unit(benchmark::kMillisecond);

void chartHover(benchmark::State& state)
{
    Chart c;
    int x = 0;
    for (auto _ : state) {
        // The x step of 37 shares no factor with 700, so the hover visits all 700 columns before
        // repeating. y = 100 is mid-height on the 200-px chart.
        c.chart->hoverAt(QPoint(x, 100));
        benchmark::DoNotOptimize(c.chart->tooltipLines(c.chart->hovered()));
        x = (x + 37) % 700;
    }
}
BENCHMARK(chartHover)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set regardless of the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Shutdown releases the benchmark library's state before the application exits.
    benchmark::Shutdown();
    return 0;
}
