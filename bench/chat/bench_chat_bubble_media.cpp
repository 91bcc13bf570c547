// Bubble bodies with state: a bot post of 50 KB HTML repainted from its layout, a poll of 500
// votes rebuilt and painted after a change (and repainted), the wallpaper over a 1920×1080
// viewport at 2x once its tile exists, and 200 file cards seen for the first time while scrolling.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/features/chat/media/room_bubble_states.h"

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

// The same at a pixel ratio of 2, a 1080-px high viewport of the card.
void BM_BotPost50KRepaintAt2x(benchmark::State& state)
{
    BotPostCard card(htmlPost(50 * 1024), {}, environment(), {}, false, true);
    const int width = 900;
    const int h = card.heightForWidth(width);
    const AppTheme& theme = environment()->theme;
    QImage canvas(width * 2, 2160, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    QPainter p(&canvas);
    const QRect clip(0, 0, width, 1080);
    card.paint(p, {theme, theme.lists, width, h, clip, 2});
    for (auto _ : state)
        card.paint(p, {theme, theme.lists, width, h, clip, 2});
}
BENCHMARK(BM_BotPost50KRepaintAt2x)->Unit(benchmark::kMicrosecond);

// A vote arrives: the card is built from the new snapshot, laid out and painted.
struct PollFixture {
    Poll poll;
    QList<PollVote> votes;
    PollFixture()
    {
        poll.id = QStringLiteral("p");
        poll.question = QStringLiteral("Địa điểm du lịch hè năm nay, cho cả nhóm và gia đình đi cùng?");
        for (int i = 0; i < 6; ++i)
            poll.options.append(PollOption {.text = QStringLiteral("Lựa chọn số %1 của cuộc bình chọn").arg(i + 1)});
        for (int i = 0; i < 500; ++i)
            votes.append(PollVote {.userId = QStringLiteral("u%1").arg(i),
                .optionIndex = i % 6,
                .displayName = QStringLiteral("Người %1").arg(i)});
    }
};

// The card of a poll of 500 votes repainted from its layout (a frame while scrolling).
void BM_Poll500VotesRepaint(benchmark::State& state)
{
    const PollFixture f;
    QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const AppTheme& theme = environment()->theme;
    PollCardContent card(Message {}, {.poll = f.poll, .votes = f.votes}, QStringLiteral("u1"), theme);
    const QSizeF size = card.size(360);
    card.paint(p, QRectF(QPointF(0, 0), size), theme.scheme.onSurface, 1);
    for (auto _ : state)
        card.paint(p, QRectF(QPointF(0, 0), size), theme.scheme.onSurface, 1);
}
BENCHMARK(BM_Poll500VotesRepaint)->Unit(benchmark::kMicrosecond);

void BM_Poll500VotesAfterAChange(benchmark::State& state)
{
    const PollFixture f;
    Message m;
    m.id = QStringLiteral("m");
    QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    const AppTheme& theme = environment()->theme;
    for (auto _ : state) {
        PollCardContent card(m, {.poll = f.poll, .votes = f.votes}, QStringLiteral("u1"), theme);
        const QSizeF size = card.size(360);
        card.paint(p, QRectF(QPointF(0, 0), size), theme.scheme.onSurface, 1);
    }
}
BENCHMARK(BM_Poll500VotesAfterAChange)->Unit(benchmark::kMicrosecond);

// A 1920×1080 viewport at 2x on an opaque window's backing store, its wallpaper composed once.
struct WallpaperFrame {
    QImage canvas {3840, 2160, QImage::Format_RGB32};
    QPainter p;
    const QRect area {0, 0, 1920, 1080};
    WallpaperFrame()
    {
        QFuture<QImage> tile = ChatWallpaper::tile();
        tile.waitForFinished();
        canvas.setDevicePixelRatio(2);
        p.begin(&canvas);
        ChatWallpaper::paint(p, area, area, false);
    }
};

void BM_Wallpaper1080pAt2x(benchmark::State& state)
{
    WallpaperFrame f;
    for (auto _ : state)
        ChatWallpaper::paint(f.p, f.area, f.area, state.range(0) != 0);
}
BENCHMARK(BM_Wallpaper1080pAt2x)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a frame of a playing voice clip or a spinner costs under the same wallpaper: only its row
// (72 px of the 1920-px width) is repainted.
void BM_WallpaperOneRowAt2x(benchmark::State& state)
{
    WallpaperFrame f;
    for (auto _ : state)
        ChatWallpaper::paint(f.p, f.area, QRect(0, 600, 1920, 72), false);
}
BENCHMARK(BM_WallpaperOneRowAt2x)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A bot room's frame: the list paints the wallpaper only around its cards (posts 150 px high with
// the card's 12-px sides, 6-px gaps and 14-px rounded ends), not under their opaque surfaces.
void BM_WallpaperAroundCardsAt2x(benchmark::State& state)
{
    WallpaperFrame f;
    QRegion bare(f.area);
    for (int top = 0; top < 1080; top += 162)
        bare -= QRect(12, top + 6 + 14, 1920 - 24, 150 - 28);
    for (auto _ : state) {
        for (const QRect& r : bare)
            ChatWallpaper::paint(f.p, f.area, r, false);
    }
}
BENCHMARK(BM_WallpaperAroundCardsAt2x)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the wallpaper: one opaque copy of a whole 1920×1080 frame at 2x, the least any
// full-window background costs on the raster engine.
void BM_FrameCopy1080pAt2x(benchmark::State& state)
{
    QImage source(3840, 2160, QImage::Format_RGB32);
    source.fill(Qt::darkGreen);
    source.setDevicePixelRatio(2);
    QImage canvas(3840, 2160, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(2);
    QPainter p(&canvas);
    for (auto _ : state)
        p.drawImage(QPointF(0, 0), source);
}
BENCHMARK(BM_FrameCopy1080pAt2x)->Unit(benchmark::kMillisecond);

// 200 file cards seen for the first time, as while scrolling a long history: each gets its body
// (the earlier-copy lookup is queued for a worker) and is painted. The UI thread's share only.
void BM_FileCards200FirstSight(benchmark::State& state)
{
    QTemporaryDir root;
    auto downloads = std::make_shared<FileDownloadService>(
        root.filePath(QStringLiteral("docs")), root.filePath(QStringLiteral("tmp")));
    state::ProviderContainer container;
    container.overrideWith(fileDownloadServiceProvider, [downloads](state::Ref&) { return downloads; });
    container.overrideWith(
        currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
    QWidget owner;
    state::attachContainer(&owner, &container);
    QList<Message> cards;
    for (int i = 0; i < 200; ++i) {
        Message m;
        m.id = QStringLiteral("f%1").arg(i);
        m.contentType = ContentType::File;
        m.metadata = QJsonObject {{"file_name", QStringLiteral("bao cao %1.pdf").arg(i)}, {"file_size", 245760},
            {"url", QStringLiteral("https://files.invalid/%1.pdf").arg(i)}, {"mime_type", "application/pdf"}};
        cards.append(m);
    }
    const AppTheme& theme = environment()->theme;
    QImage canvas(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    for (auto _ : state) {
        state.PauseTiming();
        auto states = std::make_unique<RoomBubbleStates>(container, QStringLiteral("g"), &owner);
        state.ResumeTiming();
        for (const Message& m : cards) {
            const auto body = states->contentFor(m, false, theme);
            body->paint(p, QRectF(QPointF(0, 0), body->size(280)), theme.scheme.onSurface, 1);
        }
        state.PauseTiming();
        states.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FileCards200FirstSight)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
