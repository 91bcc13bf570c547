// The room's painted history as the user meets it: opening a room from its first page of data
// to the first painted page (goal ≤ 50 ms), one scroll frame through 5,000 loaded mixed messages
// with decoded pictures (goal ≤ 4 ms at 1x, ≤ 8 ms at 2x: run again with QT_SCALE_FACTOR=2), and
// the heap those 5,000 messages take above an empty room after scrolling all of them (goal
// ≤ 30 MiB; counter "heap_mib").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QVBoxLayout>

#include <malloc.h>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/chat_room_history.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

const QDateTime kBase(QDate(2026, 10, 1), QTime(8, 0));
constexpr int kPictures = 12;

QString pictureUrl(int i)
{
    return QStringLiteral("https://files.invalid/anh-%1.jpg").arg(i % kPictures);
}

QJsonObject picture(int i)
{
    return {{"file_name", QStringLiteral("anh-%1.jpg").arg(i)}, {"url", pictureUrl(i)}, {"width", 1600},
        {"height", 1200}, {"file_size", 420000}, {"mime_type", "image/jpeg"}};
}

// One message of each look in turn: plain and long text with reactions, HTML, a picture, a grid,
// a file, a system line, a leave card, a sticker, a reply.
Message mixedMessage(int i)
{
    static const QStringList texts {QStringLiteral("Chào cả nhóm 👋, sáng nay họp giao ban lúc 9 giờ nhé!"),
        QStringLiteral("Xem chi tiết tại https://intranet.invalid/tai-lieu nhé @Bình An\u200B, có gì hỏi mình."),
        QStringLiteral("Đồng ý với phương án thứ hai: chi phí hợp lý hơn, triển khai nhanh hơn và ít rủi ro "
                       "hơn cho đội vận hành trong quý tới. Mình sẽ gửi bảng so sánh chi tiết sau 👍")};
    Message m;
    m.id = QStringLiteral("m%1").arg(i);
    m.groupId = QStringLiteral("g1");
    m.senderId = i % 4 == 0 ? QStringLiteral("me") : QStringLiteral("u%1").arg(i % 5);
    m.sender.displayName = QStringLiteral("Người %1").arg(i % 5);
    m.createdAt = kBase.addSecs(qint64(i) * 97);
    m.content = texts[i % texts.size()];
    switch (i % 10) {
    case 1:
        m.contentType = ContentType::Html;
        m.content
            = QStringLiteral("<p><b>Báo cáo</b> <i>tuần %1</i>: <span style=\"color:#c00\">xong</span> "
                             "<a href=\"https://intranet.invalid/%1\">mở</a></p><ul><li>một</li><li>hai</li></ul>")
                  .arg(i);
        break;
    case 2:
        m.contentType = ContentType::Image;
        m.content.clear();
        m.metadata = picture(i);
        break;
    case 3: {
        m.contentType = ContentType::Image;
        m.content.clear();
        QJsonArray files;
        for (int k = 0; k < 4; ++k)
            files.append(picture(i + k));
        m.metadata = {{"files", files}};
        break;
    }
    case 4:
        m.contentType = ContentType::File;
        m.content = QStringLiteral("bao-cao-%1.pdf").arg(i);
        m.metadata = {{"file_name", m.content}, {"url", "https://files.invalid/bao-cao.pdf"}, {"file_size", 240000},
            {"mime_type", "application/pdf"}};
        break;
    case 5:
        m.contentType = ContentType::System;
        m.content = QStringLiteral("Người %1 đã thêm Người %2 vào nhóm").arg(i % 5).arg((i + 1) % 5);
        break;
    case 6:
        m.metadata = {{"kind", "leave_request"}, {"request_id", QStringLiteral("r%1").arg(i)}, {"type", "annual"},
            {"approver_id", "me"}, {"requester_name", "Hoa"}, {"status", "pending"}};
        m.content = QStringLiteral("Đơn nghỉ phép");
        break;
    case 7:
        m.reactions = {{QStringLiteral("me"), QStringLiteral("heart"), QStringLiteral("Tôi"), std::nullopt},
            {QStringLiteral("u1"), QStringLiteral("laugh"), QStringLiteral("An"), std::nullopt}};
        break;
    case 8:
        m.replyTo = QStringLiteral("m%1").arg(std::max(0, i - 3));
        m.replyInfo = ReplyInfo {*m.replyTo, texts[0], ContentType::Text, QStringLiteral("Người 1")};
        break;
    default:
        break;
    }
    return m;
}

class FixedMessages : public MessagesNotifier {
public:
    FixedMessages(QString groupId, QList<Message> messages)
        : MessagesNotifier(std::move(groupId))
        , messages_(std::move(messages))
    {
    }

protected:
    QCoro::Task<MessageList> build() override
    {
        QList<MessageRow> rows;
        rows.reserve(messages_.size());
        for (const Message& m : messages_)
            rows.append({std::make_shared<Message>(m), m.createdAt.toMSecsSinceEpoch() * 1000});
        co_return MessageList::sorted(rows);
    }

private:
    QList<Message> messages_;
};

