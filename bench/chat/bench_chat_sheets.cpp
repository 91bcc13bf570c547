// The chat's sheets: forward-target filtering over 1,000 chats per keystroke (goal ≤ 2 ms), the
// emoji panel's opening (≤ 30 ms) and tab switch (≤ 8 ms) at 2× with glyphs cached, and the
// seen-by sheet of a 500-member room (≤ 30 ms).

#include <QApplication>

#include <benchmark/benchmark.h>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/utils/formatters.h"
#include "src/features/chat/sheets/emoji_picker_panel.h"
#include "src/features/chat/sheets/seen_by_sheet.h"
#include "src/features/chat/sheets/sheet_rules.h"

using namespace tl;

namespace {

// Builds n chats with ids g0, g1, and so on. Odd indices get a "Phòng Kỹ thuật số" name and even
// ones a "Nhóm dự án" name, so about half the chats share a name that starts with "Ph". Indices
// divisible by 3 (0, 3, 6…) are announcement groups and the rest are normal.
QList<GroupWithPreview> chats(int n)
{
    QList<GroupWithPreview> out;
    for (int i = 0; i < n; ++i) {
        GroupWithPreview g;
        g.group.id = QStringLiteral("g%1").arg(i);
        g.group.name = i % 2 ? QStringLiteral("Phòng Kỹ thuật số %1").arg(i) : QStringLiteral("Nhóm dự án %1").arg(i);
        g.group.type = i % 3 ? GroupType::Normal : GroupType::Announcement;
        out.append(g);
    }
    return out;
}

void BM_ForwardFilterKeystroke(benchmark::State& state)
{
    // The candidate list is built once, outside the timed loop, so each iteration times only
    // filterTargets for one keystroke.
    const auto candidates = sheets::forwardCandidates(chats(1000), {}, QString());
    // The queries grow the way typing does, and the last two add a space and diacritics. i++ % 6
    // cycles through them, so the eighth iteration (i = 7) filters with "ph" again.
    const QStringList typed {QStringLiteral("p"), QStringLiteral("ph"), QStringLiteral("pho"), QStringLiteral("phon"),
        QStringLiteral("phong k"), QStringLiteral("phòng kỹ")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sheets::filterTargets(candidates, typed.at(i++ % typed.size())));
}
BENCHMARK(BM_ForwardFilterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_EmojiPanelOpen(benchmark::State& state)
{
    QWidget window;
    window.resize(360, 320);
    window.show();
    // Without this throwaway panel, the first timed iteration would pay the one-time glyph cost
    // alone and skew the mean.
    delete new EmojiPickerPanel(300, &window); // the process's glyph images made once
    for (auto _ : state) {
        // Each iteration times construction, sizing, showing and one full render through grab().
        // Deleting the panel inside the loop stops children from piling up on the window.
        auto* panel = new EmojiPickerPanel(300, &window);
        panel->resize(360, 300);
        panel->show();
        benchmark::DoNotOptimize(panel->grab());
        delete panel;
    }
}
BENCHMARK(BM_EmojiPanelOpen)->Unit(benchmark::kMillisecond);

void BM_EmojiTabSwitch(benchmark::State& state)
{
    QWidget window;
    window.resize(360, 320);
    auto* panel = new EmojiPickerPanel(300, &window);
    panel->resize(360, 300);
    window.show();
    // All seven categories are rendered once before timing, so the loop measures switches between
    // tabs already drawn. ++c % 7 starts at category 1 and wraps from 6 to 0.
    for (int c = 0; c < 7; ++c) {
        panel->setCategory(c);
        panel->grab();
    }
    int c = 0;
    for (auto _ : state) {
        panel->setCategory(++c % 7);
        benchmark::DoNotOptimize(panel->grab());
    }
}
BENCHMARK(BM_EmojiTabSwitch)->Unit(benchmark::kMillisecond);

void BM_SeenByOpen500(benchmark::State& state)
{
    // lastReadAt is created + i·7 − 600 seconds. Member 1 read 593 s before the room's creation
    // time and member 101 read 107 s after it. Even member 499 (2,893 s) stays inside the hour
    // before now. Members with i % 4 == 0 have no read time.
    const QDateTime created = QDateTime::currentDateTime().addSecs(-3600);
    QList<MemberRead> members;
    for (int i = 0; i < 500; ++i) {
        MemberRead m;
        m.userId = QStringLiteral("u%1").arg(i);
        m.displayName = QStringLiteral("Thành viên %1").arg(i);
        if (i % 4)
            m.lastReadAt = created.addSecs(i * 7 - 600);
        members.append(m);
    }
    state::ProviderContainer container;
    QWidget window;
    window.resize(500, 800);
    // The container is attached to the parent window before any sheet is built with that same
    // container.
    state::attachContainer(&window, &container);
    window.show();
    for (auto _ : state) {
        auto* sheet = new SeenBySheet(container, QStringLiteral("g"), created, 480, &window);
        sheet->showMembers(members);
        sheet->resize(500, 560);
        sheet->show();
        benchmark::DoNotOptimize(sheet->grab());
        delete sheet;
    }
}
BENCHMARK(BM_SeenByOpen500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both variables must be set before QApplication is constructed, because the platform plugin
    // and scale factor are read at startup. The factor of 2 gives the 2× rendering these figures
    // describe.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // Formatters are installed once, before any benchmark builds a sheet.
    Formatters::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
