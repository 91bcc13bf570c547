/*
 * Defines the signed-in route table and the provider that builds a router from it.
 * resolveInitialLocation picks the start path. buildRouterConfig nests the seven branch tabs
 * inside AppShell, puts that shell and the framed detail routes inside DesktopChrome, and adds the
 * full-window routes after it. shellRedirect runs on every navigation and again whenever the
 * profile changes. The router provider points the error page back to "/chat" through a weak
 * holder, and pushCallScreen and provideRoutedApp let code outside the pages navigate through
 * activeRouterProvider.
 */
#include "src/app/router.h"

#include <stdexcept>

#include "platform/routing/post_frame.h"
#include "platform/state/provider_container.h"
#include "src/app/app_shell.h"
#include "src/app/corvane_app.h"
#include "src/app/desktop_chrome.h"
#include "src/app/route_pages.h"
#include "src/app/routed_app.h"
#include "src/app/startup_steps.h"
#include "src/core/models/profile.h"
#include "src/core/models/route_payloads.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/services/call_page_guard.h"
#include "src/core/widgets/small_inputs.h"
#include "src/features/auth/account_action_menu.h"
#include "src/features/chat/views/chat_action_services.h"

namespace tl {

using routing::route;
using routing::RouteState;

// The checks run in order. With initialUrlFragment "/tasks/7" the result is "/tasks/7" whatever
// else is given. With "" and a defaultRouteName of "/", the default is skipped and a
// currentUrlFragment of "/inbox" wins. With every argument empty the result is "/chat".
QString resolveInitialLocation(
    const QString& initialUrlFragment, const QString& defaultRouteName, const QString& currentUrlFragment)
{
    if (initialUrlFragment.startsWith(QLatin1Char('/')))
        return initialUrlFragment;
    if (!defaultRouteName.isEmpty() && defaultRouteName != QLatin1String("/"))
        return defaultRouteName;
    if (currentUrlFragment.startsWith(QLatin1Char('/')))
        return currentUrlFragment;
    return QStringLiteral("/chat");
}

std::optional<QString> shellRedirect(const QString& path, const std::optional<Profile>& profile)
{
    if (path == QLatin1String("/"))
        return QStringLiteral("/chat");
    const bool admin = profile && profile->isAdmin();
    // This matches "/admin" and "/admin/x" but not "/administrator". A missing profile counts as
    // not admin, so admin pages send the user to "/chat" until the profile has loaded.
    if (!admin && (path == QLatin1String("/admin") || path.startsWith(QLatin1String("/admin/"))))
        return QStringLiteral("/chat");
    return std::nullopt;
}

namespace {

std::optional<QString> optionalQuery(const RouteState& s, const char* name)
{
    return s.optionalQuery(QString::fromLatin1(name));
}

// Routes opened only from code carry their data in the route's extra value; a missing or mistyped
// payload throws instead of building a page with empty fields.
template <typename T> const T& requiredExtra(const RouteState& s)
{
    const T* payload = s.extraAs<T>();
    if (!payload)
        throw std::invalid_argument("route opened without its payload");
    return *payload;
}

} // namespace

routing::RouterConfig buildRouterConfig(state::ProviderContainer& container, const QString& initialLocation)
{
    using namespace routing;
    state::ProviderContainer* c = &container;
    // p wraps a builder that takes the container and the route state into a PageBuilder. The
    // container is captured by pointer, so it must outlive the router.
    auto p = [c](auto build) { return [c, build](const RouteState& s) -> QWidget* { return build(*c, s); }; };

    std::vector<Branch> branches;
    // Each branch holds one root route whose page ignores the route state; the order of the branch
    // calls below is the order of the branches the shell gets.
    auto branch = [&](const char* path, QWidget* (*page)(state::ProviderContainer&)) {
        branches.push_back(
            Branch {.routes = {route(QString::fromLatin1(path), [c, page](const RouteState&) { return page(*c); })}});
    };
    branch("/notifications", pages::notifications);
    branch("/chat", pages::chatList);
    branch("/tasks", pages::tasks);
    branch("/settings", pages::moreTab);
    branch("/admin", pages::admin);
    branch("/documents", pages::documents);
    branch("/call-panel", pages::callPanel);

    RouteList framed;
    // The branch shell shows its branches inside AppShell, which is given the router and the
    // navigation shell so it can switch between them.
    framed.push_back(statefulShellRoute(
        [c](Router& router, StatefulNavigationShell* shell) -> QWidget* { return new AppShell(*c, router, shell); },
        std::move(branches)));

    auto add = [&](const char* pattern, PageBuilder builder) {
        framed.push_back(route(QString::fromLatin1(pattern), std::move(builder)));
    };
    add("/chat/:groupId", p([](auto& c, const RouteState& s) {
        return pages::chatRoom(c, s.pathParameter(QStringLiteral("groupId")), false, optionalQuery(s, "jumpTo"),
            optionalQuery(s, "search"));
    }));
    add("/chat/:groupId/topic/:messageId", p([](auto& c, const RouteState& s) {
        return pages::topicDetail(
            c, s.pathParameter(QStringLiteral("groupId")), s.pathParameter(QStringLiteral("messageId")), false);
    }));
    add("/search", p([](auto& c, const RouteState& s) { return pages::search(c, optionalQuery(s, "groupId")); }));
    add("/inbox", p([](auto& c, const RouteState&) { return pages::systemNotifications(c); }));
    // Any type other than "bot" or "topic", including a missing one, becomes "normal": "?type=bot"
    // gives "bot", and "?type=channel" gives "normal".
    add("/create-group", p([](auto& c, const RouteState& s) {
        const QString type = s.query(QStringLiteral("type"));
        const QString kind
            = (type == QLatin1String("bot") || type == QLatin1String("topic")) ? type : QStringLiteral("normal");
        return pages::createGroup(c, kind);
    }));
    add("/group-info/:groupId", p([](auto& c, const RouteState& s) {
        return pages::groupInfo(c, s.pathParameter(QStringLiteral("groupId")), false);
    }));
    add("/bot-stats/:groupId",
        p([](auto& c, const RouteState& s) { return pages::botStats(c, s.pathParameter(QStringLiteral("groupId"))); }));
    add("/chat-media/:groupId", p([](auto& c, const RouteState& s) {
        // A missing tab query falls back to tab 0.
        return pages::chatMedia(c, s.pathParameter(QStringLiteral("groupId")), s.queryInt(QStringLiteral("tab"), 0));
    }));
    add("/leaves", p([](auto& c, const RouteState&) { return pages::leaves(c); }));
    add("/leaves/new", p([](auto& c, const RouteState&) { return pages::leaveForm(c); }));
    add("/leaves/:id",
        p([](auto& c, const RouteState& s) { return pages::leaveDetail(c, s.pathParameter(QStringLiteral("id"))); }));
    add("/calendar", p([](auto& c, const RouteState&) { return pages::calendar(c); }));
    // Only the new-event route forwards the extra value, so a draft handed to a push reaches the
    // form; the edit and duty-roster routes pass an empty one.
    add("/calendar/new", p([](auto& c, const RouteState& s) { return pages::eventForm(c, {}, {}, s.extra); }));
    add("/calendar/:id/edit", p([](auto& c, const RouteState& s) {
        return pages::eventForm(c, s.pathParameter(QStringLiteral("id")), {}, {});
    }));
    add("/calendar/:id",
        p([](auto& c, const RouteState& s) { return pages::eventDetail(c, s.pathParameter(QStringLiteral("id"))); }));
    // The duty-roster edit reuses the event form, with the path id passed as the roster id and no
    // event id.
    add("/duty-roster/:id/edit", p([](auto& c, const RouteState& s) {
        return pages::eventForm(c, {}, s.pathParameter(QStringLiteral("id")), {});
    }));
    add("/duty-roster/:id/report", p([](auto& c, const RouteState& s) {
        return pages::dutyRosterReport(c, s.pathParameter(QStringLiteral("id")));
    }));
    add("/duty-roster/:id", p([](auto& c, const RouteState& s) {
        return pages::dutyRosterDetail(c, s.pathParameter(QStringLiteral("id")));
    }));
    add("/tasks/new", p([](auto& c, const RouteState&) { return pages::taskForm(c, {}); }));
    add("/tasks/:taskId/edit",
        p([](auto& c, const RouteState& s) { return pages::taskForm(c, s.pathParameter(QStringLiteral("taskId"))); }));
    add("/tasks/:taskId", p([](auto& c, const RouteState& s) {
        return pages::taskDetail(c, s.pathParameter(QStringLiteral("taskId")), false);
    }));
    add("/tasks/:taskId/view-html", p([](auto& c, const RouteState& s) {
        return pages::taskHtmlViewer(
            c, s.pathParameter(QStringLiteral("taskId")), s.query(QStringLiteral("url")), optionalQuery(s, "name"));
    }));
    add("/view-html", p([](auto& c, const RouteState& s) {
        return pages::taskHtmlViewer(c, {}, s.query(QStringLiteral("url")), optionalQuery(s, "name"));
    }));
    add("/settings/all", p([](auto& c, const RouteState&) { return pages::settings(c); }));
    add("/settings/profile", p([](auto& c, const RouteState&) { return pages::profile(c); }));
    add("/settings/notifications", p([](auto& c, const RouteState&) { return pages::notificationSettings(c); }));
    add("/settings/members", p([](auto& c, const RouteState&) { return pages::members(c); }));
    add("/settings/network-debug", p([](auto& c, const RouteState&) { return pages::networkDebug(c); }));
    add("/whats-new", p([](auto& c, const RouteState&) { return pages::whatsNew(c); }));
    add("/assistant/cai-dat", p([](auto& c, const RouteState&) { return pages::agentSettings(c); }));
    add("/assistant", p([](auto& c, const RouteState&) { return pages::assistant(c); }));

    RouteList routes;
    // DesktopChrome wraps every framed route in the window frame, the branch shell included; the
    // routes added after it take the whole window.
    routes.push_back(
        shellRoute([c](Router& router, QWidget* child) -> QWidget* { return new DesktopChrome(*c, router, child); },
            std::move(framed)));
    routes.push_back(route(QStringLiteral("/alarm"), p([](auto& c, const RouteState& s) {
        const auto& payload = requiredExtra<AlarmPayload>(s);
        return pages::alarm(c, payload.title, payload.body);
    })));
    routes.push_back(route(QStringLiteral("/buzz"), p([](auto& c, const RouteState& s) {
        const auto& payload = requiredExtra<BuzzPayload>(s);
        return pages::buzz(c, payload.senderName, payload.groupId);
    })));
    routes.push_back(route(QStringLiteral("/call"), p([](auto& c, const RouteState&) { return pages::call(c); })));
    routes.push_back(route(QStringLiteral("/call/incoming/:callId"), p([](auto& c, const RouteState& s) {
        return pages::incomingCall(c, s.pathParameter(QStringLiteral("callId")));
    })));
    routes.push_back(route(QStringLiteral("/screenshot-editor"), p([](auto& c, const RouteState& s) {
        const auto& payload = requiredExtra<ScreenshotPayload>(s);
        // The editor is given only how many windows and monitors the payload lists, not their
        // contents.
        return pages::screenshotEditor(c, int(payload.windows.size()), int(payload.monitors.size()));
    })));

    RouterConfig config;
    config.routes = std::move(routes);
    config.initialLocation = initialLocation;
    // The redirect reads the current profile on every navigation, so "/" and admin paths are
    // rewritten before any page is built.
    config.redirect = [c](const RouteState& s) { return shellRedirect(s.path, c->read(currentProfileProvider)); };
    return config;
}

const state::Provider<std::shared_ptr<routing::Router>> routerProvider {
    [](state::Ref& ref) {
        state::ProviderContainer& container = ref.container();
        // Only the start-up fragment is passed, so the default-route and current-fragment steps
        // never apply here, and a fragment that is not a path leads to "/chat".
        const QString initial = resolveInitialLocation(ref.read(initialUrlFragmentProvider));
        routing::RouterConfig config = buildRouterConfig(container, initial);
        // The error builder is created before the router exists, so it reaches the router through
        // a shared QPointer filled in after construction. Once the router is gone, the back action
        // does nothing.
        auto holder = std::make_shared<QPointer<routing::Router>>();
        config.errorBuilder = [holder](const RouteState& s) -> QWidget* {
            return routeErrorPage(s, [holder] {
                if (*holder)
                    (*holder)->go(QStringLiteral("/chat"));
            });
        };
        auto* router = new routing::Router(std::move(config));
        *holder = router;
        // A router is deleted from the event loop: its own signals may be on the stack.
        std::shared_ptr<routing::Router> shared(router, [](routing::Router* r) { r->deleteLater(); });
        QPointer<routing::Router> weak(router);
        // The router's own redirect runs only when navigating, so a profile change is checked
        // here: a user who turns out not to be an admin while on "/admin/x" is moved to "/chat".
        // The weak pointer keeps this listener away from a deleted router.
        ref.listen(currentProfileProvider,
            [weak](const std::optional<std::optional<Profile>>&, const std::optional<Profile>& next) {
                if (!weak)
                    return;
                const QString path = routing::parseLocation(weak->currentLocation()).path;
                if (const auto target = shellRedirect(path, next))
                    weak->go(*target);
            });
        return shared;
    },
    state::ProviderOptions {.autoDispose = true, .name = "routerProvider"}};

void pushCallScreen(routing::Router& router)
{
    // The pending flag covers the frames between the push and the call page registering with the
    // guard. It is cleared after the next frame, so two calls in a row push "/call" only once.
    if (CallPageGuard::openCallPages() >= 1 || CallPageGuard::callPushPending())
        return;
    // Only the path is compared, so "/call" with a query also counts as already shown.
    if (routing::parseLocation(router.currentLocation()).path == QLatin1String("/call"))
        return;
    CallPageGuard::setCallPushPending(true);
    routing::addPostFrameCallback(&router, [] { CallPageGuard::setCallPushPending(false); });
    router.push(QStringLiteral("/call"));
}

void provideRoutedApp(state::ProviderContainer& container)
{
    // The main window builds RoutedApp through this builder provider.
    container.overrideWith(routedAppBuilderProvider, [](state::Ref&) {
        return CorvaneApp::RoutedAppBuilder(
            [](state::ProviderContainer& c, QWidget* parent) -> QWidget* { return new RoutedApp(c, parent); });
    });
    state::ProviderContainer* c = &container;
    // Every hook looks up activeRouterProvider when it is called, so it follows the router of the
    // current sign-in and does nothing while signed out.
    auto push = [c](const QString& location) {
        if (QPointer<routing::Router> router = c->read(activeRouterProvider))
            router->push(location);
    };
    container.overrideWith(openSearchProvider,
        [push](state::Ref&) { return OpenSearch([push](QWidget*) { push(QStringLiteral("/search")); }); });
    container.overrideWith(accountMenuPushRouteProvider,
        [push](state::Ref&) { return PushRoute([push](QWidget*, const QString& location) { push(location); }); });
    container.overrideWith(chatRoutePushProvider,
        [push](state::Ref&) { return std::make_shared<const std::function<void(const QString&)>>(push); });
}

} // namespace tl
