// A room with 5,000 loaded messages: a live insert and a live update, each applied to the room's
// list and published to a watcher, and the merge of an older page of 50.

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/timestamp.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/features/chat/providers/messages_notifier.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

using namespace tl;

namespace {

// This is the base time in microseconds. Row i is i · 1,000,123 µs later, so created_at rises
// strictly with i: row 10,001 is just over one second after row 10,000.
constexpr qint64 kBase = 1'781'000'000'000'000;

QJsonObject row(int i)
{
    // The index is zero-padded to 12 digits after a fixed prefix, so every i gives a distinct id
    // of equal length. For example, i = 12,500 ends in 000000012500.
    return QJsonObject {{"id", QStringLiteral("3f2a9c4e-1b7d-4e8a-9f00-%1").arg(i, 12, 10, QLatin1Char('0'))},
        {"group_id", "g1"}, {"sender_id", "u2"},
        {"content", QStringLiteral("Chào cả nhóm, mình gửi lại biên bản họp sáng nay nhé #%1").arg(i)},
        {"content_type", "text"}, {"metadata", QJsonObject {}}, {"recalled", false}, {"pinned", false},
        {"edited", false}, {"hidden_for", QJsonArray {}},
        {"created_at", supabase::formatTimestampMicros(kBase + qint64(i) * 1'000'123)},
        {"profiles", QJsonObject {{"display_name", "Trần Thị Bích Ngọc"}, {"role", "member"}}},
        {"message_reactions", QJsonArray {}}};
}

// A room whose backend is unreachable: the list is filled by hand.
struct Room {
    // client is declared before container, so it is constructed first and destroyed last. The
    // override below hands out its address.
    supabase::SupabaseClient client {supabase::ClientOptions {.url = QUrl("http://127.0.0.1:9"), .anonKey = "anon"}};
    state::ProviderContainer container;
    // The subscription is optional so it can be created in the constructor body after the
    // overrides. It then lives exactly as long as the Room.
    std::optional<state::ProviderSubscription<state::AsyncValue<MessageList>>> watch;
    MessagesNotifier* notifier = nullptr;
    // Counts how many times the listener was called, that is, how often the room's message list
    // was published.
    qint64 published = 0;

    Room()
    {
        auto* c = &client;
        // These overrides replace the providers around the notifier: this client, user u1, no
        // current profile, and a profile list holding only sender u2.
        container.overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        container.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("u1"); });
        container.overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        container.overrideWith(allProfilesProvider, [](state::Ref&) -> QCoro::Task<QList<Profile>> {
            Profile p;
            p.id = "u2";
            p.displayName = "Trần Thị Bích Ngọc";
            co_return QList<Profile> {p};
        });
        // Reading the async profile provider and then processing events gives its coroutine a
        // chance to run before the notifier is created.
        container.read(allProfilesProvider);
        QCoreApplication::processEvents();
        watch.emplace(container.listen(
            messagesProvider(QStringLiteral("g1")), [this](const auto&, const auto&) { ++published; }));
        notifier = container.notifier(messagesProvider(QStringLiteral("g1")));
        QList<Message> page;
        // The starting 5,000 messages are rows 10,000–14,999, applied as one older page. Lower
        // indices stay free for mergeOlderPage and indices from 20,000 up for live inserts.
        for (int i = 10'000; i < 15'000; ++i)
            page.append(Message::fromJson(row(i)));
        notifier->applyOlderPage(page);
    }
    // Reads the provider's current list. value() expects the async value to hold data.
    qsizetype size() { return container.read(messagesProvider(QStringLiteral("g1"))).value().size(); }
};

void liveInsert(benchmark::State& state)
{
    Room room;
    int next = 20'000;
    // Every insert uses a new index, so no id repeats across the 500 iterations. The counter
    // reports the list's size at the end.
    for (auto _ : state)
        room.notifier->onInsert(row(next++));
    state.counters["messages"] = double(room.size());
}
BENCHMARK(liveInsert)->Unit(benchmark::kMicrosecond)->Iterations(500);

void liveUpdate(benchmark::State& state)
{
    Room room;
    // Message 12,500 is already in the list, so each call updates an existing entry with the same
    // new content.
    Message fresh = Message::fromJson(row(12'500));
    fresh.content = QStringLiteral("đã sửa");
    for (auto _ : state)
        room.notifier->applyLiveUpdate(fresh.id, fresh);
    state.counters["messages"] = double(room.size());
}
BENCHMARK(liveUpdate)->Unit(benchmark::kMicrosecond);

void mergeOlderPage(benchmark::State& state)
{
    Room room;
    int oldest = 10'000;
    for (auto _ : state) {
        // Building the page is excluded from timing. Each page is the 50 indices just below the
        // oldest: first 9,950–9,999, then 9,900–9,949. After 100 iterations the oldest is 5,000.
        state.PauseTiming();
        QList<Message> page;
        for (int i = oldest - 50; i < oldest; ++i)
            page.append(Message::fromJson(row(i)));
        oldest -= 50;
        state.ResumeTiming();
        room.notifier->applyOlderPage(page);
    }
    state.counters["messages"] = double(room.size());
}
BENCHMARK(mergeOlderPage)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication is enough here, because this file creates no widgets.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
