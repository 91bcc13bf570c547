// Painting a list of 1,000 people: each row an avatar with initials or an icon on the name's
// colour and the name with emoji drawn as glyphs. Caches are warm after the first frame; the
// figure to watch is the time of one frame after that.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

#include "src/core/theme/app_theme.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/user_avatar.h"

namespace {

constexpr int kRows = 1000;
constexpr qreal kRowHeight = 56;
constexpr qreal kRadius = 20;

struct Row {
    QString name;
    bool icon;
    std::unique_ptr<tl::EmojiTextLayout> layout;
};

std::vector<Row>& rows()
{
    static std::vector<Row> all = [] {
        const QStringList first = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng"};
        const QStringList last = {"An", "Bình", "Chi", "Dũng", "Giang", "Hà", "Khánh", "Linh", "Minh", "Ngọc", "Quân"};
        const QStringList emoji = {"", " 😀", " ❤️", " 🎉", " 👍", " 🔥", "", " ☕", " 🌸", " 🚀"};
        std::vector<Row> out;
        const tl::TextStyle style = tl::AppTheme::light().text.titleSmall;
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.name = first.at(i % first.size()) + QStringLiteral(" Văn ") + last.at((i / 7) % last.size())
                + emoji.at(i % emoji.size()) + QString::number(i);
            r.icon = i % 5 == 0;
            r.layout = std::make_unique<tl::EmojiTextLayout>(r.name, style.font(), style.size, 1);
            r.layout->layout(260);
            out.push_back(std::move(r));
        }
        return out;
    }();
    return all;
}

void paintFrame(QImage& target, int firstRow, int count)
{
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, 360, 800), Qt::white);
    const QColor text = QColor::fromRgba(0xFF111827);
    for (int i = 0; i < count; ++i) {
        const Row& r = rows()[(firstRow + i) % kRows];
        // Rows wrap over the visible height: the same work as a tall list, in a small target.
        const qreal y = std::fmod(i * kRowHeight, 800 - kRowHeight);
        const QRectF avatar(12, y + 8, 2 * kRadius, 2 * kRadius);
        if (r.icon)
            tl::avatar::paintIcon(&p, avatar, r.name, QString());
        else
            tl::avatar::paintInitials(&p, avatar, r.name);
        r.layout->draw(&p, QPointF(64, y + 18), text);
    }
}

void BM_PaintThousandAvatarRows(benchmark::State& state)
{
    const qreal dpr = state.range(0) / 100.0;
    QImage target(qCeil(360 * dpr), qCeil(800 * dpr), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    paintFrame(target, 0, kRows); // the first frame fills the caches
    for (auto _ : state) {
        paintFrame(target, 0, kRows);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_PaintThousandAvatarRows)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

// A scrolling list paints only the rows on screen: about 15 rows of 56 px in an 800-px view.
void BM_ScrollFrameOfTheList(benchmark::State& state)
{
    const qreal dpr = state.range(0) / 100.0;
    QImage target(qCeil(360 * dpr), qCeil(800 * dpr), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    int first = 0;
    paintFrame(target, 0, kRows);
    for (auto _ : state) {
        paintFrame(target, first, 15);
        first = (first + 3) % kRows;
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ScrollFrameOfTheList)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_InitialsAndColour(benchmark::State& state)
{
    for (auto _ : state) {
        for (const Row& r : rows()) {
            benchmark::DoNotOptimize(tl::avatar::nameColorIndex(r.name));
            benchmark::DoNotOptimize(tl::avatar::initials(r.name));
        }
    }
}
BENCHMARK(BM_InitialsAndColour)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tl::ensureAppResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
