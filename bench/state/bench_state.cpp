// Hot paths of the state layer and the router: reading a provider, a change travelling through
// dependents, family instances coming and going, and matching a location against a route table.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/routing/router.h"
#include "platform/state/provider.h"

using namespace tl::state;

namespace {

// A global provider, so every provider lambda below can refer to it without capturing anything.
StateProvider<int> source {[](Ref&) { return 0; }};

// A chain of 100 computed providers over `source`.
std::vector<std::unique_ptr<Provider<int>>> makeChain(int length)
{
    // Provider k watches provider k − 1 and the first watches source, so each adds 1: the last one
    // reads source + 100, for example 105 when source is 5.
    std::vector<std::unique_ptr<Provider<int>>> chain;
    for (int i = 0; i < length; ++i) {
        const Provider<int>* prev = i ? chain.back().get() : nullptr;
        // unique_ptr keeps each provider at a fixed address while the vector grows, which the raw
        // `prev` pointers captured by the lambdas rely on.
        chain.push_back(std::make_unique<Provider<int>>(
            [prev](Ref& ref) { return (prev ? ref.watch(*prev) : ref.watch(source)) + 1; }));
    }
    return chain;
}

void readExisting(benchmark::State& state)
{
    Provider<int> p {[](Ref& ref) { return ref.watch(source) * 2; }};
    ProviderContainer c;
    // The first read happens before timing, so the loop measures reading a value that already
    // exists.
    c.read(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.read(p));
}
BENCHMARK(readExisting);

void readFamilyMember(benchmark::State& state)
{
    ProviderFamily<int, QString> p {[](Ref&, const QString& id) { return int(id.size()); }};
    ProviderContainer c;
    // The key string and family argument are rebuilt on every pass, so the timing includes that
    // work as well as finding the existing instance.
    c.read(p(QStringLiteral("5f0c2a43-8f11-4a6e-9d3b-0c8a7e1d2b44")));
    for (auto _ : state)
        benchmark::DoNotOptimize(c.read(p(QStringLiteral("5f0c2a43-8f11-4a6e-9d3b-0c8a7e1d2b44"))));
}
BENCHMARK(readFamilyMember);

void changeThroughChainOf100(benchmark::State& state)
{
    auto chain = makeChain(100);
    ProviderContainer c;
    // The subscription on the last provider keeps the whole chain listened to, and it must stay
    // alive through the loop.
    auto sub = c.listen(*chain.back(), [](const auto&, const int&) {});
    int v = 0;
    // ++v makes every state different from the previous one.
    for (auto _ : state)
        c.notifier(source)->setState(++v);
    benchmark::DoNotOptimize(c.read(*chain.back()));
}
BENCHMARK(changeThroughChainOf100);

void changeFanOutTo1000Watchers(benchmark::State& state)
{
    ProviderFamily<int, int> member {[](Ref& ref, const int& i) { return ref.watch(source) + i; }};
    ProviderContainer c;
    // The 1000 subscriptions are kept in a vector so every member instance stays listened to
    // during the loop.
    std::vector<ProviderSubscription<int>> subs;
    for (int i = 0; i < 1000; ++i)
        subs.push_back(c.listen(member(i), [](const auto&, const int&) {}));
    int v = 0;
    for (auto _ : state)
        c.notifier(source)->setState(++v);
}
BENCHMARK(changeFanOutTo1000Watchers);

void familyInstanceLifecycle(benchmark::State& state)
{
    ProviderFamily<int, int> member {
        [](Ref& ref, const int& i) { return ref.watch(source) + i; }, {.autoDispose = true}};
    ProviderContainer c;
    int i = 0;
    for (auto _ : state) {
        {
            auto sub = c.listen(member(++i), [](const auto&, const int&) {});
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(familyInstanceLifecycle);

void matchLocation(benchmark::State& state)
{
    using namespace tl::routing;
    // The builder returns a null widget; only matching is exercised, so no page is ever built.
    auto p = [](const RouteState&) { return static_cast<QWidget*>(nullptr); };
    RouteList frame;
    for (const char* path : {"/chat/:groupId", "/search", "/inbox", "/create-group", "/group-info/:groupId",
             "/bot-stats/:groupId", "/chat-media/:groupId", "/leaves", "/leaves/new", "/leaves/:id", "/calendar",
             "/calendar/new", "/calendar/:id/edit", "/calendar/:id", "/duty-roster/:id/edit", "/duty-roster/:id/report",
             "/duty-roster/:id", "/tasks/new", "/tasks/:taskId/edit", "/tasks/:taskId", "/tasks/:taskId/view-html",
             "/view-html", "/settings/all", "/settings/profile", "/settings/notifications", "/settings/members",
             "/settings/network-debug", "/whats-new", "/assistant/cai-dat", "/assistant"})
        frame.push_back(route(QString::fromLatin1(path), p));
    const RoutePattern last(QStringLiteral("/assistant"));
    // Parsed once here, but the loop parses loc.location again on each pass, so the timing covers
    // parsing plus scanning the routes in order up to the first match.
    const ParsedLocation loc
        = parseLocation(QStringLiteral("/tasks/abc-123/view-html?url=https%3A%2F%2Fx%2Fa.html&name=B%C3%A1o+c%C3%A1o"));
    for (auto _ : state) {
        const ParsedLocation parsed = parseLocation(loc.location);
        for (const auto& node : frame) {
            // The static_cast relies on the frame holding only the nodes added by route() above.
            if (auto m = static_cast<const Route*>(node.get())->pattern.match(parsed.segments)) {
                benchmark::DoNotOptimize(m);
                break;
            }
        }
    }
}
BENCHMARK(matchLocation);

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any benchmark runs and stays alive until main
    // returns.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
