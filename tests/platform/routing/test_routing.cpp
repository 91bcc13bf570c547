/*
 * Tests the router: matching locations against route patterns, decoding path parameters and
 * queries, push and pop with awaited results, branch shells that keep a stack per branch, frames
 * and full-window pages, redirects, error pages, navigation started from inside other navigation,
 * and post-frame callbacks. App builds a small table shaped like the real one, and FullTable
 * builds the whole signed-in table and says where the current page sits. Each page is named after
 * its location, so tests find it with findChild on the router's widget. Pushes return awaitables
 * read with tl::test::wait, which yield an empty std::any when a page closes without a result.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "platform/routing/post_frame.h"
#include "platform/routing/router.h"
#include "platform/state/provider.h"
#include "platform/state/widget_watch.h"
#include "support/coro_wait.h"

using namespace tl::routing;

namespace {

// Extra data for a navigation. The "/alarm" builder reads it back with extraAs and shows its
// title.
struct AlarmPayload {
    QString title;
};

// A page that shows what it was given; objectName = the location.
QWidget* page(const RouteState& s)
{
    // The page's objectName is set to the full location, query included. shownPage and
    // placeOfCurrentPage find the page by that name.
    auto* w = new QWidget;
    w->setObjectName(s.location);
    auto* layout = new QVBoxLayout(w);
    auto* label = new QLabel(QStringLiteral("%1 %2").arg(s.matchedPattern, s.location), w);
    label->setObjectName("label");
    layout->addWidget(label);
    return w;
}

// The shape of the real table: a frame with its own stack around a branch shell and more pages,
// and full-window pages outside the frame.
struct App {
    // The router owns the widgets. shell and frame are QPointers, so they become null once the
    // router deletes those widgets, and several tests check for exactly that.
    std::unique_ptr<Router> router;
    QPointer<StatefulNavigationShell> shell;
    QPointer<QWidget> frame;
    // Counts calls to the branch-shell builder, so a test can tell a shell that was kept from one
    // that was rebuilt.
    int shellBuilds = 0;

    explicit App(QString initial = QStringLiteral("/"))
    {
        RouterConfig config;
        config.initialLocation = initial;
        // "/" goes to "/chat" and "/old-tasks" goes to "/tasks". "/loop-a" and "/loop-b" send each
        // other back and forth, and the query added on the way back means the location text never
        // repeats exactly. The loop test still expects a redirect loop error.
        config.redirect = [](const RouteState& s) -> std::optional<QString> {
            if (s.path == "/")
                return QStringLiteral("/chat");
            if (s.path == "/loop-a")
                return QStringLiteral("/loop-b");
            if (s.path == "/loop-b")
                return QStringLiteral("/loop-a?again=1");
            if (s.path == "/old-tasks")
                return QStringLiteral("/tasks");
            return std::nullopt;
        };
        auto p = [](const RouteState& s) { return page(s); };
        config.routes = {
            shellRoute(
                [this](Router& router, QWidget* child) {
                    auto* w = new QWidget;
                    w->setObjectName("frame");
                    auto* layout = new QVBoxLayout(w);
                    auto* title = new QLabel(router.currentLocation(), w);
                    title->setObjectName("title");
                    QObject::connect(&router, &Router::locationChanged, title, &QLabel::setText);
                    layout->addWidget(title);
                    layout->addWidget(child);
                    frame = w;
                    return w;
                },
                {
                    statefulShellRoute(
                        [this](Router&, StatefulNavigationShell* s) {
                            ++shellBuilds;
                            shell = s;
                            auto* w = new QWidget;
                            w->setObjectName("appShell");
                            auto* layout = new QVBoxLayout(w);
                            layout->addWidget(s);
                            const QStringList names {"Bot", "Chat", "Nhiệm vụ"};
                            for (int i = 0; i < names.size(); ++i) {
                                auto* b = new QPushButton(names[i], w);
                                b->setObjectName(QStringLiteral("tab%1").arg(i));
                                QObject::connect(
                                    b, &QPushButton::clicked, s, [s, i] { s->goBranch(i, i == s->currentIndex()); });
                                layout->addWidget(b);
                            }
                            return w;
                        },
                        {
                            Branch {{route("/notifications", p)}},
                            Branch {{route("/chat", p)}},
                            Branch {{route("/tasks", p), route("/tasks/done", p)}},
                        }),
                    route("/chat/:groupId", p),
                    route("/search", p),
                    route("/chat-media/:groupId", p),
                    route("/tasks/new", p),
                    route("/tasks/:taskId/edit", p),
                    route("/tasks/:taskId", p),
                    route("/calendar", p),
                    route("/bounce",
                        [this](const RouteState& s) {
                            // Both calls are made while the router is still building this page.
                            // navigationFromAPageBeingBuiltWaitsItsTurn expects them to run later,
                            // in the order they were made.
                            router->go("/calendar"); // navigating while being built
                            auto bounced = router->push("/tasks/9");
                            Q_UNUSED(bounced);
                            return page(s);
                        }),
                    route("/pick",
                        [this](const RouteState& s) {
                            auto* w = page(s);
                            auto* ok = new QPushButton(QStringLiteral("Chọn"), w);
                            ok->setObjectName("choose");
                            QObject::connect(
                                ok, &QPushButton::clicked, w, [this] { router->pop(QStringLiteral("đã chọn")); });
                            w->layout()->addWidget(ok);
                            return w;
                        }),
                }),
            route("/call", p),
            route("/call/incoming/:callId", p),
            route("/alarm",
                [](const RouteState& s) {
                    auto* w = page(s);
                    if (const auto* alarm = s.extraAs<AlarmPayload>())
                        w->findChild<QLabel*>("label")->setText(alarm->title);
                    return w;
                }),
        };
        // The error page is a QLabel named "error" whose text includes RouteState::error. Tests
        // look for phrases such as "no route" in that text.
        config.errorBuilder = [](const RouteState& s) {
            auto* w = new QLabel(QStringLiteral("Lỗi: ") + s.error);
            w->setObjectName("error");
            return w;
        };
        router = std::make_unique<Router>(std::move(config));
    }

    // The page the user sees: the deepest visible page widget.
    QString shownLocation() const { return router->currentLocation(); }
    // Returns null when no widget carries the current location as its name, for example while the
    // error label is shown.
    QWidget* shownPage() const { return router->widget()->findChild<QWidget*>(router->currentLocation()); }
};

// The whole table of the signed-in app: seven branches in a shell, inside a frame with its own
// stack and thirty more pages, and five full-window pages; "/" goes to "/chat".
struct FullTable {
    std::unique_ptr<Router> router;
    QPointer<StatefulNavigationShell> shell;
    QPointer<QWidget> frame;
    // The path of each location the frame hears through locationChanged. The connection is made
    // when the frame is built, so the first entry is the path of the location the frame opened
    // with.
    QStringList framePaths;

    // A branch's index is its position in this list, and placeOfCurrentPage reports "branch N"
    // using that index.
    static inline const QStringList kBranches {
        "/notifications", "/chat", "/tasks", "/settings", "/admin", "/documents", "/call-panel"};
    // Each literal comes before a parameter pattern it could collide with, such as "/calendar/new"
    // before "/calendar/:id", and "/calendar/:id/edit" before "/calendar/:id".
    static inline const QStringList kInFrame {"/chat/:groupId", "/search", "/inbox", "/create-group",
        "/group-info/:groupId", "/bot-stats/:groupId", "/chat-media/:groupId", "/leaves", "/leaves/new", "/leaves/:id",
        "/calendar", "/calendar/new", "/calendar/:id/edit", "/calendar/:id", "/duty-roster/:id/edit",
        "/duty-roster/:id/report", "/duty-roster/:id", "/tasks/new", "/tasks/:taskId/edit", "/tasks/:taskId",
        "/tasks/:taskId/view-html", "/view-html", "/settings/all", "/settings/profile", "/settings/notifications",
        "/settings/members", "/settings/network-debug", "/whats-new", "/assistant/cai-dat", "/assistant"};
    static inline const QStringList kFullWindow {
        "/alarm", "/buzz", "/call", "/call/incoming/:callId", "/screenshot-editor"};

    explicit FullTable(const QString& initial = QStringLiteral("/chat"))
    {
        auto p = [](const RouteState& s) { return page(s); };
        std::vector<Branch> branches;
        for (const QString& path : kBranches)
            branches.push_back(Branch {{route(path, p)}});
        RouteList inFrame {statefulShellRoute(
            [this](Router&, StatefulNavigationShell* s) {
                // The shell widget itself is returned as the shell page, with no wrapper around
                // it.
                shell = s;
                return s;
            },
            std::move(branches))};
        for (const QString& path : kInFrame)
            inFrame.push_back(route(path, p));
        RouterConfig config;
        config.initialLocation = initial;
        config.redirect = [](const RouteState& s) -> std::optional<QString> {
            // Only "/" is redirected here. Every other path must match a pattern from the three
            // lists.
            return s.path == "/" ? std::optional<QString>("/chat") : std::nullopt;
        };
        config.routes = {shellRoute(
            [this](Router& router, QWidget* child) {
                auto* w = new QWidget;
                w->setObjectName("frame");
                auto* layout = new QVBoxLayout(w);
                layout->addWidget(child);
                QObject::connect(&router, &Router::locationChanged, w,
                    [this, &router] { framePaths << router.currentState().path; });
                frame = w;
                return w;
            },
            std::move(inFrame))};
        for (const QString& path : kFullWindow)
            config.routes.push_back(route(path, p));
        router = std::make_unique<Router>(std::move(config));
    }

    // "branch N", "frame" or "window": where the page of the current location is shown.
    QString placeOfCurrentPage() const
    {
        // The shell is checked before the frame because the shell sits inside the frame, so a
        // branch page is also a descendant of the frame. "none" means no widget has the location's
        // name, as happens when the error page is shown.
        QWidget* shown = router->widget()->findChild<QWidget*>(router->currentLocation());
        if (!shown)
            return QStringLiteral("none");
        if (shell && shell->isAncestorOf(shown))
            return QStringLiteral("branch %1").arg(shell->currentIndex());
        if (frame && frame->isAncestorOf(shown))
            return QStringLiteral("frame");
        return QStringLiteral("window");
    }
};

// Opens the call page at most once per frame, and never over itself.
int openCallPages = 0;
// Set by a push and cleared by a post-frame callback, so only the first call within one turn of
// the event loop pushes anything.
bool callPushPending = false;
void pushCallScreen(Router& router)
{
    // openCallPages is never raised here. The test resets it along with callPushPending, because
    // both live on between tests.
    if (openCallPages >= 1 || callPushPending)
        return;
    if (router.currentState().path == QStringLiteral("/call"))
        return;
    callPushPending = true;
    // The callback is tied to the router, so it is dropped if the router goes away before it runs.
    addPostFrameCallback(&router, [] { callPushPending = false; });
    auto opened = router.push(QStringLiteral("/call"));
    Q_UNUSED(opened);
}

} // namespace

class TestRouting : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a location, the pattern it must match, and the first path parameter's decoded
    // value, or an empty value when there is none. For example "/chat/a%2Fb" splits into segments
    // first and is decoded afterwards, so groupId becomes "a/b" and no third segment appears.
    void matchesFirstWholePattern_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("parameter");
        QTest::newRow("branch") << "/chat"
                                << "/chat"
                                << "";
        QTest::newRow("trailing slash") << "/chat/"
                                        << "/chat"
                                        << "";
        QTest::newRow("parameter") << "/chat/g-1"
                                   << "/chat/:groupId"
                                   << "g-1";
        QTest::newRow("encoded slash stays in its segment") << "/chat/a%2Fb"
                                                            << "/chat/:groupId"
                                                            << "a/b";
        QTest::newRow("unicode parameter") << "/chat/nh%C3%B3m"
                                           << "/chat/:groupId"
                                           << "nhóm";
        QTest::newRow("literal before parameter") << "/tasks/new"
                                                  << "/tasks/new"
                                                  << "";
        QTest::newRow("id named like a literal elsewhere") << "/tasks/newer"
                                                           << "/tasks/:taskId"
                                                           << "newer";
        QTest::newRow("longer pattern") << "/tasks/7/edit"
                                        << "/tasks/:taskId/edit"
                                        << "7";
        QTest::newRow("branch-internal page") << "/tasks/done"
                                              << "/tasks/done"
                                              << "";
        QTest::newRow("full window with parameter") << "/call/incoming/c9"
                                                    << "/call/incoming/:callId"
                                                    << "c9";
        QTest::newRow("redirected root") << "/"
                                         << "/chat"
                                         << "";
        QTest::newRow("redirected path") << "/old-tasks"
                                         << "/tasks"
                                         << "";
    }
    void matchesFirstWholePattern()
    {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(QString, parameter);
        App app;
        app.router->go(location);
        const RouteState& s = app.router->currentState();
        QCOMPARE(s.matchedPattern, pattern);
        QCOMPARE(s.error, QString());
        // Every pattern here has at most one parameter, so only the first value is compared. The
        // check is skipped when no parameter is expected.
        if (!parameter.isEmpty())
            QCOMPARE(s.pathParameters.values().value(0), parameter);
    }

    // Each location below has no matching pattern. "chat" has no leading slash, and
    // "/chat/g1/more" has one segment too many for "/chat/:groupId".
    void unknownPathShowsTheErrorPage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("no route") << "/nowhere";
        QTest::newRow("extra segment") << "/chat/g1/more";
        QTest::newRow("missing parameter") << "/call/incoming";
        QTest::newRow("relative") << "chat";
    }
    void unknownPathShowsTheErrorPage()
    {
        QFETCH(QString, location);
        App app;
        app.router->go(location);
        auto* error = app.router->widget()->findChild<QLabel*>("error");
        QVERIFY(error);
        QVERIFY(error->text().contains(QStringLiteral("no route")));
        QCOMPARE(app.router->currentState().error.isEmpty(), false);
        // A failed navigation leaves the router usable, and the next go matches normally.
        app.router->go("/chat"); // and navigation goes on from there
        QCOMPARE(app.router->currentState().matchedPattern, QStringLiteral("/chat"));
    }

    // query returns the decoded value, and an empty string when the key is absent. queryInt("tab")
    // gives 0 when the key is absent or not a number. When a key repeats, the last value wins.
    void decodesQueries_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("tab");
        QTest::newRow("percent") << "/search?groupId=g%201"
                                 << "groupId"
                                 << "g 1" << 0;
        QTest::newRow("plus is a space") << "/search?search=xin+ch%C3%A0o"
                                         << "search"
                                         << "xin chào" << 0;
        QTest::newRow("last of a repeated key") << "/search?groupId=a&groupId=b"
                                                << "groupId"
                                                << "b" << 0;
        QTest::newRow("empty value") << "/search?groupId="
                                     << "groupId"
                                     << "" << 0;
        QTest::newRow("tab number") << "/chat-media/g?tab=2"
                                    << "tab"
                                    << "2" << 2;
        QTest::newRow("tab not a number") << "/chat-media/g?tab=abc"
                                          << "tab"
                                          << "abc" << 0;
        QTest::newRow("tab missing") << "/chat-media/g"
                                     << "tab"
                                     << "" << 0;
        QTest::newRow("fragment ignored") << "/search?groupId=x#top"
                                          << "groupId"
                                          << "x" << 0;
    }
    void decodesQueries()
    {
        QFETCH(QString, location);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, tab);
        App app;
        app.router->go(location);
        const RouteState& s = app.router->currentState();
        QCOMPARE(s.query(key), value);
        QCOMPARE(s.queryInt("tab"), tab);
        // The location is kept exactly as given, fragment included, even though the fragment plays
        // no part in the query.
        QCOMPARE(s.location, location);
    }

    void buildLocationRoundTrips()
    {
        const QString text = QStringLiteral("a&b=c d/é?#+");
        // encodeSegment keeps "id/1" as a single segment. The query value contains &, =, space, /,
        // ?, # and +, and must come back unchanged after buildLocation and parseLocation.
        const QString loc = buildLocation("/chat/" + encodeSegment("id/1"), {{"jumpTo", "m1"}, {"search", text}});
        const ParsedLocation parsed = parseLocation(loc);
        QCOMPARE(parsed.segments, (QStringList {"chat", "id/1"}));
        QCOMPARE(parsed.queryParameters.value("search"), text);
        QCOMPARE(parsed.queryParameters.value("jumpTo"), QStringLiteral("m1"));
    }

    void redirectLoopIsRefusedWithAnError()
    {
        App app;
        QSignalSpy spy(app.router.get(), &Router::locationChanged);
        app.router->go("/loop-a");
        QVERIFY(app.router->currentState().error.contains(QStringLiteral("redirect loop")));
        QVERIFY(app.router->widget()->findChild<QLabel*>("error"));
        // The whole chain of redirects ends in one error state and one signal, not one signal per
        // hop.
        QCOMPARE(spy.count(), 1);
    }

    void startsAtTheInitialLocationThroughTheRedirect()
    {
        App app;
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));
        // The initial "/" is redirected to "/chat", which selects branch index 1.
        QCOMPARE(app.shell->currentIndex(), 1);
        // A stack holding only the root page cannot be popped, and pop reports that by returning
        // false.
        QVERIFY(!app.router->canPop());
        QVERIFY(!app.router->pop());
    }

    void pushResumesWithThePoppedResult()
    {
        App app;
        auto opened = app.router->push("/chat/g1");
        QCOMPARE(app.router->stackLocations(), (QStringList {"/chat", "/chat/g1"}));
        QVERIFY(app.router->canPop());
        QVERIFY(app.router->pop(QStringLiteral("đã đọc")));
        // The push's awaitable resumes with the value given to pop. wait gives it up to 5000 ms.
        const std::any result = tl::test::wait(std::move(opened), 5000);
        QCOMPARE(std::any_cast<QString>(result), QStringLiteral("đã đọc"));
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));
    }

    void pushClosedByGoResumesEmpty()
    {
        App app;
        auto opened = app.router->push("/tasks/new");
        // go replaces the whole stack, so the pending push resumes with an empty result instead of
        // hanging.
        app.router->go("/calendar");
        const std::any result = tl::test::wait(std::move(opened), 5000);
        QVERIFY(!result.has_value());
        QCOMPARE(app.router->stackLocations(), QStringList {"/calendar"});
    }

    void userPicksOnAPushedPage()
    {
        App app;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(app.router->widget());
        // The window is shown so that the isVisible checks reflect what a user would actually see.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto picked = app.router->push("/pick");
        auto* choose = app.router->widget()->findChild<QPushButton*>("choose");
        QVERIFY(choose && choose->isVisible());
        // The frame's title follows locationChanged, so it shows the pushed page and later the
        // page that is current after the pop.
        QCOMPARE(app.frame->findChild<QLabel*>("title")->text(), QStringLiteral("/pick"));
        QTest::mouseClick(choose, Qt::LeftButton);
        QCOMPARE(std::any_cast<QString>(tl::test::wait(std::move(picked), 5000)), QStringLiteral("đã chọn"));
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));
        QVERIFY(app.shownPage()->isVisible());
        QCOMPARE(app.frame->findChild<QLabel*>("title")->text(), QStringLiteral("/chat"));
    }

    void branchStacksSurviveSwitches()
    {
        App app;
        QWidget window;
        (new QVBoxLayout(&window))->addWidget(app.router->widget());
        window.show();

        // QPointer lets the test detect if the chat page were deleted while another branch is
        // shown.
        QPointer<QWidget> chatList = app.shownPage();
        app.shell->goBranch(2);
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/tasks"));
        auto done = app.router->push("/tasks/done");
        QCOMPARE(app.router->stackLocations(), (QStringList {"/tasks", "/tasks/done"}));
        QPointer<QWidget> donePage = app.shownPage();

        QTest::mouseClick(window.findChild<QPushButton*>("tab1"), Qt::LeftButton);
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));
        // The very same widget comes back, so a branch's pages stay alive while another branch is
        // shown.
        QCOMPARE(app.shownPage(), chatList.data()); // the same page, not a new one
        QVERIFY(chatList->isVisible());

        QTest::mouseClick(window.findChild<QPushButton*>("tab2"), Qt::LeftButton);
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/tasks/done"));
        QCOMPARE(app.shownPage(), donePage.data());
        QVERIFY(donePage->isVisible());

        // A second tap on the shown tab goes back to its first page.
        QTest::mouseClick(window.findChild<QPushButton*>("tab2"), Qt::LeftButton);
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/tasks"));
        // Resetting the branch closed the pushed "/tasks/done" page without a result.
        QVERIFY(!tl::test::wait(std::move(done), 5000).has_value());
        // None of the tab switches rebuilt the shell.
        QCOMPARE(app.shellBuilds, 1);
    }

    void goIntoAnotherBranchKeepsTheShell()
    {
        App app;
        QSignalSpy index(app.shell.data(), &StatefulNavigationShell::currentIndexChanged);
        app.router->go("/notifications");
        app.router->go("/tasks");
        QCOMPARE(app.shellBuilds, 1);
        // Going by location into two different branches changes the index twice and reuses the
        // same shell.
        QCOMPARE(index.count(), 2);
        QCOMPARE(app.shell->currentIndex(), 2);
    }

    void pageOverTheShellClosesWhenABranchIsChosen()
    {
        App app;
        // This page is pushed onto the frame's stack, above the shell. Choosing a branch drops it,
        // and its result is discarded here.
        app.router->push("/chat/g1");
        app.shell->goBranch(0);
        QCOMPARE(app.router->stackLocations(), QStringList {"/notifications"});
    }

    void leavingTheBranchesEndsTheShell()
    {
        App app;
        QPointer<StatefulNavigationShell> first = app.shell;
        app.router->go("/calendar");
        QCOMPARE(app.router->stackLocations(), QStringList {"/calendar"});
        // The old shell is only gone after deferred deletes are flushed, so the test flushes them
        // before checking the QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        app.router->go("/chat");
        // Coming back into the branches builds a new shell, which makes two builds in total.
        QCOMPARE(app.shellBuilds, 2);
        QVERIFY(app.shell);
    }

    void fullWindowRoutesCoverTheFrame()
    {
        App app;
        QWidget window;
        (new QVBoxLayout(&window))->addWidget(app.router->widget());
        window.show();
        auto call = app.router->push("/call");
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/call"));
        // While a full-window page is on top, the frame is hidden. Popping it shows the frame
        // again.
        QVERIFY(!app.frame->isVisible());
        QVERIFY(app.shownPage()->isVisible());
        app.router->pop();
        QVERIFY(app.frame->isVisible());
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));

        // The payload travels as the navigation's extra and shows up in the alarm page's label.
        app.router->go("/alarm", AlarmPayload {QStringLiteral("Báo thức khẩn")});
        QCOMPARE(app.shownPage()->findChild<QLabel*>("label")->text(), QStringLiteral("Báo thức khẩn"));
        QVERIFY(!app.frame->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // go replaced the stack with a full-window page, so the frame left the stack and was
        // deleted along with it.
        QVERIFY(!app.frame); // replaced wholesale, the frame went too
    }

    void currentLocationIsObservable()
    {
        App app;
        QSignalSpy spy(app.router.get(), &Router::locationChanged);
        app.router->go("/search?groupId=g1");
        app.router->go("/search?groupId=g1"); // same location: no signal
        auto pushed = app.router->push("/tasks/5");
        app.router->pop();
        // Three signals: the first go, the push and the pop. The second go to the same location
        // emits nothing.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/search?groupId=g1"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("/tasks/5"));
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("/search?groupId=g1"));
    }

    void pushOntoUnknownShowsErrorAndPops()
    {
        App app;
        // The unknown location still takes a place on the stack, showing the error page, so pop
        // returns to "/chat" and the push resumes empty.
        auto missing = app.router->push("/nope");
        QVERIFY(app.router->widget()->findChild<QLabel*>("error"));
        QVERIFY(app.router->pop());
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/chat"));
        QVERIFY(!tl::test::wait(std::move(missing), 5000).has_value());
    }

    void navigationFromAPageBeingBuiltWaitsItsTurn()
    {
        App app;
        app.router->go("/bounce");
        // The navigation requested inside the builder has not run yet when go returns.
        QCOMPARE(app.router->currentLocation(), QStringLiteral("/bounce"));
        // Once the queue drains, go("/calendar") has replaced the stack and push("/tasks/9") has
        // been added on top of it.
        QTRY_COMPARE(app.router->stackLocations(), (QStringList {"/calendar", "/tasks/9"}));
    }

    void postFrameCallbacksRunAfterTheCurrentEvents()
    {
        QStringList order;
        auto context = std::make_unique<QObject>();
        auto dead = std::make_unique<QObject>();
        addPostFrameCallback(context.get(), [&] { order << "after"; });
        // The context of this callback is destroyed before the callback would run, so the callback
        // is dropped.
        addPostFrameCallback(dead.get(), [&] { order << "never"; });
        dead.reset();
        order << "now";
        QTRY_COMPARE(order, (QStringList {"now", "after"}));
        // The short wait checks that the dropped callback never runs late and that "after" is not
        // run a second time.
        QTest::qWait(5);
        QCOMPARE(order, (QStringList {"now", "after"}));
    }

    // ---- the signed-in app's table ----

    void everyPathOfTheTableOpensItsPage_data()
    {
        // Generates one row per pattern in the table. Each ":name" segment is replaced with a
        // sample value, so "/calendar/:id/edit" becomes "/calendar/x7/edit", with expected
        // parameter "x7" and place "frame".
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("parameter");
        for (int i = 0; i < FullTable::kBranches.size(); ++i) {
            const QString& b = FullTable::kBranches[i];
            QTest::newRow(qPrintable(b)) << b << b << QStringLiteral("branch %1").arg(i) << "";
        }
        for (const QString& pattern : FullTable::kInFrame) {
            QString loc = pattern;
            loc.replace(QRegularExpression(":[A-Za-z]+"), "x7");
            QTest::newRow(qPrintable(loc)) << loc << pattern << "frame" << (pattern.contains(':') ? "x7" : "");
        }
        for (const QString& pattern : FullTable::kFullWindow) {
            QString loc = pattern;
            loc.replace(QRegularExpression(":[A-Za-z]+"), "c1");
            QTest::newRow(qPrintable(loc)) << loc << pattern << "window" << (pattern.contains(':') ? "c1" : "");
        }
        // The named rows cover cases where a literal segment must win over a parameter, or where a
        // page outside the branches must win over a branch page with the same first segment.
        QTest::newRow("root") << "/"
                              << "/chat"
                              << "branch 1"
                              << "";
        QTest::newRow("new is no task id") << "/tasks/new"
                                           << "/tasks/new"
                                           << "frame"
                                           << "";
        QTest::newRow("new is no leave id") << "/leaves/new"
                                            << "/leaves/new"
                                            << "frame"
                                            << "";
        QTest::newRow("new is no event id") << "/calendar/new"
                                            << "/calendar/new"
                                            << "frame"
                                            << "";
        QTest::newRow("edit before detail") << "/calendar/e1/edit"
                                            << "/calendar/:id/edit"
                                            << "frame"
                                            << "e1";
        QTest::newRow("viewer of a task") << "/tasks/t1/view-html?url=a%2Fb&name=x.html"
                                          << "/tasks/:taskId/view-html"
                                          << "frame"
                                          << "t1";
        QTest::newRow("settings page, not the branch") << "/settings/all"
                                                       << "/settings/all"
                                                       << "frame"
                                                       << "";
    }
    void everyPathOfTheTableOpensItsPage()
    {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(QString, place);
        QFETCH(QString, parameter);
        FullTable table;
        table.router->go(location);
        const RouteState s = table.router->currentState();
        QCOMPARE(s.error, QString());
        QCOMPARE(s.matchedPattern, pattern);
        QCOMPARE(s.pathParameters.values().value(0), parameter);
        QCOMPARE(table.placeOfCurrentPage(), place);
        // Deletions are deferred, so they are flushed first. Then the shell exists only for branch
        // pages, and the frame is gone only for full-window pages.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(table.shell.isNull(), !place.startsWith("branch"));
        QCOMPARE(table.frame.isNull(), place == "window");
    }

    void tableStartsAtTheInitialLocation_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("branch");
        QTest::newRow("chat") << "/chat"
                              << "/chat" << 1;
        QTest::newRow("root") << "/"
                              << "/chat" << 1;
        // Starting at a page inside the frame does not build the branch shell, so the expected
        // index is -1.
        QTest::newRow("a room") << "/chat/g1?jumpTo=m1"
                                << "/chat/g1?jumpTo=m1" << -1;
        QTest::newRow("documents") << "/documents"
                                   << "/documents" << 5;
    }
    void tableStartsAtTheInitialLocation()
    {
        QFETCH(QString, initial);
        QFETCH(QString, location);
        QFETCH(int, branch);
        FullTable table(initial);
        QCOMPARE(table.router->currentLocation(), location);
        QCOMPARE(table.shell ? table.shell->currentIndex() : -1, branch);
        // The frame's first entry is the path alone, without the query, for example "/chat/g1" for
        // "/chat/g1?jumpTo=m1".
        QCOMPARE(table.framePaths.value(0), parseLocation(location).path); // the frame is told the path
    }

    void eachBranchKeepsItsStackWhileTheRouterLives()
    {
        FullTable table;
        auto room = table.router->push("/chat/g1"); // over the shell, inside the frame
        QCOMPARE(table.placeOfCurrentPage(), QStringLiteral("frame"));
        // Switching branches closes the room page that was pushed over the shell, so its push
        // resumes without a result.
        table.shell->goBranch(2);
        QVERIFY(!tl::test::wait(std::move(room), 5000).has_value()); // closed by the switch
        auto detail = table.router->push("/tasks/t1");
        // The pushed detail page is dropped by this go, and its result is never read.
        table.router->go("/tasks"); // replaces the frame's stack down to the shell
        QCOMPARE(table.router->stackLocations(), QStringList {"/tasks"});
        for (int b = 0; b < 7; ++b) {
            table.shell->goBranch(b);
            QCOMPARE(table.router->currentLocation(), FullTable::kBranches[b]);
            QCOMPARE(table.placeOfCurrentPage(), QStringLiteral("branch %1").arg(b));
        }
        QPointer<QWidget> shellBefore = table.shell.data();
        table.router->go("/calendar"); // a page outside the branches ends the shell
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shellBefore);
        table.router->go("/chat");
        // A page outside the branches deleted the shell, and returning to "/chat" built a
        // different one.
        QVERIFY(table.shell && table.shell != shellBefore);
    }

    void callScreenIsPushedOncePerFrame()
    {
        FullTable table;
        // Both globals live on between tests, so they are reset here before the check.
        openCallPages = 0;
        callPushPending = false;
        pushCallScreen(*table.router);
        pushCallScreen(*table.router); // same frame: nothing more
        QCOMPARE(table.router->stackLocations(), (QStringList {"/chat", "/call"}));
        // The post-frame callback has to run before callPushPending clears, so the test waits for
        // it.
        QTRY_VERIFY(!callPushPending);
        pushCallScreen(*table.router); // "/call" is on top: nothing
        QCOMPARE(table.router->stackLocations(), (QStringList {"/chat", "/call"}));
        QCOMPARE(table.placeOfCurrentPage(), QStringLiteral("window"));
        table.router->pop();
        // Popping the full-window call page brings the frame back.
        QVERIFY(table.frame && !table.frame->isHidden());
    }

    void routerLivesWithTheRoutedApp()
    {
        // The router is a provider that ends with its last reader: the routed app reads it while
        // a session exists; signing out (or going back to loading) ends it, and the next sign-in
        // starts again at the initial location. A token refresh keeps it and the page shown.
        namespace st = tl::state;
        struct Session {
            QString user;
            QString token;
            // Session compares by value. A token refresh still changes the session, but signedIn
            // stays true, so the routed widget and its router are kept, as routersMade confirms.
            bool operator==(const Session&) const = default;
        };
        st::StateProvider<std::optional<Session>> session {[](st::Ref&) { return std::optional<Session>(); }};
        int routersMade = 0;
        // autoDispose ends the provider when its last watcher goes away. onDispose then destroys
        // the router, which resumes any pending pushes without a result.
        st::Provider<std::shared_ptr<FullTable>> routerProvider {[&](st::Ref& ref) {
                                                                     ++routersMade;
                                                                     auto table = std::make_shared<FullTable>("/");
                                                                     ref.onDispose([table] { table->router.reset(); });
                                                                     return table;
                                                                 },
            {.autoDispose = true, .name = "routerProvider"}};
        st::Provider<bool> signedIn {[&](st::Ref& ref) { return ref.watch(session).has_value(); }};

        st::ProviderContainer c;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        st::attachContainer(&window, &c);
        QPointer<QWidget> routed;
        std::weak_ptr<FullTable> current;
        // On every change of signedIn, the old routed widget is scheduled for deletion. Its watch
        // on routerProvider goes with it, which removes the router's last reader.
        st::watch(&window, signedIn, [&](bool in) {
            if (routed)
                routed->deleteLater();
            if (!in)
                return;
            routed = new QWidget(&window);
            (new QVBoxLayout(routed))->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(routed);
            // The router widget is placed inside the routed widget, and current keeps only a weak
            // reference to the table. That way the test can see the table end.
            st::watch(routed.data(), routerProvider, [&](const std::shared_ptr<FullTable>& table) {
                routed->layout()->addWidget(table->router->widget());
                current = table;
            });
        });
        auto signIn = [&](const QString& user, const QString& token) {
            c.notifier(session)->setState(Session {user, token});
        };

        signIn("u1", "t1");
        QCOMPARE(current.lock()->router->currentLocation(), QStringLiteral("/chat"));
        auto deep = current.lock()->router->push("/chat/g1?jumpTo=m1");
        signIn("u1", "t2"); // token refresh: same router, same page
        QCOMPARE(routersMade, 1);
        QCOMPARE(current.lock()->router->currentLocation(), QStringLiteral("/chat/g1?jumpTo=m1"));

        std::weak_ptr<FullTable> first = current;
        // Signing out drops the routed widget. The provider is disposed, and the deep-linked push
        // resumes empty.
        c.notifier(session)->setState(std::nullopt);
        QVERIFY(!tl::test::wait(std::move(deep), 5000).has_value()); // the open page was closed
        QTRY_VERIFY(first.expired());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!routed);

        signIn("u2", "t3");
        // A fresh router starts again at "/", which is redirected to "/chat", with a one-page
        // stack.
        QCOMPARE(routersMade, 2);
        QCOMPARE(current.lock()->router->currentLocation(), QStringLiteral("/chat"));
        QCOMPARE(current.lock()->router->stackLocations(), QStringList {"/chat"});
    }

    // ---- failures and re-entrancy ----

    void pageThatFailsToBuildShowsTheErrorPage()
    {
        // A builder that throws is caught. The router logs a warning and shows the error state at
        // the failing location.
        RouterConfig config;
        config.initialLocation = "/ok";
        config.routes = {route("/ok", [](const RouteState& s) { return page(s); }),
            route("/broken", [](const RouteState&) -> QWidget* { throw std::runtime_error("hỏng trang"); })};
        Router router(std::move(config));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("page of /broken failed: hỏng trang"));
        auto opened = router.push("/broken");
        QVERIFY(router.currentState().error.contains(QStringLiteral("hỏng trang")));
        QCOMPARE(router.currentLocation(), QStringLiteral("/broken"));
        QVERIFY(router.pop(QStringLiteral("ignored")));
        QCOMPARE(router.currentLocation(), QStringLiteral("/ok"));
        // The error entry can be popped like any other page, and the value given to pop still
        // reaches the push.
        QVERIFY(tl::test::wait(std::move(opened), 5000).has_value());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("page of /broken failed"));
        router.go("/broken");
        // go onto the failing page still replaces the stack with that single error entry.
        QCOMPARE(router.stackLocations(), QStringList {"/broken"});
        router.go("/ok");
        QCOMPARE(router.currentState().matchedPattern, QStringLiteral("/ok"));
    }

    void failingShellsAndRedirectsStillShowAPage()
    {
        RouterConfig config;
        config.initialLocation = "/a";
        config.redirect = [](const RouteState& s) -> std::optional<QString> {
            if (s.path == "/bad-redirect")
                throw std::runtime_error("hỏng chuyển hướng");
            return std::nullopt;
        };
        config.errorBuilder = [](const RouteState&) -> QWidget* { throw std::runtime_error("hỏng trang lỗi"); };
        config.routes = {shellRoute([](Router&, QWidget*) -> QWidget* { throw std::runtime_error("hỏng khung"); },
            {route("/a", [](const RouteState& s) { return page(s); })})};
        // The shell's warning is emitted during construction, so it must be expected before the
        // Router is made.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("shell around /a failed"));
        Router router(std::move(config));
        QCOMPARE(router.currentLocation(), QStringLiteral("/a"));
        // When the frame builder throws, the page is still shown, just without its frame.
        QVERIFY(router.widget()->findChild<QWidget*>("/a"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("redirect of /bad-redirect failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error page failed"));
        // The redirect throws, and then the error page throws as well. Both are logged, and the
        // error message is still recorded in the state.
        router.go("/bad-redirect");
        QVERIFY(router.currentState().error.contains(QStringLiteral("hỏng chuyển hướng")));
    }

    void receiverThatNavigatesDoesNotReorderWhatOthersHear()
    {
        App app;
        QStringList first;
        QStringList second;
        // This receiver navigates from inside locationChanged. The second navigation must wait
        // until every receiver has heard "/search", so both lists record the same order.
        connect(app.router.get(), &Router::locationChanged, this, [&](const QString& loc) {
            first << loc;
            if (loc == "/search")
                app.router->go("/calendar"); // a guard that sends the user elsewhere
        });
        connect(app.router.get(), &Router::locationChanged, this, [&](const QString& loc) { second << loc; });
        app.router->go("/search");
        // The redirecting go runs later, so the test polls for its result.
        QTRY_COMPARE(app.router->currentLocation(), QStringLiteral("/calendar"));
        QCOMPARE(first, (QStringList {"/search", "/calendar"}));
        QCOMPARE(second, (QStringList {"/search", "/calendar"}));
    }

    void pageClosedFromItsOwnDestroyedSignal()
    {
        // A page that pops when something it shows goes away, while the router is removing it.
        App app;
        auto opened = app.router->push("/tasks/1");
        QWidget* pageWidget = app.shownPage();
        // The page pops the router when it is destroyed, which happens while go is already
        // replacing the stack.
        connect(pageWidget, &QObject::destroyed, app.router.get(), [&] { app.router->pop(); });
        app.router->go("/calendar");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // That pop does not remove "/calendar", and the original push resumes empty.
        QCOMPARE(app.router->stackLocations(), QStringList {"/calendar"});
        QVERIFY(!tl::test::wait(std::move(opened), 5000).has_value());
    }

    void routerEndResumesPendingPushes()
    {
        auto app = std::make_unique<App>();
        auto pushed = app->router->push("/tasks/1");
        // Destroying the router resumes a push that is still pending, with no result.
        app.reset();
        QVERIFY(!tl::test::wait(std::move(pushed), 5000).has_value());
    }
};

// A full QApplication is created, because these tests build and show widgets.
QTEST_MAIN(TestRouting)
#include "test_routing.moc"
