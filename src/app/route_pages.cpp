/*
 * Builds the widget for each app route. A route with a real feature page gets that page. Any other
 * route gets a RoutePlaceholder, which shows an EmptyState and keeps the page name and route
 * arguments. Navigation callbacks given to pages capture the container and read
 * activeRouterProvider each time they run. They act on whichever router is active at that moment
 * and do nothing when none is. The file also builds the route error page and installs the calendar
 * push hook the first time a calendar screen needs it. Pages are created without a parent.
 */
#include "src/app/route_pages.h"
#include "src/app/top_bar_controls.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "src/app/router.h"
#include "src/core/providers/chat_selection.h"
#include "src/core/services/call_page_guard.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/features/calendar/duty/duty_roster_detail_page.h"
#include "src/features/calendar/duty/duty_roster_report_page.h"
#include "src/features/calendar/event_form_draft.h"
#include "src/features/calendar/views/calendar_page.h"
#include "src/features/calendar/views/event_detail_page.h"
#include "src/features/calendar/views/event_form_page.h"
#include "src/features/chat/chat_media_page.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/views/chat_list_page.h"
#include "src/features/chat/views/chat_room_page.h"
#include "src/features/chat/views/notifications_page.h"
#include "src/features/chat/views/topic_detail_page.h"
#include "src/features/leaves/views/leave_detail_page.h"
#include "src/features/leaves/views/leave_form_page.h"
#include "src/features/leaves/views/leaves_page.h"
#include "src/features/notifications/views/alarm_screen.h"
#include "src/features/notifications/views/buzz_screen.h"
#include "src/features/tasks/task_detail_page.h"
#include "src/features/tasks/task_form_page.h"
#include "src/features/tasks/task_html_viewer_page.h"
#include "src/features/tasks/tasks_page.h"
#include "src/features/updates/views/whats_new_page.h"

