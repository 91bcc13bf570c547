// The chat list page over 1,000 groups and 1,000 colleagues: a new message moves one row (goal
// ≤ 1 ms, one move, no reset) and a search keystroke filters conversations and colleagues (goal
// ≤ 2 ms, folded names kept); and a topic thread of 500 comments in a room of 2,000 messages
// placing a new comment (goal ≤ 1 ms). Pasted queries of 500 characters or of emoji filter as
// fast as typed ones.

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/presence.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/chat_list_page.h"
#include "src/features/chat/views/history_rows.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

const QDateTime kBase(QDate(2026, 3, 2), QTime(8, 0));
constexpr int kGroups = 1000;
const QStringList kFamily {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Vũ", "Đặng", "Bùi"};
const QStringList kGiven {"Văn An", "Thị Bình", "Quang Cường", "Thu Hà", "Minh Đức", "Ngọc Lan"};

QString person(int i)
{
    return kFamily[i % kFamily.size()] + u' ' + kGiven[(i / 8) % kGiven.size()] + u' ' + QString::number(i);
}

QList<GroupWithPreview> groups()
{
    QList<GroupWithPreview> out;
    for (int i = 0; i < kGroups; ++i) {
        GroupWithPreview g;
        g.group.id = QStringLiteral("group-%1").arg(i);
        g.group.type = i % 3 ? GroupType::Normal : GroupType::Dm;
        g.group.name = g.group.type == GroupType::Dm ? QString() : QStringLiteral("Nhóm dự án %1").arg(i);
        if (g.group.type == GroupType::Dm) {
            g.dmPeerUserId = QStringLiteral("u%1").arg(i);
            g.dmPeerDisplayName = person(i);
        }
        g.lastMessageContent = QStringLiteral("Tin nhắn cuối của nhóm %1").arg(i);
        g.lastMessageContentType = ContentType::Text;
        g.lastMessageAt = kBase.addSecs((kGroups - i) * 7);
        g.lastMessageSender = QStringLiteral("Người gửi");
        g.lastMessageSenderId = QStringLiteral("u%1").arg(i % 50);
        g.unreadCount = i % 4;
        out << g;
    }
    return out;
}

const state::StateProvider<QList<GroupWithPreview>> benchGroups {[](Ref&) { return groups(); }};

struct Page {
    ProviderContainer c;
    std::unique_ptr<ChatListPage> page;
    Page()
    {
        c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("me"); });
        c.overrideWith(currentProfileProvider, [](Ref&) { return std::optional<Profile>(); });
        c.overrideWith(isUserOnlineProvider, [](Ref&, const QString&) { return false; });
        c.overrideWith(allProfilesProvider, [](Ref&) -> QCoro::Task<QList<Profile>> {
            QList<Profile> out;
            for (int i = 0; i < 1000; ++i) {
                Profile p;
                p.id = QStringLiteral("u%1").arg(i);
                p.displayName = person(i);
                out << p;
            }
            co_return out;
        });
        c.overrideWith(chatGroupsProvider,
            [](Ref& ref) { return state::AsyncValue<QList<GroupWithPreview>>::data(ref.watch(benchGroups)); });
        page = std::make_unique<ChatListPage>(c, [](const QString&) {});
        page->resize(420, 800);
        page->show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

void pageMovesOneRow(benchmark::State& state)
{
    Page p;
    QList<GroupWithPreview> list = p.c.read(benchGroups);
    int k = 0;
    for (auto _ : state) {
        // The last row gets a message and rises to the top.
        GroupWithPreview g = list.takeLast();
        g.lastMessageAt = kBase.addSecs(100000 + k++);
        g.unreadCount += 1;
        list.prepend(g);
        p.c.notifier(benchGroups)->setState(list);
    }
    if (p.page->resetCount() > 0)
        state.SkipWithError("the list was reset");
}
BENCHMARK(pageMovesOneRow)->Unit(benchmark::kMicrosecond);

void searchKeystroke(benchmark::State& state)
{
    Page p;
    auto* search = p.page->findChild<QLineEdit*>();
    const QStringList typed {"ng", "ngu", "nguy", "nguye", "nguyen", "nguyen v", "nguyen va", "nguyen van"};
    int k = 0;
    for (auto _ : state)
        search->setText(typed[k++ % typed.size()]);
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMicrosecond);

// Queries nobody types but anyone may paste: 500 characters, a run of emoji (the field's own
// layout of colour emoji costs more than the filter).
void pasteQueries(benchmark::State& state, const QStringList& typed)
{
    Page p;
    auto* search = p.page->findChild<QLineEdit*>();
    int k = 0;
    for (auto _ : state)
        search->setText(typed[k++ % typed.size()]);
}
void searchLongQuery(benchmark::State& state)
{
    pasteQueries(state, {QString(500, u'a') + u'b', QString(499, u'n')});
}
BENCHMARK(searchLongQuery)->Unit(benchmark::kMicrosecond);
void searchEmojiQuery(benchmark::State& state)
{
    pasteQueries(state, {QStringLiteral("😀🎉👍❤️🔥").repeated(20), QStringLiteral("🎉👍").repeated(50)});
}
BENCHMARK(searchEmojiQuery)->Unit(benchmark::kMicrosecond);

// A room of 2,000 messages whose topic has 500 comments: a new comment arrives and the thread is
// taken again from the room's list.
void threadPlacesAComment(benchmark::State& state)
{
    const qint64 base = kBase.toMSecsSinceEpoch() * 1000;
    QList<MessageRow> rows;
    auto root = std::make_shared<Message>();
    root->id = QStringLiteral("root");
    root->createdAt = kBase;
    rows.append({root, base});
    for (int i = 1; i < 2000; ++i) {
        auto m = std::make_shared<Message>();
        m->id = QStringLiteral("m%1").arg(i);
        m->createdAt = kBase.addSecs(i);
        m->createdAtText = m->createdAt.toUTC().toString(Qt::ISODateWithMs);
        if (i % 4 == 0)
            m->replyTo = QStringLiteral("root");
        rows.append({m, base + qint64(i) * 1'000'000});
    }
    MessageList room = MessageList::sorted(rows);
    int k = 0;
    for (auto _ : state) {
        auto m = std::make_shared<Message>();
        m->id = QStringLiteral("new%1").arg(k);
        m->createdAt = kBase.addSecs(5000 + k);
        m->replyTo = QStringLiteral("root");
        const MessageList next = room.inserted({m, base + qint64(5000 + k++) * 1'000'000});
        const MessageList thread = threadList(next, QStringLiteral("root"), std::nullopt);
        benchmark::DoNotOptimize(buildThread(thread));
    }
}
BENCHMARK(threadPlacesAComment)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
