// The route table: which page each location opens, where it is placed, what it is given; the
// redirect, the call-page guard and a new router per sign-in.
#include <QLabel>
#include <QTest>

#include "platform/routing/post_frame.h"
#include "shell_fixture.h"
#include "src/app/app_shell.h"
#include "src/app/desktop_chrome.h"
#include "src/app/route_pages.h"
#include "src/core/models/route_payloads.h"
#include "src/core/services/call_page_guard.h"
#include "src/features/calendar/duty/duty_roster_detail_page.h"
#include "src/features/calendar/duty/duty_roster_report_page.h"
#include "src/features/chat/chat_media_page.h"
#include "src/features/calendar/views/event_detail_page.h"
#include "src/features/calendar/views/event_form_page.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/leaves/views/leave_detail_page.h"
#include "src/features/tasks/task_detail_page.h"
#include "src/features/tasks/task_form_page.h"
#include "src/features/tasks/task_html_viewer_page.h"

using namespace tl;
using namespace tl::test;

namespace {

// The page on screen and where it sits: "branch" (inside the shell), "frame" or "window".
struct Shown {
    // Object name of the visible page, such as ChatListPage or RouteErrorPage; it is empty when
    // nothing qualified.
    QString page;
    // One of "branch", "frame" or "window", decided by the nearest shell or chrome ancestor in
    // shownPage.
    QString placement;
    // Arguments read back from the page. Keys differ by page type, and optional values are stored
    // as null.
    QVariantMap arguments;
};

// Walks every descendant widget of the window and returns the first visible one that is a route
// placeholder, a chat room, a page recognised by object name or type, or the route error page.
// Other visible widgets are skipped, and if none qualifies the result is an empty Shown.
Shown shownPage(const ShellWindow& w)
{
    for (auto* page : w.window.findChildren<QWidget*>()) {
        if (!page->isVisible())
            continue;
        const auto* room = qobject_cast<ChatRoomPage*>(page);
        // A chat room counts as a placeholder here, so it also goes through the chat-detail-pane
        // check below.
        const bool placeholder = qobject_cast<RoutePlaceholder*>(page) || room;
        // Built pages carry their page name as the object name.
        const auto* form = qobject_cast<TaskFormPage*>(page);
        const auto* detail = qobject_cast<TaskDetailPage*>(page);
        const auto* event = qobject_cast<EventDetailPage*>(page);
        const auto* leave = qobject_cast<LeaveDetailPage*>(page);
        const auto* eventForm = qobject_cast<EventFormPage*>(page);
        const auto* roster = qobject_cast<DutyRosterDetailPage*>(page);
        const auto* report = qobject_cast<DutyRosterReportPage*>(page);
        const auto* html = qobject_cast<TaskHtmlViewerPage*>(page);
        const auto* media = qobject_cast<ChatMediaPage*>(page);
        const bool built = page->objectName() == QLatin1String("ChatListPage")
            || page->objectName() == QLatin1String("NotificationsPage")
            || page->objectName() == QLatin1String("AlarmScreen") || page->objectName() == QLatin1String("BuzzScreen")
            || page->objectName() == QLatin1String("TasksPage") || page->objectName() == QLatin1String("CalendarPage")
            || page->objectName() == QLatin1String("LeavesPage") || page->objectName() == QLatin1String("LeaveFormPage")
            || page->objectName() == QLatin1String("WhatsNewPage") || form || detail || event || leave || eventForm || roster || report || html || media;
        // Layout containers and child controls drop out here; only widgets that stand for a whole
        // routed page go on.
        if (!placeholder && !built && page->objectName() != QLatin1String("RouteErrorPage"))
            continue;
        // A placeholder or room sitting directly in the chat detail pane is content of that pane,
        // not the page the route opened, so the search moves on.
        if (placeholder && page->parentWidget()
            && page->parentWidget()->objectName() == QLatin1String("ChatDetailPane"))
            continue;
        // Placement comes from the nearest qualifying ancestor. The first AppShell met means
        // "branch" and the first DesktopChrome means "frame"; a page with neither above it stands
        // alone as "window".
        QString placement = QStringLiteral("window");
        for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
            if (qobject_cast<AppShell*>(p)) {
                placement = QStringLiteral("branch");
                break;
            }
            if (qobject_cast<DesktopChrome*>(p)) {
                placement = QStringLiteral("frame");
                break;
            }
        }
        if (room) {
            // Optional strings become a null QVariant, which describe prints as "-". For example,
            // a plain /chat/g1 gives jumpTo=- and search=-.
            const auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
            return {page->objectName(), placement,
                {{QStringLiteral("groupId"), room->groupId()}, {QStringLiteral("embedded"), room->embedded()},
                    {QStringLiteral("jumpTo"), opt(room->jumpTo())}, {QStringLiteral("search"), opt(room->search())}}};
        }
        if (form)
            return {page->objectName(), placement,
                {{QStringLiteral("taskId"), form->taskId() ? QVariant(*form->taskId()) : QVariant()}}};
        if (detail)
            return {page->objectName(), placement,
                {{QStringLiteral("taskId"), detail->taskId()}, {QStringLiteral("embedded"), detail->embedded()}}};
        if (event)
            return {page->objectName(), placement, {{QStringLiteral("id"), event->eventId()}}};
        if (leave)
            return {page->objectName(), placement, {{QStringLiteral("id"), leave->requestId()}}};
        // The form's target tells an event edit (eventId set) apart from a duty roster edit
        // (dutyRosterId set); /calendar/new has neither.
        if (eventForm) {
            const auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
            return {page->objectName(), placement,
                {{QStringLiteral("eventId"), opt(eventForm->target().eventId)},
                    {QStringLiteral("dutyRosterId"), opt(eventForm->target().dutyRosterId)},
                    {QStringLiteral("draft"), eventForm->hasDraft()}}};
        }
        if (roster)
            return {page->objectName(), placement, {{QStringLiteral("id"), roster->rosterId()}}};
        if (report)
            return {page->objectName(), placement, {{QStringLiteral("id"), report->rosterId()}}};
        if (html) {
            const auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
            // url is a plain string rather than optional, so a missing url prints as "url=" while
            // a missing taskId or name prints "-".
            return {page->objectName(), placement,
                {{QStringLiteral("taskId"), opt(html->taskId())}, {QStringLiteral("url"), html->url()},
                    {QStringLiteral("name"), opt(html->name())}}};
        }
        if (media)
            return {page->objectName(), placement,
                {{QStringLiteral("groupId"), media->groupId()}, {QStringLiteral("tab"), media->currentTab()}}};
        // Recognised pages without accessors above, such as ChatListPage, report no arguments.
        // Placeholders hand back whatever arguments they hold.
        const auto* ph = qobject_cast<RoutePlaceholder*>(page);
        return {page->objectName(), placement, ph ? ph->arguments() : QVariantMap {}};
    }
    return {};
}

