// A group list of 1,000 groups with previews: one new message re-ranks its group and updates the
// unread sums and the derived providers (goal: ≤ 1 ms, incremental, no full rebuild).

#include <QGuiApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "src/core/providers/auth_controller.h"
#include "src/features/chat/providers/all_groups_notifier.h"

using namespace tl;
using tl::state::ProviderContainer;
using tl::state::Ref;

namespace {

// A fixed base time that every timestamp is offset from, so the runs are repeatable; the fixture's
// latest message is at 999 × 7 = 6,993 s, which is below every benchmark message's 100,000 + k s.
const QDateTime kBase(QDate(2026, 3, 2), QTime(8, 0));
constexpr int kGroups = 1000;

QList<GroupWithPreview> groups()
{
    QList<GroupWithPreview> out;
    for (int i = 0; i < kGroups; ++i) {
        GroupWithPreview g;
        g.group.id = QStringLiteral("group-%1").arg(i);
        g.group.name = QStringLiteral("Nhóm %1").arg(i);
        // Each tenth group is a bot, and the rest split on i % 3: i = 30 gives Bot, i = 9 gives
        // Dm, and i = 7 gives Normal.
        g.group.type = i % 10 == 0 ? GroupType::Bot : (i % 3 ? GroupType::Normal : GroupType::Dm);
        g.lastMessageContent = QStringLiteral("Tin nhắn cuối của nhóm %1").arg(i);
        g.lastMessageContentType = ContentType::Text;
        g.lastMessageAt = kBase.addSecs(i * 7);
        g.lastMessageSender = QStringLiteral("Người gửi");
        g.lastMessageSenderId = QStringLiteral("u%1").arg(i % 50);
        g.lastMessageMetadata = QJsonObject {{"k", i}};
        g.unreadCount = i % 4;
        // Ten of the 1,000 groups are pinned (i = 0, 100, …, 900), and only those get a pinnedAt.
        g.pinned = i % 100 == 0;
        if (g.pinned)
            g.pinnedAt = kBase.addSecs(i);
        g.seenBy = {QStringLiteral("a"), QStringLiteral("b")};
        out << g;
    }
    return out;
}

// The full notifier path: applyIncomingMessage on a list watched by the unread badges and a few
// open rooms.
void newMessageReranks(benchmark::State& state)
{
    ProviderContainer c;
    const auto entries = groups();
    c.overrideWith(currentUserIdProvider, [](Ref&) { return std::optional<QString>("me"); });
    // The fetch ignores both of its arguments and hands back the same 1,000 entries each time it
    // runs.
    c.overrideWith(groupListBackendProvider, [entries](Ref&) {
        GroupListBackend b;
        b.fetch = [entries](QString, std::function<bool(const QString&)>) -> QCoro::Task<QList<GroupWithPreview>> {
            co_return entries;
        };
        return b;
    });
    // The listeners have empty callbacks but are held until the end, so the list, both unread
    // counts and the watched rooms stay subscribed, and each applied message pays for updating
    // them.
    auto keep = c.listen(allGroupsProvider, [](const auto&, const auto&) {});
    auto chat = c.listen(chatUnreadCountProvider, [](const auto&, const auto&) {});
    auto notif = c.listen(notifUnreadCountProvider, [](const auto&, const auto&) {});
    std::vector<state::ProviderSubscription<std::optional<GroupWithPreview>>> rooms;
    // The watched rooms are group-0, group-97, group-194, group-291 and group-388.
    for (int i = 0; i < 5; ++i)
        rooms.push_back(
            c.listen(groupByIdProvider(QStringLiteral("group-%1").arg(i * 97)), [](const auto&, const auto&) {}));
    QCoreApplication::processEvents();
    auto* n = c.notifier(allGroupsProvider);
    int k = 0;
    for (auto _ : state) {
        // A stride of 389 is coprime with 1,000, so the targets run 0, 389, 778, 167, … and reach
        // every group before any repeats.
        const int target = (k * 389) % kGroups;
        const QJsonObject row {{"id", QStringLiteral("m%1").arg(k)},
            {"group_id", QStringLiteral("group-%1").arg(target)}, {"sender_id", "other"}, {"content", "xin chào"},
            {"content_type", "text"}, {"created_at", kBase.addSecs(100000 + k).toUTC().toString(Qt::ISODate)}};
        benchmark::DoNotOptimize(n->applyIncomingMessage(row));
        ++k;
    }
    benchmark::DoNotOptimize(chat.read());
}
BENCHMARK(newMessageReranks)->Unit(benchmark::kMicrosecond);

// The list step alone: replace one entry and move it to its place.
void listWithEntry(benchmark::State& state)
{
    GroupList list = GroupList::sorted(groups());
    int k = 0;
    for (auto _ : state) {
        const qsizetype at = (k * 389) % kGroups;
        // Earlier moves reorder the list, so `at` picks whichever entry sits at that position now,
        // not a fixed group.
        GroupWithPreview g = list.entries()[at];
        g.lastMessageAt = kBase.addSecs(100000 + k);
        g.unreadCount += 1;
        list = list.withEntry(at, std::move(g), true);
        ++k;
    }
}
BENCHMARK(listWithEntry)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
