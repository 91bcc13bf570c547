// Message bubbles: a text bubble laid out again from its cached shaping, the first layout of a
// 2,000-character text and of a 20 KB HTML body, and one paint of 40 mixed bubbles at 1x and 2x.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include "src/features/chat/widgets/message_bubble.h"

using namespace tl;

namespace {

std::shared_ptr<const BubbleEnvironment> environment()
{
    static auto env = [] {
        auto e = std::make_shared<BubbleEnvironment>();
        e->theme = AppTheme::light();
        e->windowWidth = 1000;
        e->currentUserId = QStringLiteral("me");
        e->now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        return e;
    }();
    return env;
}

QString sentence(int i)
{
    static const QStringList s = {
        QStringLiteral("Chào cả nhóm 👋, sáng nay mình họp giao ban lúc 9 giờ nhé! "),
        QStringLiteral("Xem chi tiết tại https://intranet.invalid/tai-lieu/huong-dan nhé @Bình An\u200B "),
        QStringLiteral("Đồng ý với phương án thứ hai, chi phí hợp lý hơn và triển khai nhanh hơn 👍 "),
    };
    return s[i % s.size()];
}

Message textMessage(int chars)
{
    Message m;
    m.id = QStringLiteral("t");
    m.senderId = QStringLiteral("u1");
    m.sender.displayName = QStringLiteral("Bình An");
    m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    for (int i = 0; m.content.size() < chars; ++i)
        m.content += sentence(i);
    m.content.truncate(chars);
    return m;
}

Message htmlMessage(int bytes)
{
    Message m = textMessage(10);
    m.contentType = ContentType::Html;
    m.content.clear();
    for (int i = 0; m.content.toUtf8().size() < bytes; ++i)
        m.content += QStringLiteral("<p><b>Mục %1</b> <i>ghi chú</i> <span style=\"font-size:18px;color:#c00\">quan "
                                    "trọng</span> <a href=\"https://intranet.invalid/%1\">liên kết</a></p>")
                         .arg(i);
    return m;
}

QJsonObject picture(int i)
{
    return {{"file_name", QStringLiteral("a%1.jpg").arg(i)},
        {"url", QStringLiteral("https://files.invalid/a%1.jpg").arg(i)}, {"width", 1600}, {"height", 1200},
        {"mime_type", "image/jpeg"}};
}

std::vector<std::unique_ptr<MessageBubble>> mixed(int count, int only = -1)
{
    std::vector<std::unique_ptr<MessageBubble>> out;
    const MessageReaction heart {QStringLiteral("me"), QStringLiteral("heart"), QStringLiteral("Tôi"), std::nullopt};
    for (int i = 0; i < count; ++i) {
        Message m = textMessage(40 + (i * 37) % 300);
        m.id = QString::number(i);
        BubbleFlags f {.own = i % 3 == 0};
        switch (only >= 0 ? only : i % 6) {
        case 1:
            m = htmlMessage(400);
            break;
        case 2: {
            m.contentType = ContentType::Image;
            QJsonArray files;
            for (int k = 0; k < 7; ++k)
                files.append(picture(k));
            m.metadata = {{"files", files}};
            break;
        }
        case 3:
            m.contentType = ContentType::Video;
            m.metadata = {{"file_name", "v.mp4"}, {"url", "https://files.invalid/v.mp4"}, {"mime_type", "video/mp4"}};
            break;
        case 4:
            m.metadata = {{"kind", "sticker"}, {"sticker", StatusSticker::all().first().key}};
            break;
        default:
            break;
        }
        m.reactions = {heart};
        out.push_back(std::make_unique<MessageBubble>(m, f, environment()));
    }
    return out;
}

void BM_TextBubbleRelayout(benchmark::State& state)
{
    MessageBubble b(textMessage(300), {}, environment());
    b.heightForWidth(700);
    b.heightForWidth(600);
    int w = 700;
    for (auto _ : state) {
        w = w == 700 ? 600 : 700; // each pass lays the bubble out for a new width
        benchmark::DoNotOptimize(b.heightForWidth(w));
    }
}
BENCHMARK(BM_TextBubbleRelayout)->Unit(benchmark::kMicrosecond);

// A bubble of the same fonts stays alive, as the ones on screen do: without it the font cache
// drops the colour emoji face between iterations and every pass pays for loading it again.
void BM_FirstLayoutText2000(benchmark::State& state)
{
    const Message m = textMessage(2000);
    MessageBubble onScreen(m, {}, environment());
    onScreen.heightForWidth(700);
    for (auto _ : state) {
        MessageBubble b(m, {}, environment());
        benchmark::DoNotOptimize(b.heightForWidth(700));
    }
}
BENCHMARK(BM_FirstLayoutText2000)->Unit(benchmark::kMicrosecond);

void BM_FirstLayoutHtml20K(benchmark::State& state)
{
    const Message m = htmlMessage(20 * 1024);
    MessageBubble onScreen(textMessage(2000), {}, environment());
    onScreen.heightForWidth(700);
    for (auto _ : state) {
        MessageBubble b(m, {}, environment());
        benchmark::DoNotOptimize(b.heightForWidth(700));
    }
}
BENCHMARK(BM_FirstLayoutHtml20K)->Unit(benchmark::kMicrosecond);

void BM_Paint40Mixed(benchmark::State& state)
{
    const qreal dpr = state.range(0);
    const int width = 720;
    auto rows = mixed(40, int(state.range(1)));
    int total = 0, tallest = 0;
    for (auto& r : rows) {
        total += r->heightForWidth(width);
        tallest = std::max(tallest, r->heightForWidth(width));
    }
    // Each row paints over the same canvas, so the figure is the bubbles' painting, not the
    // clearing of a 10,000-px image.
    QImage canvas(QSize(width, tallest) * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::white);
    const AppTheme& theme = environment()->theme;
    const auto paintAll = [&] {
        QPainter p(&canvas);
        for (auto& r : rows) {
            const int h = r->heightForWidth(width);
            r->paint(p, {theme, theme.lists, width, h, QRect(0, 0, width, h), dpr});
        }
    };
    paintAll(); // icons, emoji and glyph caches warm, as on screen after the first frame
    for (auto _ : state)
        paintAll();
    state.counters["rows_px_high"] = total;
}
BENCHMARK(BM_Paint40Mixed)->Args({1, -1})->Args({2, -1})->Unit(benchmark::kMillisecond);
// One kind at a time, to see where the time goes.
BENCHMARK(BM_Paint40Mixed)->ArgsProduct({{1}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