QByteArray pictureBytes(int i)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, QColor::fromHsv((i * 30) % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((i * 30 + 120) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// A direct chat's history in a window of its own, its pictures' bytes already on hand.
struct Room {
    ProviderContainer c;
    std::unique_ptr<QWidget> window;
    ChatRoomHistory* history = nullptr;

    explicit Room(QList<Message> messages, QSize size = {900, 900})
    {
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("me"); });
        c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(); });
        c.overrideWith(groupListBackendProvider, [](Ref&) {
            GroupListBackend b;
            b.fetch = [](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
                GroupWithPreview g;
                g.group.id = QStringLiteral("g1");
                g.group.type = GroupType::Dm;
                g.dmPeerUserId = QStringLiteral("u1");
                g.dmPeerDisplayName = QStringLiteral("Bình An");
                co_return QList<GroupWithPreview> {g};
            };
            b.isMember = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
            b.updateMemberRow = [](QString, QString, QJsonObject) -> QCoro::Task<> { co_return; };
            b.markGroupRead = [](QString) -> QCoro::Task<> { co_return; };
            return b;
        });
        c.overrideWith(messagesProvider,
            [list = std::move(messages)](const QString& id) { return std::make_unique<FixedMessages>(id, list); });
        window = std::make_unique<QWidget>();
        window->setLayout(new QVBoxLayout);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(size);
        state::attachContainer(window.get(), &c);
        ThemeHost::install(window.get(), ThemeMode::Light);
        static QList<QByteArray> bytes = [] {
            QList<QByteArray> out;
            for (int i = 0; i < kPictures; ++i)
                out.append(pictureBytes(i));
            return out;
        }();
        ImageLoader* images = ImageLoader::of(window.get());
        for (int i = 0; i < kPictures; ++i)
            images->insert(pictureUrl(i), bytes[i]);
    }
    void open()
    {
        history = new ChatRoomHistory(c, QStringLiteral("g1"), window.get());
        window->layout()->addWidget(history);
        window->show();
    }
    list::ListView* view() const { return history->view(); }
    // Scrolls from the newest end to the oldest and back once, letting every picture decode.
    void scrollThrough()
    {
        auto* v = view();
        for (int guard = 0; guard < 20000 && v->distanceToEdge(list::Edge::Top) > 0; ++guard) {
            v->scrollBy(-400);
            v->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        for (int round = 0; round < 50; ++round) // the decodes finish on worker threads
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        v->scrollToEdge(list::Edge::Bottom);
        v->viewport()->repaint();
    }
};

QList<Message> mixed(int count)
{
    QList<Message> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(mixedMessage(i));
    return out;
}

// From the room's first page being there to its first painted page: the rows built, the
// visible ones laid out and painted.
void BM_OpenRoomFirstPage(benchmark::State& state)
{
    const QList<Message> page = mixed(30);
    {
        Room warm(page); // fonts, icons and the pictures' first decodes
        warm.open();
        warm.scrollThrough();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto room = std::make_unique<Room>(page);
        // The page's data is in the provider before the clock starts.
        room->c.read(messagesProvider(QStringLiteral("g1")));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        room->open();
        room->view()->viewport()->repaint();
        state.PauseTiming();
        if (room->view()->lastShownRow() < 0)
            state.SkipWithError("nothing painted");
        room.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRoomFirstPage)->Unit(benchmark::kMillisecond)->Iterations(30);

// One frame of a wheel scroll through 5,000 loaded messages: the list moves 60 px and paints.
void BM_ScrollFrame5000(benchmark::State& state)
{
    Room room(mixed(5000));
    room.open();
    room.scrollThrough();
    auto* v = room.view();
    int step = -60;
    for (auto _ : state) {
        // Stays well inside the history: neither the oldest end's page request nor the follow.
        if (v->distanceToEdge(list::Edge::Top) < 20000)
            step = 60;
        else if (v->distanceToEdge(list::Edge::Bottom) < 600)
            step = -60;
        v->scrollBy(step);
        v->viewport()->repaint();
    }
    state.counters["dpr"] = v->viewport()->devicePixelRatioF();
    state.counters["rows"] = v->source()->rowCount();
}
BENCHMARK(BM_ScrollFrame5000)->Unit(benchmark::kMillisecond);

qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The heap of 5,000 loaded messages above an empty room, both scrolled through.
void BM_HeapOf5000(benchmark::State& state)
{
    const QList<Message> messages = mixed(5000);
    const auto mibSince = [](qint64 before) { return double(heapBytes() - before) / (1024.0 * 1024.0); };
    double opened = 0, scrolled = 0;
    for (auto _ : state) {
        Room empty({});
        empty.open();
        empty.scrollThrough();
        QCoreApplication::processEvents();
        const qint64 before = heapBytes();
        {
            Room room(messages);
            room.open();
            room.view()->viewport()->repaint();
            QCoreApplication::processEvents();
            opened = mibSince(before); // the rows built, one screen laid out and painted
            room.scrollThrough();
            QCoreApplication::processEvents();
            scrolled = mibSince(before);
        }
    }
    state.counters["heap_mib_opened"] = opened;
    state.counters["heap_mib"] = scrolled;
}
BENCHMARK(BM_HeapOf5000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