namespace tl {

// The page name doubles as the object name, so a shown route can be found by it. The arguments are
// moved into arguments_ unchanged.
RoutePlaceholder::RoutePlaceholder(
    const QString& pageName, const QString& title, QVariantMap arguments, QWidget* parent)
    : EmptyState(QStringLiteral("squares-four"), title, {}, nullptr, false, parent)
    , pageName_(pageName)
    , arguments_(std::move(arguments))
{
    setObjectName(pageName);
    setAutoFillBackground(true);
    // A stand-in may stay on screen all day; it must cost nothing while the user is away.
    setAnimated(false);
}

// The error page shows the unmatched location under its title. Because the page is the connection
// context, goBack stops being callable once the page is destroyed.
QWidget* routeErrorPage(const routing::RouteState& state, std::function<void()> goBack)
{
    auto* back = filledButton(QStringLiteral("Về Tin nhắn"));
    back->setObjectName(QStringLiteral("errorBack"));
    auto* page = new EmptyState(
        QStringLiteral("warning-circle"), QStringLiteral("Không tìm thấy trang"), state.location, back);
    page->setObjectName(QStringLiteral("RouteErrorPage"));
    page->setAutoFillBackground(true);
    QObject::connect(back, &QPushButton::clicked, page, std::move(goBack));
    return page;
}

namespace pages {

namespace {

// The name is decoded as Latin-1, and the widget has no parent until the router places it.
QWidget* placeholder(const char* name, const QString& title, QVariantMap arguments = {})
{
    return new RoutePlaceholder(QString::fromLatin1(name), title, std::move(arguments));
}

// An empty optional becomes an invalid QVariant, so the key is still present in the arguments but
// holds no value.
QVariant optional(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The call page counts itself open for pushCallScreen while it exists.
class CallPlaceholder : public RoutePlaceholder {
public:
    // The constructor and destructor pair callPageCreated with callPageDisposed, so the open count
    // follows exactly the CallPlaceholder instances alive.
    CallPlaceholder()
        : RoutePlaceholder(QStringLiteral("CallPage"), QStringLiteral("Cuộc gọi"))
    {
        CallPageGuard::callPageCreated();
    }
    ~CallPlaceholder() override { CallPageGuard::callPageDisposed(); }
};

// Pushes a location on the window's router.
std::function<void(const QString&)> routerPush(state::ProviderContainer& c)
{
    // The container is captured as a raw pointer and must outlive the callback. With no active
    // router, the push does nothing.
    return [container = &c](const QString& location) {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->push(location);
    };
}

// The bell for a narrow layout's top bar (the wide one has it in the chrome).
std::function<QWidget*(QWidget*)> bellMaker(state::ProviderContainer& c)
{
    // Without an active router this returns nullptr, and the page gets no bell.
    return [container = &c](QWidget* parent) -> QWidget* {
        const QPointer<routing::Router> router = container->read(activeRouterProvider);
        return router ? new SystemNotifButton(*container, *router, parent) : nullptr;
    };
}

// push, pop and bell all resolve the router when they are called, not when the navigation is
// built.
TaskNavigation taskNavigation(state::ProviderContainer& c)
{
    TaskNavigation nav;
    nav.push = routerPush(c);
    nav.pop = [container = &c] {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->pop();
    };
    nav.bell = bellMaker(c);
    return nav;
}

} // namespace

QWidget* chatList(state::ProviderContainer& c)
{
    return new ChatListPage(c, routerPush(c), bellMaker(c));
}

QWidget* notifications(state::ProviderContainer& c)
{
    return new NotificationsPage(c, routerPush(c), bellMaker(c));
}

// clang-format off
QWidget* tasks(state::ProviderContainer& c) { return new TasksPage(c, taskNavigation(c)); }
QWidget* moreTab(state::ProviderContainer&) { return placeholder("MoreTab", QStringLiteral("Khác")); }
QWidget* admin(state::ProviderContainer&) { return placeholder("AdminPage", QStringLiteral("Quản trị")); }
QWidget* documents(state::ProviderContainer&) { return placeholder("DocumentsPage", QStringLiteral("Tài liệu")); }
QWidget* callPanel(state::ProviderContainer&) { return placeholder("CallPanelPage", QStringLiteral("Cuộc gọi")); }
// clang-format on

QWidget* chatRoom(state::ProviderContainer& c, const QString& groupId, bool embedded,
    const std::optional<QString>& jumpTo, const std::optional<QString>& search)
{
    auto* page = new ChatRoomPage(c, groupId, embedded, jumpTo, search);
    // An embedded room gets no back action. A standalone room pops when there is history and
    // otherwise goes to /chat, so a room opened as the first route still has somewhere to go back
    // to.
    if (!embedded) {
        page->setBackAction([container = &c] {
            const QPointer<routing::Router> router = container->read(activeRouterProvider);
            if (!router)
                return;
            if (router->canPop())
                router->pop();
            else
                router->go(QStringLiteral("/chat"));
        });
    }
    return page;
}

QWidget* search(state::ProviderContainer&, const std::optional<QString>& groupId)
{
    // The groupId key is always set, and is invalid when no group was given.
    return placeholder("SearchPage", QStringLiteral("Tìm kiếm"), {{QStringLiteral("groupId"), optional(groupId)}});
}

QWidget* systemNotifications(state::ProviderContainer&)
{
    return placeholder("SystemNotificationsPage", QStringLiteral("Lịch sử hoạt động"));
}

QWidget* createGroup(state::ProviderContainer&, const QString& kind)
{
    return placeholder("CreateGroupPage", QStringLiteral("Tạo nhóm"), {{QStringLiteral("kind"), kind}});
}

QWidget* groupInfo(state::ProviderContainer&, const QString& groupId, bool embedded)
{
    return placeholder("GroupInfoPage", QStringLiteral("Thông tin nhóm"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("embedded"), embedded}});
}

QWidget* topicDetail(state::ProviderContainer& c, const QString& groupId, const QString& rootMessageId, bool embedded)
{
    // The root as the pane or the room below holds it; the thread shows the room's copy once loaded.
    std::optional<Message> root;
    // The open topic from topicDetailProvider is used only when its id matches rootMessageId.
    if (const auto open = c.read(topicDetailProvider); open && open->id == rootMessageId)
        root = *open;
    // The room's messages are searched only when the first lookup failed and the room's list has
    // loaded. If neither source has the message, the page gets no root.
    if (const auto room = c.read(messagesProvider(groupId)); !root && room.hasValue()) {
        // indexOf gives -1 for an id not in the loaded list.
        if (const qsizetype at = room.value().indexOf(rootMessageId); at >= 0)
            root = room.value().at(at);
    }
    state::ProviderContainer* container = &c;
    return new TopicDetailPage(c, groupId, rootMessageId, root, embedded, [container] {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->pop();
    });
}

QWidget* botStats(state::ProviderContainer&, const QString& groupId)
{
    return placeholder("BotStatsPage", QStringLiteral("Thống kê bot"), {{QStringLiteral("groupId"), groupId}});
}

QWidget* chatMedia(state::ProviderContainer& container, const QString& groupId, int tab)
{
    return new ChatMediaPage(container, groupId, tab);
}

// clang-format off
QWidget* settings(state::ProviderContainer&) { return placeholder("SettingsPage", QStringLiteral("Cài đặt")); }
QWidget* profile(state::ProviderContainer&) { return placeholder("ProfilePage", QStringLiteral("Hồ sơ")); }
QWidget* notificationSettings(state::ProviderContainer&) { return placeholder("NotificationSettingsPage", QStringLiteral("Cài đặt thông báo")); }
QWidget* members(state::ProviderContainer&) { return placeholder("MembersPage", QStringLiteral("Thành viên")); }
QWidget* networkDebug(state::ProviderContainer&) { return placeholder("NetworkDebugPage", QStringLiteral("Kết nối mạng")); }
QWidget* whatsNew(state::ProviderContainer& c) { return new WhatsNewPage(c); }
QWidget* agentSettings(state::ProviderContainer&) { return placeholder("AgentSettingsPage", QStringLiteral("Cài đặt trợ lý")); }
QWidget* assistant(state::ProviderContainer&) { return placeholder("TroLyAiPage", QStringLiteral("Trợ lý AI")); }
// Each call route builds a new CallPlaceholder, which raises the call page count for as long as it
// lives.
QWidget* call(state::ProviderContainer&) { return new CallPlaceholder; }
// clang-format on

// Leave screens push and pop through the window's active router.
LeaveNavigation leaveNavigation(state::ProviderContainer& c)
{
    // Leave screens reuse the task navigation's push and pop and leave out the bell.
    const TaskNavigation nav = taskNavigation(c);
    return {nav.push, nav.pop};
}

QWidget* leaves(state::ProviderContainer& c)
{
    return new LeavesPage(c, leaveNavigation(c));
}
QWidget* leaveForm(state::ProviderContainer& c)
{
    return new LeaveFormPage(c, leaveNavigation(c));
}

QWidget* leaveDetail(state::ProviderContainer& c, const QString& id)
{
    return new LeaveDetailPage(c, id, leaveNavigation(c));
}

// Calendar screens push through the window's active router.
void provideCalendarPush(state::ProviderContainer& c)
{
    // The override is installed only once per container. A later call returns early because the
    // provider already yields a callable.
    if (c.read(calendarPushRouteProvider))
        return;
    c.overrideWith(calendarPushRouteProvider, [container = &c](state::Ref&) -> CalendarPushRoute {
        // The widget argument is ignored, and extra is passed on to the router push.
        return [container](QWidget*, const QString& location, std::any extra) {
            if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
                router->push(location, std::move(extra));
        };
    });
}

QWidget* calendar(state::ProviderContainer& c)
{
    provideCalendarPush(c);
    return new CalendarPage(c);
}

QWidget* eventForm(state::ProviderContainer& c, const std::optional<QString>& eventId,
    const std::optional<QString>& dutyRosterId, const std::any& extra)
{
    provideCalendarPush(c);
    std::optional<EventFormDraft> draft;
    // A draft is used only when extra holds exactly an EventFormDraft. An empty any or any other
    // type gives no draft, because the pointer form of any_cast returns null on a mismatch.
    if (const auto* d = std::any_cast<EventFormDraft>(&extra))
        draft = *d;
    return new EventFormPage(c, EventFormTarget {eventId, dutyRosterId}, draft, [container = &c] {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->pop();
    });
}

QWidget* eventDetail(state::ProviderContainer& c, const QString& id)
{
    provideCalendarPush(c);
    return new EventDetailPage(c, id, [container = &c] {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->pop();
    });
}

QWidget* dutyRosterReport(state::ProviderContainer& c, const QString& id)
{
    return new DutyRosterReportPage(c, id, [container = &c] {
        if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
            router->pop();
    });
}

QWidget* dutyRosterDetail(state::ProviderContainer& c, const QString& id)
{
    provideCalendarPush(c);
    // The duty roster detail gets its own push and pop callbacks, and provideCalendarPush also
    // serves the calendar screens it opens.
    return new DutyRosterDetailPage(
        c, id,
        [container = &c](const QString& location) {
            if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
                router->push(location);
        },
        [container = &c] {
            if (const QPointer<routing::Router> router = container->read(activeRouterProvider))
                router->pop();
        });
}

QWidget* taskForm(state::ProviderContainer& c, const std::optional<QString>& taskId)
{
    return new TaskFormPage(c, taskId, taskNavigation(c));
}

QWidget* taskDetail(state::ProviderContainer& c, const QString& taskId, bool embedded)
{
    // The widget comes from the factory held by taskDetailViewProvider, so that provider decides
    // what a task detail route shows.
    return c.read(taskDetailViewProvider)(c, taskId, embedded, taskNavigation(c));
}

QWidget* taskHtmlViewer(state::ProviderContainer& c, const std::optional<QString>& taskId, const QString& url,
    const std::optional<QString>& name)
{
    return new TaskHtmlViewerPage(taskId, url, name, taskNavigation(c));
}

QWidget* alarm(state::ProviderContainer& container, const QString& title, const QString& body)
{
    // Unlike the raw-pointer captures above, this QPointer lets the dismiss callback do nothing
    // once the container is gone. The pop itself is not guarded by canPop.
    QPointer<state::ProviderContainer> c(&container);
    return new AlarmScreen(container, AlarmPayload {title, body}, [c] {
        if (const QPointer<routing::Router> router = c ? c->read(activeRouterProvider) : nullptr)
            router->pop();
    });
}

QWidget* buzz(state::ProviderContainer& container, const QString& senderName, const QString& groupId)
{
    QPointer<state::ProviderContainer> c(&container);
    // One router lookup is shared by both callbacks and also tolerates a destroyed container.
    auto router = [c]() -> QPointer<routing::Router> { return c ? c->read(activeRouterProvider) : nullptr; };
    return new BuzzScreen(
        container, BuzzPayload {senderName, groupId},
        [router] {
            // Closing pops only when there is history, so a buzz page that is the only route stays
            // open.
            if (const auto r = router(); r && r->canPop())
                r->pop();
        },
        [router](const QString& id) {
            if (const auto r = router()) {
                // Opening the group first resets to /chat and then pushes the room, so going back
                // from the room leads to the chat list.
                r->go(QStringLiteral("/chat"));
                r->push(QStringLiteral("/chat/") + id);
            }
        });
}

QWidget* incomingCall(state::ProviderContainer&, const QString& callId)
{
    // The incoming call route keeps its callId in the page arguments.
    return placeholder("IncomingCallPage", QStringLiteral("Cuộc gọi đến"), {{QStringLiteral("callId"), callId}});
}

QWidget* screenshotEditor(state::ProviderContainer&, int windowCount, int monitorCount)
{
    // The window and monitor counts are stored under the keys "windows" and "monitors".
    return placeholder("ScreenshotEditorPage", QStringLiteral("Chụp màn hình"),
        {{QStringLiteral("windows"), windowCount}, {QStringLiteral("monitors"), monitorCount}});
}

} // namespace pages

} // namespace tl
