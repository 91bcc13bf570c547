// Message cards: one paint of 40 mixed cards (every kind with a bar, chips and pills) at 1x and
// 2x, the re-layout of one card after a local patch, and that card's first paint (its picture).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include "src/core/theme/theme_host.h"
#include "src/features/chat/widgets/card_row.h"

using namespace tl;

namespace {

// The environment is built on the first call and then shared by every row in all three benchmarks.
// The fixed "now" and current user "me" keep the cards' output the same from run to run.
std::shared_ptr<const BubbleEnvironment> environment()
{
    static auto env = [] {
        auto e = std::make_shared<BubbleEnvironment>();
        e->theme = AppTheme::light();
        e->currentUserId = QStringLiteral("me");
        e->now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        return e;
    }();
    return env;
}

// There are eight fixtures, each of a different kind. Several put "me", the environment's current
// user, in an assignee or approver field.
const QStringList& fixtures()
{
    static const QStringList f {
        QStringLiteral(
            R"({"kind":"task_invite","v":2,"task_id":"t1","task_title":"Chuẩn bị báo cáo quý","assignee_id":"me","creator_name":"Lan","desc_preview":"Tổng hợp số liệu","due_date":"2026-12-16T17:00:00","code":"NV-12","priority":"high"})"),
        QStringLiteral(
            R"({"kind":"task_deadline","task_id":"t1","task_title":"Báo cáo","phase":"overdue","assignee_id":"me","due_at":"2026-12-13T08:00:00"})"),
        QStringLiteral(
            R"({"kind":"leave_request","request_id":"r1","type":"annual","approver_id":"me","requester_name":"Hoa","start_at":"2026-12-15T08:00:00","end_at":"2026-12-17T17:00:00","total_days":3,"reason_preview":"Về quê"})"),
        QStringLiteral(
            R"({"kind":"calendar_occurrence_cancelled","event_id":"e1","event_title":"Họp giao ban","occurrence_start":"2026-12-15T09:00:00","occurrence_end":"2026-12-15T10:00:00","occurrence_dates":["2026-12-15T09:00:00","2026-12-22T09:00:00","2026-12-29T09:00:00"],"location":"Phòng 3","member_count":5})"),
        QStringLiteral(
            R"({"kind":"duty_swap_request","swap_id":"s1","from_user_name":"Minh","from_date":"2026-12-15","to_date":"2026-12-17","roster_title":"Trực lễ tân"})"),
        QStringLiteral(
            R"({"kind":"doc_share","role_label":"Xem","docs":[{"name":"Kế hoạch","doc_type":"sheet","url":"https://x.invalid/a"},{"name":"Biên bản"}]})"),
        QStringLiteral(R"({"kind":"call","status":"ended","duration":754,"started_at":"x"})"),
        QStringLiteral(
            R"({"kind":"duty_roster_review","log_id":"l1","roster_id":"d1","assignee_name":"Tâm","duty_date":"2026-12-14"})"),
    };
    return f;
}

// card(i) uses fixture i % 8 as a system message's metadata, so card(2) and card(10) both carry
// the leave request. A fixture that failed to parse would leave the metadata an empty object.
Message card(int i)
{
    Message m;
    m.id = QString::number(i);
    m.groupId = QStringLiteral("g");
    m.senderId = QStringLiteral("u1");
    m.sender.displayName = QStringLiteral("Bình An");
    m.contentType = ContentType::System;
    m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    m.metadata = QJsonDocument::fromJson(fixtures()[i % fixtures().size()].toUtf8()).object();
    return m;
}

void BM_Paint40Cards(benchmark::State& state)
{
    const qreal dpr = state.range(0);
    const int width = 720;
    // A single CardBarStates is shared by all 40 rows. The patch benchmarks pass nullptr in its
    // place.
    auto bars = std::make_shared<CardBarStates>();
    std::vector<std::unique_ptr<CardRow>> rows;
    int tallest = 0;
    for (int i = 0; i < 40; ++i) {
        // The 40 rows go through the eight fixtures five times. Every fifth row (i = 0, 5, 10…) is
        // marked as the user's own.
        rows.push_back(std::make_unique<CardRow>(card(i), BubbleFlags {.own = i % 5 == 0}, environment(), bars));
        tallest = std::max(tallest, rows.back()->heightForWidth(width));
    }
    // The canvas is only as tall as the tallest row, because every row paints at the top over the
    // one before. At dpr 2 it is 1440 physical pixels wide while the painting code still works in
    // the logical 720.
    QImage canvas(QSize(width, tallest) * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::white);
    const AppTheme& theme = environment()->theme;
    const auto paintAll = [&] {
        QPainter p(&canvas);
        for (auto& r : rows) {
            // The height is asked for again during painting. The same widths were already laid out
            // in the setup loop above.
            const int h = r->heightForWidth(width);
            r->paint(p, {theme, theme.lists, width, h, QRect(0, 0, width, h), dpr});
        }
    };
    paintAll(); // icon and glyph caches warm, as on screen after the first frame
    for (auto _ : state)
        paintAll();
}
// Arg(1) and Arg(2) arrive as state.range(0), the device pixel ratio.
BENCHMARK(BM_Paint40Cards)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A local patch replaces one row: building it and laying it out at the list's width.
void BM_PatchedCardRow(benchmark::State& state)
{
    // card(2) is the leave request. Inserting status "approved" into its metadata is the local
    // patch being measured.
    Message m = card(2);
    m.metadata.insert(QStringLiteral("status"), QStringLiteral("approved"));
    for (auto _ : state) {
        // The row is built inside the loop with no shared bar state, so each iteration times
        // construction plus its first layout at 720.
        CardRow row(m, BubbleFlags {}, environment(), nullptr);
        benchmark::DoNotOptimize(row.heightForWidth(720));
    }
}
BENCHMARK(BM_PatchedCardRow)->Unit(benchmark::kMicrosecond);

// The patched card's first paint after its rebuild: the picture made (shadow, frame, texts) and drawn.
void BM_PatchedCardFirstPaint(benchmark::State& state)
{
    const qreal dpr = state.range(0);
    Message m = card(2);
    m.metadata.insert(QStringLiteral("status"), QStringLiteral("approved"));
    const AppTheme& theme = environment()->theme;
    // The canvas is never filled and the painter is opened once, outside the loop, so only the
    // row's building, layout and paint are timed.
    QImage canvas(QSize(720, 400) * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    QPainter p(&canvas);
    for (auto _ : state) {
        CardRow row(m, BubbleFlags {}, environment(), nullptr);
        const int h = row.heightForWidth(720);
        row.paint(p, {theme, theme.lists, 720, h, QRect(0, 0, 720, h), dpr});
    }
}
BENCHMARK(BM_PatchedCardFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's resources are made available after QApplication exists and before any card
    // is built or painted.
    ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