// Flattens arguments into key=value pairs joined by ";". QVariantMap iterates in key order, so the
// text is sorted by key whatever order the map was filled in: {tab: 2, groupId: "g1"} gives
// "groupId=g1;tab=2". Null values print "-", and an empty map gives an empty string.
QString describe(const QVariantMap& arguments)
{
    QStringList parts;
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        parts << it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("-") : it.value().toString());
    return parts.join(QLatin1Char(';'));
}

} // namespace

class TestRouteTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows set the precedence. A start-up fragment that is a path wins; otherwise a default
    // route other than "/" wins. A default route of "/" defers to the current fragment when that
    // is a path, and everything else ends at "/chat".
    void initialLocation_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("defaultRoute");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "/chat";
        QTest::newRow("start-up fragment") << "/tasks"
                                           << "/calendar"
                                           << "/x"
                                           << "/tasks";
        // A fragment without a leading slash is not a location and is ignored.
        QTest::newRow("fragment not a path") << "tasks"
                                             << ""
                                             << ""
                                             << "/chat";
        QTest::newRow("default route") << ""
                                       << "/calendar"
                                       << "/x"
                                       << "/calendar";
        QTest::newRow("default route is /") << ""
                                            << "/"
                                            << "/inbox"
                                            << "/inbox";
        QTest::newRow("current fragment not a path") << ""
                                                     << ""
                                                     << "inbox"
                                                     << "/chat";
    }
    void initialLocation()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, defaultRoute);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QCOMPARE(resolveInitialLocation(fragment, defaultRoute, current), expected);
    }

    // Each row names the page a location opens, its placement and its arguments in describe's
    // format. Tab roots sit in the shell branch, pushed pages sit in the desktop frame, and the
    // call pages and the error page stand alone as windows.
    void locations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("arguments");
        // The bare root opens the same chat list as /chat.
        QTest::newRow("/") << "/"
                           << "ChatListPage"
                           << "branch"
                           << "";
        QTest::newRow("bot channels") << "/notifications"
                                      << "NotificationsPage"
                                      << "branch"
                                      << "";
        QTest::newRow("chats") << "/chat"
                               << "ChatListPage"
                               << "branch"
                               << "";
        QTest::newRow("tasks") << "/tasks"
                               << "TasksPage"
                               << "branch"
                               << "";
        QTest::newRow("more") << "/settings"
                              << "MoreTab"
                              << "branch"
                              << "";
        QTest::newRow("documents") << "/documents"
                                   << "DocumentsPage"
                                   << "branch"
                                   << "";
        QTest::newRow("call panel") << "/call-panel"
                                    << "CallPanelPage"
                                    << "branch"
                                    << "";
        // Query values are percent-decoded before the room receives them, so the search text
        // arrives as shown in the expected column.
        QTest::newRow("chat room") << "/chat/g1?jumpTo=m9&search=h%C3%B4m"
                                   << "ChatRoomPage"
                                   << "frame"
                                   << "embedded=false;groupId=g1;jumpTo=m9;search=hôm";
        QTest::newRow("chat room plain") << "/chat/g1"
                                         << "ChatRoomPage"
                                         << "frame"
                                         << "embedded=false;groupId=g1;jumpTo=-;search=-";
        QTest::newRow("search app") << "/search"
                                    << "SearchPage"
                                    << "frame"
                                    << "groupId=-";
        QTest::newRow("search chat") << "/search?groupId=g2"
                                     << "SearchPage"
                                     << "frame"
                                     << "groupId=g2";
        QTest::newRow("inbox") << "/inbox"
                               << "SystemNotificationsPage"
                               << "frame"
                               << "";
        QTest::newRow("create bot") << "/create-group?type=bot"
                                    << "CreateGroupPage"
                                    << "frame"
                                    << "kind=bot";
        QTest::newRow("create topic") << "/create-group?type=topic"
                                      << "CreateGroupPage"
                                      << "frame"
                                      << "kind=topic";
        // Any type other than bot or topic, and also a missing type, gives the normal group kind.
        QTest::newRow("create other") << "/create-group?type=dm"
                                      << "CreateGroupPage"
                                      << "frame"
                                      << "kind=normal";
        QTest::newRow("create plain") << "/create-group"
                                      << "CreateGroupPage"
                                      << "frame"
                                      << "kind=normal";
        QTest::newRow("group info") << "/group-info/g1"
                                    << "GroupInfoPage"
                                    << "frame"
                                    << "embedded=false;groupId=g1";
        QTest::newRow("bot stats") << "/bot-stats/g1"
                                   << "BotStatsPage"
                                   << "frame"
                                   << "groupId=g1";
        QTest::newRow("media tab") << "/chat-media/g1?tab=2"
                                   << "ChatMediaPage"
                                   << "frame"
                                   << "groupId=g1;tab=2";
        // A tab that does not parse as a number falls back to 0.
        QTest::newRow("media bad tab") << "/chat-media/g1?tab=x"
                                       << "ChatMediaPage"
                                       << "frame"
                                       << "groupId=g1;tab=0";
        QTest::newRow("leaves") << "/leaves"
                                << "LeavesPage"
                                << "frame"
                                << "";
        QTest::newRow("leave form") << "/leaves/new"
                                    << "LeaveFormPage"
                                    << "frame"
                                    << "";
        QTest::newRow("leave") << "/leaves/l1"
                               << "LeaveDetailPage"
                               << "frame"
                               << "id=l1";
        QTest::newRow("calendar") << "/calendar"
                                  << "CalendarPage"
                                  << "frame"
                                  << "";
        QTest::newRow("event new") << "/calendar/new"
                                   << "EventFormPage"
                                   << "frame"
                                   << "draft=false;dutyRosterId=-;eventId=-";
        QTest::newRow("event edit") << "/calendar/e1/edit"
                                    << "EventFormPage"
                                    << "frame"
                                    << "draft=false;dutyRosterId=-;eventId=e1";
        QTest::newRow("event") << "/calendar/e1"
                               << "EventDetailPage"
                               << "frame"
                               << "id=e1";
        QTest::newRow("roster edit") << "/duty-roster/r1/edit"
                                     << "EventFormPage"
                                     << "frame"
                                     << "draft=false;dutyRosterId=r1;eventId=-";
        QTest::newRow("roster report") << "/duty-roster/r1/report"
                                       << "DutyRosterReportPage"
                                       << "frame"
                                       << "id=r1";
        QTest::newRow("roster") << "/duty-roster/r1"
                                << "DutyRosterDetailPage"
                                << "frame"
                                << "id=r1";
        QTest::newRow("task new") << "/tasks/new"
                                  << "TaskFormPage"
                                  << "frame"
                                  << "taskId=-";
        QTest::newRow("task edit") << "/tasks/t1/edit"
                                   << "TaskFormPage"
                                   << "frame"
                                   << "taskId=t1";
        QTest::newRow("task") << "/tasks/t1"
                              << "TaskDetailPage"
                              << "frame"
                              << "embedded=false;taskId=t1";
        QTest::newRow("task html") << "/tasks/t1/view-html?url=u&name=a.html"
                                   << "TaskHtmlViewerPage"
                                   << "frame"
                                   << "name=a.html;taskId=t1;url=u";
        QTest::newRow("html no query") << "/view-html"
                                       << "TaskHtmlViewerPage"
                                       << "frame"
                                       << "name=-;taskId=-;url=";
        QTest::newRow("settings all") << "/settings/all"
                                      << "SettingsPage"
                                      << "frame"
                                      << "";
        QTest::newRow("profile") << "/settings/profile"
                                 << "ProfilePage"
                                 << "frame"
                                 << "";
        QTest::newRow("notif settings") << "/settings/notifications"
                                        << "NotificationSettingsPage"
                                        << "frame"
                                        << "";
        QTest::newRow("members") << "/settings/members"
                                 << "MembersPage"
                                 << "frame"
                                 << "";
        QTest::newRow("network") << "/settings/network-debug"
                                 << "NetworkDebugPage"
                                 << "frame"
                                 << "";
        QTest::newRow("whats new") << "/whats-new"
                                   << "WhatsNewPage"
                                   << "frame"
                                   << "";
        QTest::newRow("agent settings") << "/assistant/cai-dat"
                                        << "AgentSettingsPage"
                                        << "frame"
                                        << "";
        QTest::newRow("assistant") << "/assistant"
                                   << "TroLyAiPage"
                                   << "frame"
                                   << "";
        QTest::newRow("call") << "/call"
                              << "CallPage"
                              << "window"
                              << "";
        QTest::newRow("incoming") << "/call/incoming/c1"
                                  << "IncomingCallPage"
                                  << "window"
                                  << "callId=c1";
        QTest::newRow("unknown") << "/nowhere"
                                 << "RouteErrorPage"
                                 << "window"
                                 << "";
        // A route whose required path parameter is absent does not match, so it lands on the error
        // page.
        QTest::newRow("missing parameter") << "/bot-stats"
                                           << "RouteErrorPage"
                                           << "window"
                                           << "";
        // The alarm, buzz and screenshot-editor screens need a payload. Navigating by location
        // alone supplies none, so the error page is shown.
        QTest::newRow("alarm without extra") << "/alarm"
                                             << "RouteErrorPage"
                                             << "window"
                                             << "";
        QTest::newRow("buzz without extra") << "/buzz"
                                            << "RouteErrorPage"
                                            << "window"
                                            << "";
        QTest::newRow("editor without extra") << "/screenshot-editor"
                                              << "RouteErrorPage"
                                              << "window"
                                              << "";
    }
    // A fresh ShellWindow per row means each location opens on an empty stack, with nothing left
    // over from the previous row.
    void locations()
    {
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(QString, placement);
        QFETCH(QString, arguments);
        ShellWindow w;
        w.go(location);
        const Shown shown = shownPage(w);
        QCOMPARE(shown.page, page);
        QCOMPARE(shown.placement, placement);
        QCOMPARE(describe(shown.arguments), arguments);
    }

    // Unlike w.go, router->go here carries a payload object along with the location, and settle
    // lets the routed page get built before it is inspected.
    void fullWindowRoutesTakeTheirPayload()
    {
        ShellWindow w;
        w.router->go(QStringLiteral("/alarm"), AlarmPayload {QStringLiteral("Khẩn"), QStringLiteral("Họp ngay")});
        w.settle();
        QCOMPARE(shownPage(w).page, QStringLiteral("AlarmScreen"));
        QCOMPARE(shownPage(w).placement, QStringLiteral("window"));
        // The alarm title label shows the payload's first field.
        QCOMPARE(w.window.findChild<QLabel*>(QStringLiteral("alarmTitle"))->text(), QStringLiteral("Khẩn"));
        w.router->go(QStringLiteral("/buzz"), BuzzPayload {QStringLiteral("Bình"), QStringLiteral("g1")});
        w.settle();
        QCOMPARE(shownPage(w).page, QStringLiteral("BuzzScreen"));
        // The buzz text is built from the payload's first field followed by a fixed phrase.
        QCOMPARE(w.window.findChild<QLabel*>(QStringLiteral("buzzText"))->text(),
            QStringLiteral("Bình đang cần bạn trả lời gấp"));
        w.router->go(QStringLiteral("/screenshot-editor"), ScreenshotPayload {QImage(), {QRect(0, 0, 5, 5)}, {}});
        w.settle();
        // The screenshot editor reports counts taken from the payload's lists rather than their
        // contents.
        QCOMPARE(describe(shownPage(w).arguments), QStringLiteral("monitors=0;windows=1"));
        // The error page leads back to the chats.
        w.go(QStringLiteral("/nowhere"));
        // The error page's back control is found by object name, and clicking it must leave the
        // router at /chat.
        auto* back = w.find<QWidget>(QStringLiteral("errorBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        w.settle();
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
    }

    // The /admin route is guarded by role: only "admin" stays there, and every other role is sent
    // to /chat.
    void adminNeedsTheAdminRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("member") << "member"
                                << "/chat";
        QTest::newRow("admin") << "admin"
                               << "/admin";
        QTest::newRow("bot") << "bot"
                             << "/chat";
    }
    void adminNeedsTheAdminRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, expected);
        ShellWindow w(1280, role);
        w.go(QStringLiteral("/admin"));
        QCOMPARE(w.router->currentLocation(), expected);
        // Members stay allowed on the members page.
        w.go(QStringLiteral("/settings/members"));
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/settings/members"));
    }

    void adminLeftWhenTheRoleGoesOrIsUnknown()
    {
        ShellWindow w(1280, QStringLiteral("admin"));
        w.go(QStringLiteral("/admin"));
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/admin"));
        // Changing the signed-in role to member re-runs the guard without a new navigation, moving
        // the router off /admin.
        w.auth()->set(signedIn(QStringLiteral("Nguyễn Văn An"), QStringLiteral("member")));
        w.settle();
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
        // No profile yet: the role is not known.
        w.auth()->set(signedIn(QString(), QString()));
        // An empty role is treated as not admin, so the guard turns this navigation away as well.
        w.go(QStringLiteral("/admin"));
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
    }

    // The first two calls come before any settle, so the second sees the first push still pending
    // and adds nothing. After settling there is exactly one /call on the stack, one open call page
    // and no pending push.
    void pushCallScreenOpensOneCallPage()
    {
        ShellWindow w;
        pushCallScreen(*w.router);
        pushCallScreen(*w.router);
        w.settle();
        QCOMPARE(w.router->stackLocations().count(QStringLiteral("/call")), 1);
        QCOMPARE(CallPageGuard::openCallPages(), 1);
        QVERIFY(!CallPageGuard::callPushPending());
        // With "/call" on top nothing more is pushed.
        pushCallScreen(*w.router);
        w.settle();
        QCOMPARE(w.router->stackLocations().count(QStringLiteral("/call")), 1);
        // Popping lowers the open count only once the call page is torn down, which can take
        // further event-loop turns, hence QTRY_COMPARE.
        w.router->pop();
        w.settle();
        QTRY_COMPARE(CallPageGuard::openCallPages(), 0);
    }

    void signingInAgainStartsAtTheInitialLocation()
    {
        ShellWindow w;
        w.go(QStringLiteral("/tasks/t1"));
        // The QPointer turns null once the first router is destroyed, which is how the test sees
        // it go.
        routing::Router* first = w.router.get();
        QPointer<routing::Router> alive(first);
        // Signing out drops the routed app and with it the last reader of the router.
        delete w.holder;
        w.holder = nullptr;
        w.router.reset();
        // The router may only be destroyed after pending events run, so the check polls.
        QTRY_VERIFY(!alive);
        w.holder = new QObject(&w.window);
        // A new holder and a new watch on routerProvider stand for signing in again; the callback
        // stores whichever router is provided.
        state::watch(
            w.holder, w.container, routerProvider, [&w](const std::shared_ptr<routing::Router>& r) { w.router = r; });
        // The check follows the watch with no settle, so it relies on the callback having run
        // during the watch call. The new router starts at /chat, not at /tasks/t1 where the old
        // one was left.
        QCOMPARE(w.router->currentLocation(), QStringLiteral("/chat"));
    }
};

QTEST_MAIN(TestRouteTable)
#include "test_route_table.moc"
