// Building and painting a month of the calendar's month view: 42 cells, three marks a day.

#include "src/core/widgets/pickers/app_month_grid.h"

#include "src/core/theme/theme_host.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tl;

namespace {
// Returns three marks for any day, with fixed colours and a label built from the day number and
// the mark's index. Each mark has an empty callback, and only the third has its boolean set.
QList<CalendarDayMark> threeMarks(QDate day)
{
    static const QColor colors[] = {QColor(0xFF2563EB), QColor(0xFFE11D48), QColor(0xFF0E9F5D)};
    QList<CalendarDayMark> marks;
    for (int i = 0; i < 3; ++i)
        marks.append(
            {colors[i], QStringLiteral("Họp giao ban %1 – phòng %2").arg(day.day()).arg(i + 1), [] {}, i == 2});
    return marks;
}

void buildAndPaint(benchmark::State& state, AppMonthGridVariant variant, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QDate month(2025, 3, 1);
    for (auto _ : state) {
        // The grid is created inside the loop, so construction, setup, layout and painting are all
        // timed together.
        AppMonthGrid grid;
        grid.setVariant(variant);
        grid.setExpand(true);
        grid.setMonth(month);
        grid.setMarksFor(threeMarks);
        grid.resize(size);
        image.fill(Qt::white);
        grid.render(&image);
        benchmark::DoNotOptimize(image.bits());
        // The month moves forward on each pass, so every pass builds a different month: the third
        // pass shows May 2025.
        month = month.addMonths(1);
    }
}

void repaint(benchmark::State& state, AppMonthGridVariant variant, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The grid is built and sized once, outside the loop; only filling and rendering the image are
    // timed.
    AppMonthGrid grid;
    grid.setVariant(variant);
    grid.setExpand(true);
    grid.setMonth(QDate(2025, 3, 1));
    grid.setMarksFor(threeMarks);
    grid.resize(size);
    for (auto _ : state) {
        // Filling the image with white first means every render starts from the same pixels.
        image.fill(Qt::white);
        grid.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}

// Full cells of the desktop month view: 130 × 110, so every cell shows two chips and "+1 nữa".
void BM_FullMonthBuildAndPaint(benchmark::State& s)
{
    // 910 × 660 split into 7 columns and 6 rows gives the 130 × 110 cells.
    buildAndPaint(s, AppMonthGridVariant::full, QSize(910, 660));
}
void BM_FullMonthRepaint(benchmark::State& s)
{
    repaint(s, AppMonthGridVariant::full, QSize(910, 660));
}
// Roomy compact cells of the narrow month view (labels), and the sidebar's dots.
void BM_CompactMonthBuildAndPaint(benchmark::State& s)
{
    buildAndPaint(s, AppMonthGridVariant::compact, QSize(490, 480));
}
void BM_MiniMonthBuildAndPaint(benchmark::State& s)
{
    // This uses the same compact variant as above, only on a smaller surface.
    buildAndPaint(s, AppMonthGridVariant::compact, QSize(280, 240));
}
} // namespace

BENCHMARK(BM_FullMonthBuildAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullMonthRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactMonthBuildAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MiniMonthBuildAndPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed, so the benchmarks run and paint
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Called after the application object exists and before any grid is built or rendered.
    ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
