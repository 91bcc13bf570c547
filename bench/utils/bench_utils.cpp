// Hot paths of the shared text functions: search over a large member list on every keystroke,
// and converting office HTML pasted from the clipboard.

#include "src/core/utils/text_format_utils.h"
#include "src/core/utils/vn_search.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The fixed seed 42 gives every run the same list. With 16 × 10 × 34 = 5,440 possible
// combinations, 100,000 names contain many duplicates.
QStringList vietnameseNames(int count)
{
    static const QStringList family {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng",
        "Bùi", "Đỗ", "Hồ", "Ngô", "Dương", "Lý"};
    static const QStringList middle {"Văn", "Thị", "Hữu", "Đức", "Minh", "Ngọc", "Thanh", "Quốc", "Xuân", "Thu"};
    static const QStringList given {"Anh", "Ánh", "Bảo", "Châu", "Dũng", "Giang", "Hà", "Hải", "Hằng", "Hiếu", "Hương",
        "Khánh", "Lan", "Linh", "Long", "Mai", "Nam", "Nga", "Ngọc", "Nhung", "Phúc", "Phương", "Quân", "Quỳnh", "Sơn",
        "Tâm", "Thảo", "Thắng", "Trang", "Tuấn", "Tùng", "Uyên", "Việt", "Yến"};
    QRandomGenerator rng(42);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each part comes from a bounded draw in [0, size), so every index is valid.
        names << family[int(rng.bounded(int(family.size())))] + ' ' + middle[int(rng.bounded(int(middle.size())))] + ' '
                + given[int(rng.bounded(int(given.size())))];
    }
    return names;
}

const QStringList& names()
{
    // Built on the first call only and shared by all benchmarks, so its cost never enters a timed
    // loop.
    static const QStringList n = vietnameseNames(100'000);
    return n;
}

// One keystroke over 100,000 rows whose folded copies are kept.
void BM_VnContainsFoldedRows(benchmark::State& state)
{
    // The folded rows are built before the loop, so keeping the copies costs nothing per
    // keystroke.
    std::vector<tl::VnSearchText> rows;
    rows.reserve(size_t(names().size()));
    for (const QString& name : names())
        rows.emplace_back(name);
    // Argument 0 uses an unaccented lowercase query, and argument 1 uses an accented, capitalized
    // one.
    const QString query = state.range(0) == 0 ? QStringLiteral("nguyen thi a") : QStringLiteral("Thị Ánh");
    for (auto _ : state) {
        // Constructed inside the loop, so preparing the query counts as part of each keystroke.
        const tl::VnQuery q(query);
        int hits = 0;
        for (const auto& row : rows)
            hits += q.matches(row);
        benchmark::DoNotOptimize(hits);
    }
    // Reports rows scanned: iterations times 100,000.
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}
BENCHMARK(BM_VnContainsFoldedRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same without kept copies: every row folded again.
void BM_VnContainsPlain(benchmark::State& state)
{
    for (auto _ : state) {
        int hits = 0;
        // Takes the raw strings directly, with no prepared rows.
        for (const QString& name : names())
            hits += tl::vnContains(name, QStringLiteral("nguyen thi a"));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_VnContainsPlain)->Unit(benchmark::kMillisecond);

// Roughly what a word processor puts on the clipboard: styled paragraphs and runs, lists kept
// as paragraphs, tables, line breaks with attributes, conditional comments.
QString officeHtml(qsizetype targetSize)
{
    QString body;
    int i = 0;
    // Appends three blocks per round until the body reaches targetSize. The body therefore
    // overshoots by up to one round, and its size counts UTF-16 units, not bytes.
    while (body.size() < targetSize) {
        ++i;
        body += QStringLiteral(
            "<p class=MsoNormal style='margin-bottom:0cm;line-height:normal'><b><span lang=VI "
            "style='font-size:14.0pt;font-family:\"Times New Roman\",serif;color:#1F3864'>Mục %1. Báo cáo "
            "tiến độ</span></b><span style='font-size:13.0pt;font-family:\"Times New "
            "Roman\",serif'><o:p></o:p></span></p>\r\n")
                    .arg(i);
        body += QStringLiteral(
            "<p class=MsoListParagraphCxSpFirst style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'><![if "
            "!supportLists]><span style='font-family:Symbol'>·<span style='font:7.0pt \"Times New "
            "Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </span></span><![endif]><span style='font-size:13.0pt;"
            "font-family:\"Times New Roman\",serif'>Hoàn thành <i>kiểm thử</i> và <u>bàn giao</u> cho khách "
            "hàng<br style='mso-special-character:line-break'>đúng hạn &amp; đủ hồ sơ</span></p>\r\n");
        body += QStringLiteral(
            "<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0 style='border-collapse:collapse;"
            "border:none'><tr style='height:14.2pt'><td width=200 valign=top style='width:150.0pt;border:solid "
            "windowtext 1.0pt;padding:0cm 5.4pt 0cm 5.4pt'><p class=MsoNormal><span style='font-weight:bold;"
            "background-color:yellow'>Hạng mục</span></p></td><td width=200 valign=top style='width:150.0pt'>"
            "<p class=MsoNormal style='text-decoration:line-through'>Đã huỷ</p></td></tr></table>\r\n");
    }
    // Wraps the body in the head and the StartFragment/EndFragment markers that clipboard HTML
    // carries.
    return QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta charset=utf-8><style>"
                          "<!-- p.MsoNormal {margin:0cm; font-size:11.0pt;} --></style></head><body lang=VI "
                          "style='tab-interval:36.0pt'><!--StartFragment-->")
        + body + QStringLiteral("<!--EndFragment--></body></html>");
}

void BM_HtmlToMarkdownOffice(benchmark::State& state)
{
    // The sizes come from the registered arguments: 1 MiB and 64 KiB worth of UTF-16 units.
    const QString html = officeHtml(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tl::TextFormatUtils::htmlToMarkdown(html));
    // html.size() counts UTF-16 units, so the reported rate is per character rather than per
    // encoded byte.
    state.SetBytesProcessed(state.iterations() * int64_t(html.size()));
}
BENCHMARK(BM_HtmlToMarkdownOffice)->Arg(1 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void BM_MarkdownToHtml(benchmark::State& state)
{
    QString text;
    // Repeats the line until the text holds at least 4,096 characters.
    while (text.size() < 4096)
        text += QStringLiteral("Một **đậm** và *nghiêng*, __gạch__ ~~xoá~~\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(tl::TextFormatUtils::markdownToHtml(text));
}
BENCHMARK(BM_MarkdownToHtml)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
