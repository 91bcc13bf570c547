// Bubble bodies with state: a bot post of 50 KB HTML repainted from its layout, a poll of 500
// votes rebuilt and painted after a change, and the wallpaper over a 1920×1080 viewport at 2x once
// its tile exists.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "src/features/chat/widgets/bot_post_card.h"
#include "src/features/chat/widgets/chat_wallpaper.h"
#include "src/features/chat/widgets/poll_card_content.h"

using namespace tl;

namespace {

std::shared_ptr<const BubbleEnvironment> environment()
{
    static auto env = [] {
        auto e = std::make_shared<BubbleEnvironment>();
        e->theme = AppTheme::light();
        e->windowWidth = 1200;
        e->currentUserId = QStringLiteral("me");
        e->now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        return e;
    }();
    return env;
}

Message htmlPost(int bytes)
{
    Message m;
    m.id = QStringLiteral("b");
    m.senderId = QStringLiteral("bot");
    m.sender.displayName = QStringLiteral("Bot Thông báo");
    m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    m.contentType = ContentType::Html;
    m.content = QStringLiteral("<style>p{color:red}</style>");
    for (int i = 0; m.content.toUtf8().size() < bytes; ++i)
        m.content
            += QStringLiteral("<div class=\"row\" style=\"background-image:url(x);height:20px;color:#333\"><b>Việc "
                              "%1</b> sắp đến hạn — <a href=\"https://viec.invalid/%1\">mở</a></div>")
                   .arg(i);
    return m;
}

// A 50 KB post is laid out once; each frame repaints one screen of it.
void BM_BotPost50KRepaint(benchmark::State& state)
{
    BotPostCard card(htmlPost(50 * 1024), {}, environment(), {}, false, true);
    const int width = 900;
    const int h = card.heightForWidth(width);
    const AppTheme& theme = environment()->theme;
    QImage canvas(width, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const QRect clip(0, 0, width, 1000);
    card.paint(p, {theme, theme.lists, width, h, clip, 1});
    for (auto _ : state)
        card.paint(p, {theme, theme.lists, width, h, clip, 1});
    state.counters["card_px_high"] = h;
}
BENCHMARK(BM_BotPost50KRepaint)->Unit(benchmark::kMicrosecond);

// A vote arrives: the card is built from the new snapshot, laid out and painted.
void BM_Poll500VotesAfterAChange(benchmark::State& state)
{
    Poll poll;
    poll.id = QStringLiteral("p");
    poll.question = QStringLiteral("Địa điểm du lịch hè năm nay?");
    for (int i = 0; i < 6; ++i)
        poll.options.append(PollOption {.text = QStringLiteral("Lựa chọn %1").arg(i + 1)});
    QList<PollVote> votes;
    for (int i = 0; i < 500; ++i)
        votes.append(PollVote {.userId = QStringLiteral("u%1").arg(i),
            .optionIndex = i % 6,
            .displayName = QStringLiteral("Người %1").arg(i)});
    Message m;
    m.id = QStringLiteral("m");
    QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const AppTheme& theme = environment()->theme;
    for (auto _ : state) {
        PollCardContent card(m, {.poll = poll, .votes = votes}, QStringLiteral("u1"), theme);
        const QSizeF size = card.size(360);
        card.paint(p, QRectF(QPointF(0, 0), size), theme.scheme.onSurface, 1);
    }
}
BENCHMARK(BM_Poll500VotesAfterAChange)->Unit(benchmark::kMicrosecond);

void BM_Wallpaper1080pAt2x(benchmark::State& state)
{
    auto tile = ChatWallpaper::tile();
    tile.waitForFinished();
    QImage canvas(3840, 2160, QImage::Format_RGB32); // as an opaque window's backing store
    canvas.setDevicePixelRatio(2);
    QPainter p(&canvas);
    const QRect area(0, 0, 1920, 1080);
    ChatWallpaper::paint(p, area, area, false);
    for (auto _ : state)
        ChatWallpaper::paint(p, area, area, state.range(0) != 0);
}
BENCHMARK(BM_Wallpaper1080pAt2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
