// The background services of the signed-in app: notification texts, presence, the tray and its
// badge, autostart, notification taps, the last-seen writer and reminder scan, the in-app
// notifier (messages, alerts, buzzes, calls), the alarm and buzz pages, and the desktop
// notification service on a private session bus.

#include <QBuffer>
#include <QClipboard>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoro/QCoroTimer>

#include "background_fakes.h"
#include "platform/os/autostart.h"
#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/app/background_services.h"
#include "src/app/in_app_notifier.h"
#include "src/app/router.h"
#include "src/core/models/route_payloads.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/background_scans.h"
#include "src/core/providers/desktop_services.h"
#include "src/core/providers/presence.h"
#include "src/core/services/autostart_service.h"
#include "src/core/services/clipboard_service.h"
#include "src/core/services/taskbar_badge_service.h"
#include "src/core/services/tray_service.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/notification_texts.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/read_state.h"
#include "src/features/notifications/views/alarm_screen.h"
#include "src/features/notifications/views/buzz_screen.h"
#include "src/features/updates/providers/update_providers.h"
#include "tests/support/coro_wait.h"

using namespace tl;
using namespace std::chrono_literals;
namespace nt = tl::notification_texts;

namespace {

// A zero-width space (U+200B). In the mention tests it is the character that closes a name
// mention: "@Trần Văn An" followed by it counts as a mention, and the same text without it does
// not.
const QString kMarker = QString(QChar(0x200B));

// Builds a group list entry with the given id, name, type and mute flag. Only direct-message
// groups get a peer display name, and the notifier test expects that name as the toast title for
// g2 instead of the group's own name "dm".
GroupWithPreview group(const QString& id, const QString& name, GroupType type, bool muted = false)
{
    GroupWithPreview g;
    g.group.id = id;
    g.group.name = name;
    g.group.type = type;
    g.muted = muted;
    if (type == GroupType::Dm)
        g.dmPeerDisplayName = QStringLiteral("Trần Thị Bình");
    return g;
}

// Replaces the real group list with three fixed groups: g1 is a normal room, g2 is a direct
// message and g3 is a muted room. The notifier tests rely on g3 dropping messages and on any other
// id, such as gX, being unknown.
class FakeGroups : public AllGroupsNotifier {
protected:
    QCoro::Task<GroupList> build() override
    {
        QList<GroupWithPreview> list {group(QStringLiteral("g1"), QStringLiteral("Phòng Kế toán"), GroupType::Normal),
            group(QStringLiteral("g2"), QStringLiteral("dm"), GroupType::Dm),
            group(QStringLiteral("g3"), QStringLiteral("Ồn ào"), GroupType::Normal, true)};
        co_return GroupList::sorted(list);
    }
};

// Builds a row shaped like an inserted message, with group_id, sender_id, content and
// content_type. The content type defaults to "text"; callers override it to test images and system
// rows.
QJsonObject message(
    const QString& group, const QString& sender, const QString& content, const QString& type = QStringLiteral("text"))
{
    return {{QStringLiteral("group_id"), group}, {QStringLiteral("sender_id"), sender},
        {QStringLiteral("content"), content}, {QStringLiteral("content_type"), type}};
}

// A signed-in window's container with fakes for every desktop piece, a test router and the
// in-app notifier on manual timers.
struct Desk {
    // Every override below is installed on this container, so the services under test read the
    // fakes instead of real desktop pieces.
    state::ProviderContainer container;
    // Records each play and stop as a string such as "play:mess.mp3" or "play:urgent.wav:loop",
    // which the tests compare in order.
    test::SoundLog sounds;
    // Shared with the container override, so the test and the services see the same list of shown
    // and cancelled notifications.
    std::shared_ptr<test::FakeNotifications> notifications = std::make_shared<test::FakeNotifications>();
    // Timers the tests fire by hand. fire(duration) returns how many timers ran, and live() counts
    // those still armed.
    test::ManualTimers timers;
    // Names of backend RPCs in call order, appended by the callRpc fake below.
    QStringList rpcs;
    // Counts calls of the bringToFront hook. The tap and alert tests check it to see the window
    // was raised exactly once per event.
    int broughtToFront = 0;
    QStringList selectedTasks;
    // The value the isWide hook returns. tapRouting clears it to get the narrow layout, where a
    // task tap pushes a detail page instead of selecting the task.
    bool wide = true;
    std::shared_ptr<routing::Router> router;
    std::shared_ptr<InAppNotifier> notifier;

    Desk()
    {
        // The signed-in user is "me", so messages and calls from "me" count as the user's own.
        container.overrideWith(
            currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(QStringLiteral("me")); });
        // The display name is lower case with a trailing space, yet the mention tests expect
        // "@Trần Văn An" to match it, so matching must ignore case and the trailing space.
        container.overrideWith(currentProfileProvider, [](state::Ref&) {
            Profile p;
            p.id = QStringLiteral("me");
            p.displayName = QStringLiteral("trần văn an ");
            return std::optional<Profile>(p);
        });
        container.overrideWith(soundOutputFactoryProvider, [this](state::Ref&) { return sounds.factory(); });
        container.overrideWith(desktopNotificationsProvider,
            [this](state::Ref&) { return std::shared_ptr<os::DesktopNotifications>(notifications); });
        container.overrideWith(pushHooksProvider, [this](state::Ref&) {
            return PushHooks {.bringToFront = [this] { ++broughtToFront; },
                .isWide = [this] { return wide; },
                .selectTask = [this](const QString& id) { selectedTasks << id; }};
        });
        // The lambda reads the member now each time it is called, so a test moves the clock just
        // by assigning d.now. callRpc only records the name and finishes at once, so no backend is
        // needed.
        container.overrideWith(backgroundEnvironmentProvider, [this](state::Ref&) {
            BackgroundEnvironment env;
            env.startTimer = timers.starter();
            env.now = [this] { return now; };
            env.callRpc = [this](QString name) -> QCoro::Task<> {
                rpcs << name;
                co_return;
            };
            return env;
        });
        // Reading the provider once starts the FakeGroups build, and qWait(1) gives its coroutine
        // an event-loop turn before any test looks up a group.
        container.overrideWith(allGroupsProvider, [] { return std::make_unique<FakeGroups>(); });
        container.read(allGroupsProvider);
        QTest::qWait(1);

        routing::RouterConfig config;
        // Each plain route makes an empty widget named "<page>:<location>", so the tests can check
        // navigation through stackLocations without real screens.
        auto page = [](const QString& name) {
            return [name](const routing::RouteState& s) {
                auto* w = new QWidget;
                w->setObjectName(name + QLatin1Char(':') + s.location);
                return w;
            };
        };
        QPointer<state::ProviderContainer> c(&container);
        config.routes = {routing::route(QStringLiteral("/chat"), page(QStringLiteral("chat"))),
            routing::route(QStringLiteral("/chat/:groupId"), page(QStringLiteral("room"))),
            routing::route(QStringLiteral("/tasks"), page(QStringLiteral("tasks"))),
            routing::route(QStringLiteral("/tasks/:taskId"), page(QStringLiteral("task"))),
            routing::route(QStringLiteral("/settings"), page(QStringLiteral("settings"))),
            routing::route(QStringLiteral("/whats-new"), page(QStringLiteral("whatsnew"))),
            routing::route(QStringLiteral("/call/incoming/:callId"), page(QStringLiteral("incoming"))),
            routing::route(QStringLiteral("/alarm"),
                [this](const routing::RouteState& s) -> QWidget* {
                    // The alarm page takes its payload from the route's extra data, so /alarm must
                    // be pushed with an AlarmPayload. Its dismiss callback pops the page.
                    return new AlarmScreen(container, *s.extraAs<AlarmPayload>(), [this] { router->pop(); });
                }),
            routing::route(QStringLiteral("/buzz"), [this](const routing::RouteState& s) -> QWidget* {
                // The close callback pops only when something is below the page, so a second close
                // cannot pop /chat. Open-chat resets to /chat and then pushes the room, which
                // gives the [/chat, /chat/g1] stack the buzz test checks.
                return new BuzzScreen(
                    container, *s.extraAs<BuzzPayload>(),
                    [this] {
                        if (router->canPop())
                            router->pop();
                    },
                    [this](const QString& id) {
                        router->go(QStringLiteral("/chat"));
                        router->push(QStringLiteral("/chat/") + id);
                    });
            })};
        config.initialLocation = QStringLiteral("/chat");
        router = std::make_shared<routing::Router>(config);
        // Publishes this router as the active one; the notifier and push service open the alarm,
        // buzz and call pages through it.
        container.notifier(activeRouterProvider)->setState(router.get());
        // The notifier shares the environment of manual timers, the Desk clock and recorded RPCs,
        // so ring and close timeouts run only when a test fires them.
        notifier = std::make_shared<InAppNotifier>(container, container.read(backgroundEnvironmentProvider));
    }
    // The notifier goes first, while the container and router it uses are still alive.
    // windowVisible() is a static value that some tests set to false, so it is reset to true here,
    // or later tests would see a hidden window.
    ~Desk()
    {
        notifier.reset();
        TrayService::windowVisible().set(true);
    }

    PushService& push() { return *container.read(pushServiceProvider); }
    QStringList stack() const { return router->stackLocations(); }
    // Four event-loop passes let queued navigation and deferred deletions run before a test checks
    // the stack.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // A fixed start time of 9:00, so the writer and scanner timing tests count exact seconds from
    // it.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
};

// org.freedesktop.Notifications on its own connection of the private session bus.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify request as received: the id it replaces, the summary, the hints map and the
    // expire timeout.
    struct Call {
        uint replaces;
        QString summary;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    QList<uint> closed;
    // The last id handed out. New notifications get 41, then 42, and so on, which is why the test
    // expects 41 for the first toast and a replace of 42 for the alarm.
    uint next = 40;
    // When set, every Notify call fails, so the client has to fall back to its balloon callback.
    bool refuse = false;

public slots:
    // The parameters follow the order of the Notify method in the freedesktop notification spec.
    // The trailing QDBusMessage lets the slot send its own error reply.
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString&,
        const QStringList&, const QVariantMap& hints, int timeout, const QDBusMessage& msg)
    {
        // Replies with an AccessDenied D-Bus error instead of a notification id, so the client
        // sees the call fail.
        if (refuse) {
            bus().send(msg.createErrorReply(QDBusError::AccessDenied, QStringLiteral("no")));
            return 0;
        }
        calls.append({replaces, summary, hints, timeout});
        // A request that replaces an id keeps that id. Any other request gets the next number from
        // next.
        return replaces ? replaces : ++next;
    }
    void CloseNotification(uint id) { closed << id; }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

public:
    // A named connection to the session bus, separate from the client's default connection.
    // connectToBus returns the existing connection when the name is already in use, so each call
    // reaches the same one.
    static QDBusConnection bus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notify"));
    }
};

} // namespace

class TestBackground : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so the settings and files these tests
    // write stay away from the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void previewOf_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        // Media types map to fixed labels and ignore their content. Only html has its tags
        // stripped.
        QTest::newRow("image whatever its content") << "image"
                                                    << "abc"
                                                    << "Hình ảnh";
        QTest::newRow("video") << "video"
                               << ""
                               << "Video";
        QTest::newRow("file") << "file"
                              << ""
                              << "Tệp đính kèm";
        QTest::newRow("audio") << "audio"
                               << ""
                               << "Tin nhắn thoại";
        QTest::newRow("poll") << "poll"
                              << ""
                              << "Bình chọn mới";
        QTest::newRow("html without tags") << "html"
                                           << "<b>Xin chào</b>"
                                           << "Xin chào";
        // A lone "<" with no closing ">" is not a tag, so the text is kept as it is.
        QTest::newRow("html unclosed tag stays") << "html"
                                                 << "a < b"
                                                 << "a < b";
        // Text that is blank after trimming gets the generic new-message label.
        QTest::newRow("blank text") << "text"
                                    << "   "
                                    << "Tin nhắn mới";
        // An empty type is handled like text: the content is trimmed and shown.
        QTest::newRow("no type") << ""
                                 << " chào "
                                 << "chào";
        // The limit is 150 characters. Beyond it the text is cut to 147 characters plus U+2026, so
        // 151 x's become a 148-character preview.
        QTest::newRow("150 stays") << "text" << QString(150, QLatin1Char('x')) << QString(150, QLatin1Char('x'));
        QTest::newRow("151 cut") << "text" << QString(151, QLatin1Char('x'))
                                 << QString(147, QLatin1Char('x')) + QChar(0x2026);
    }
    void previewOf()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, preview);
        QCOMPARE(nt::previewOf(type, content), preview);
    }

    void mentionsMe_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("mentions");
        // @all counts when the marker, a space, a comma or the start of the text comes before it,
        // and also after a letter outside ASCII such as "ồ".
        QTest::newRow("@all with marker inside a word") << "text"
                                                        << "xin@all" + kMarker + "chào" << true;
        QTest::newRow("@all alone") << "text"
                                    << "@all" << true;
        QTest::newRow("@all after a space") << "text"
                                            << "họp @all ngay" << true;
        QTest::newRow("@all after a comma") << "text"
                                            << "a,@all" << true;
        QTest::newRow("@all after a diacritic letter") << "text"
                                                       << "ồ@all" << true;
        // An ASCII letter right before @all makes it part of a word, so it is not a mention.
        QTest::newRow("@all after an ascii letter") << "text"
                                                    << "x@all" << false;
        // @all followed by a letter is a different word, so it is not a mention.
        QTest::newRow("@all then a letter") << "text"
                                            << "@alls" << false;
        // Brackets around @all stop it from counting.
        QTest::newRow("@all then a bracket") << "text"
                                             << "(@all)" << false;
        // A name mention counts only when the name is followed by the marker. The html type is
        // checked like text here.
        QTest::newRow("my name closed by the marker") << "html"
                                                      << "chào @Trần Văn An" + kMarker + " nhé" << true;
        QTest::newRow("my name without the marker") << "text"
                                                    << "chào @Trần Văn An nhé" << false;
        QTest::newRow("someone else") << "text"
                                      << "@Lê Cường" + kMarker << false;
        // The name must match across the whole run of text; a line break inside it breaks the
        // match.
        QTest::newRow("a line break ends a mention") << "text"
                                                     << "@Trần\nVăn An" + kMarker << false;
        // Non-text types never mention anyone, even when their content reads "@all".
        QTest::newRow("an image cannot mention") << "image"
                                                 << "@all" << false;
        QTest::newRow("empty") << "text"
                               << "" << false;
    }
    void mentionsMe()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, mentions);
        // The profile name is passed in lower case with a trailing space, the same form Desk's
        // profile provider returns.
        QCOMPARE(nt::mentionsMe(type, content, QStringLiteral("trần văn an ")), mentions);
    }

    void toastBodies()
    {
        // Only normal rooms prefix the body with the sender. Direct messages and announcements
        // show the text alone.
        QCOMPARE(nt::toastBody("Bình", "chào", false, GroupType::Normal), QStringLiteral("Bình: chào"));
        QCOMPARE(nt::toastBody("Bình", "chào", false, GroupType::Dm), QStringLiteral("chào"));
        QCOMPARE(nt::toastBody("Bình", "chào", false, GroupType::Announcement), QStringLiteral("chào"));
        // With the mention flag set, the body is the mention sentence built from the sender,
        // whatever the content and group type.
        QCOMPARE(nt::toastBody("Bình", "chào", true, GroupType::Dm), QStringLiteral("Bình đã nhắc tới bạn"));
    }

    void isOnlineGrace_data()
    {
        QTest::addColumn<bool>("onChannel");
        // The seenAgo and leftAgo columns are seconds before now; -1 means no entry at all.
        QTest::addColumn<int>("seenAgo"); // -1 none
        QTest::addColumn<int>("leftAgo"); // -1 none
        QTest::addColumn<bool>("online");
        QTest::newRow("on the channel") << true << -1 << -1 << true;
        QTest::newRow("never seen") << false << -1 << -1 << false;
        // Without a channel entry, a last-seen time keeps the user online for a grace period
        // shorter than 120 s: 119 s still counts, 120 s does not.
        QTest::newRow("seen 119 s ago") << false << 119 << -1 << true;
        QTest::newRow("seen 120 s ago") << false << 120 << -1 << false;
        // A leave at the same instant as the last sighting cancels the grace, so equal times give
        // offline.
        QTest::newRow("left just now") << false << 0 << 0 << false;
        // A sighting 10 s ago is newer than the leave 30 s ago, so the leave does not cancel it
        // and the 120 s grace applies.
        QTest::newRow("seen after leaving") << false << 10 << 30 << true;
        // The sighting is newer than the leave, but at 130 s it is past the grace.
        QTest::newRow("seen after leaving, too long ago") << false << 130 << 200 << false;
    }
    void isOnlineGrace()
    {
        QFETCH(bool, onChannel);
        QFETCH(int, seenAgo);
        QFETCH(int, leftAgo);
        QFETCH(bool, online);
        const QDateTime now = QDateTime::currentDateTime();
        PresenceState s;
        if (onChannel)
            s.onlineIds.insert(QStringLiteral("u"));
        if (seenAgo >= 0)
            s.lastSeen.insert(QStringLiteral("u"), now.addSecs(-seenAgo));
        if (leftAgo >= 0)
            s.leftAt.insert(QStringLiteral("u"), now.addSecs(-leftAgo));
        QCOMPARE(s.isOnline(QStringLiteral("u"), now), online);
        // lastSeenOf has a value for a user on the channel or with any last-seen entry, even one
        // past the grace, so the "online" and "last seen" answers differ in those rows.
        QCOMPARE(s.lastSeenOf(QStringLiteral("u"), now).has_value(), onChannel || seenAgo >= 0);
    }

    void presenceKeysWithoutUserId()
    {
        // Presence entries are keyed by presence key, and each key holds a list of metadata
        // objects.
        QMap<QString, QList<QJsonObject>> presence;
        presence.insert(QStringLiteral("k1"), {QJsonObject {{QStringLiteral("user_id"), QStringLiteral("a")}}});
        presence.insert(QStringLiteral("k2"), {QJsonObject {{QStringLiteral("device_id"), QStringLiteral("d")}}});
        presence.insert(QStringLiteral("k3"), {});
        // A user_id in the metadata wins. An entry without one falls back to its presence key
        // ("k2"), and a key with an empty list adds nothing.
        QCOMPARE(PresenceNotifier::onlineIdsOf(presence), (QSet<QString> {QStringLiteral("a"), QStringLiteral("k2")}));
    }

    void exeFromCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("exe"); // "<none>"
        // A quoted path is taken up to the closing quote, so spaces inside the path are kept and
        // the arguments after it are dropped.
        QTest::newRow("quoted") << "\"/opt/Team Lume/teamlume\" --min"
                                << "/opt/Team Lume/teamlume";
        QTest::newRow("unquoted with argument") << "/opt/tl/teamlume --min"
                                                << "/opt/tl/teamlume";
        QTest::newRow("whole command") << "  /opt/tl/teamlume "
                                       << "/opt/tl/teamlume";
        QTest::newRow("no closing quote") << "\"/opt/tl/teamlume"
                                          << "<none>";
        QTest::newRow("empty quotes") << "\"\" x"
                                      << "<none>";
    }
    void exeFromCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, exe);
        QCOMPARE(os::exeFromCommand(command).value_or(QStringLiteral("<none>")), exe);
    }

    void badgeRules_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("tip");
        // Zero and negative counts show no badge and a plain tooltip.
        QTest::newRow("none") << 0 << ""
                              << "TeamLume";
        QTest::newRow("negative") << -3 << ""
                                  << "TeamLume";
        QTest::newRow("five") << 5 << "5"
                              << "TeamLume\n5 thông báo chưa đọc";
        // Counts from 10 up show "9+" on the badge, while the tooltip still gives the full number,
        // for example 250.
        QTest::newRow("ten") << 10 << "9+"
                             << "TeamLume\n10 thông báo chưa đọc";
        QTest::newRow("250") << 250 << "9+"
                             << "TeamLume\n250 thông báo chưa đọc";
    }
    void badgeRules()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        QFETCH(QString, tip);
        QCOMPARE(badgeText(count), badge);
        QCOMPARE(trayToolTip(count), tip);
        QImage base(32, 32, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::blue);
        // paintBadge returns the base image unchanged exactly when no badge text is shown.
        QCOMPARE(paintBadge(base, count) == base, badge.isEmpty());
    }

    // The update manifest is read from the backend the window's client talks to, whatever the
    // environment says; without a client, from the deployment settings.
    void updatesFollowTheWindowsBackend()
    {
        // The variable is saved so it can be restored after the test. A null QByteArray means it
        // was unset.
        const QByteArray saved = qgetenv("TEAMLUME_BACKEND_URL");
        qputenv("TEAMLUME_BACKEND_URL", "https://other.example");
        {
            state::ProviderContainer container;
            // Without a backend client, the endpoint follows the environment variable set above.
            provideDesktopServices(container, nullptr);
            QCOMPARE(container.read(updateEnvironmentProvider).endpoint, QUrl(QStringLiteral("https://other.example")));
        }
        {
            supabase::ClientOptions options;
            options.url = QUrl(QStringLiteral("https://backend.example"));
            options.anonKey = QStringLiteral("key");
            supabase::SupabaseClient client(options);
            state::ProviderContainer container;
            // With a client, its URL wins over the environment variable.
            container.overrideWith(backendClientProvider, [&client](state::Ref&) { return &client; });
            provideDesktopServices(container, nullptr);
            QCOMPARE(
                container.read(updateEnvironmentProvider).endpoint, QUrl(QStringLiteral("https://backend.example")));
        }
        // An empty but set variable is put back rather than removed, because only isNull marks it
        // as unset.
        if (saved.isNull())
            qunsetenv("TEAMLUME_BACKEND_URL");
        else
            qputenv("TEAMLUME_BACKEND_URL", saved);
    }

    void trayHidesOnCloseAndShowsTheCount()
    {
        QWidget window;
        window.show();
        auto icon = std::make_unique<test::FakeTrayIcon>();
        test::FakeTrayIcon* fake = icon.get();
        TrayService tray;
        QImage mark(32, 32, QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::green);
        // An icon that is available makes the tray keep the window alive, so a close only hides
        // it.
        tray.init(std::move(icon), &window, mark, [](int) {});
        QVERIFY(tray.preventsClose());
        // The tray menu has three entries; the middle one has no key.
        QCOMPARE(fake->menu.size(), 3);
        QCOMPARE(fake->menu[0].label, QStringLiteral("Mở TeamLume"));
        QVERIFY(fake->menu[1].key.isEmpty());
        QCOMPARE(fake->menu[2].label, QStringLiteral("Thoát hẳn"));
        // The static badge service drives the tray tooltip: 12 shows the unread line, and 0 goes
        // back to the plain name.
        TaskbarBadgeService::update(12);
        QCOMPARE(fake->toolTip, QStringLiteral("TeamLume\n12 thông báo chưa đọc"));
        TaskbarBadgeService::update(0);
        QCOMPARE(fake->toolTip, QStringLiteral("TeamLume"));

        // close() returns false because the tray intercepts it. The window is hidden and the
        // shared windowVisible flag follows.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!TrayService::windowVisible().value());
        // Clicking the icon shows the window again and sets the flag back to true.
        fake->click();
        QVERIFY(window.isVisible());
        QVERIFY(TrayService::windowVisible().value());

        // Without a tray the close button closes.
        QWidget other;
        other.show();
        auto none = std::make_unique<test::FakeTrayIcon>();
        // The tray icon reports itself unavailable, so the service must not block the close
        // button.
        none->available = false;
        TrayService bare;
        bare.init(std::move(none), &other, mark, [](int) {});
        QVERIFY(!bare.preventsClose());
        QVERIFY(other.close());
    }

    void quitWaitsTwoSecondsForAHookThatNeverEnds()
    {
        QWidget window;
        auto icon = std::make_unique<test::FakeTrayIcon>();
        test::FakeTrayIcon* fake = icon.get();
        TrayService tray;
        std::optional<int> exitCode;
        // The exit callback only records the code, so the test process keeps running after a quit.
        tray.init(std::move(icon), &window, QImage(), [&](int code) { exitCode = code; });
        bool quickDone = false;
        tray.addBeforeQuit([&]() -> QCoro::Task<> {
            quickDone = true;
            co_return;
        });
        // This hook never finishes. The quit must go ahead after a bounded wait instead of
        // hanging.
        tray.addBeforeQuit([]() -> QCoro::Task<> {
            for (;;)
                co_await QCoro::sleepFor(50ms);
        });
        // addBeforeQuit returns an id. Removing the hook by that id before the quit means its
        // throw is never reached.
        const int removed = tray.addBeforeQuit([]() -> QCoro::Task<> { throw std::runtime_error("never runs"); });
        tray.removeBeforeQuit(removed);
        QElapsedTimer clock;
        clock.start();
        fake->choose(QStringLiteral("quit"));
        QTRY_VERIFY_WITH_TIMEOUT(exitCode.has_value(), 4000);
        // 1900 ms rather than 2000 ms leaves room for timer slack while still showing the quit
        // waited for the stuck hook.
        QVERIFY(clock.elapsed() >= 1900);
        // Exit code 0 shows the stuck hook did not turn the quit into a failure.
        QCOMPARE(*exitCode, 0);
        QVERIFY(quickDone);
        // After quitting, the icon is hidden and the close button no longer hides the window.
        QVERIFY(!fake->visible);
        QVERIFY(!tray.preventsClose());
    }

    void autostartInAPrivateConfigFolder()
    {
        QTemporaryDir home;
        QTemporaryDir bin;
        const QString exe = bin.path() + QStringLiteral("/teamlume");
        // Creates an empty file so the program path exists; ensureUpToDate treats an entry whose
        // program is missing differently from one whose program exists.
        QFile(exe).open(QIODevice::WriteOnly);
        QSettings settings(home.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        os::AutostartEntry entry(home.path());
        AutostartService service(entry, exe);

        // On the first run the default enables autostart with the quoted program path and no
        // arguments.
        service.applyDefaultOnFirstRun(settings);
        QCOMPARE(entry.readCommand(), std::optional<QString>(QLatin1Char('"') + exe + QLatin1Char('"')));
        // Switched off by the user: the next start leaves it off.
        QVERIFY(!service.setEnabled(false));
        QVERIFY(!service.setEnabled(false)); // no entry to remove
        // The first run is remembered in the settings file, so a second call does not turn
        // autostart back on after the user turned it off.
        service.applyDefaultOnFirstRun(settings);
        QVERIFY(!service.isEnabled());

        // The program moved: the entry follows it; another existing program is left alone.
        entry.writeCommand(QStringLiteral("\"/gone/teamlume\" --min"));
        // The entry points at a program that does not exist, so it is rewritten to the current
        // program, and the "--min" argument is dropped.
        service.ensureUpToDate();
        QCOMPARE(entry.readCommand(), std::optional<QString>(QLatin1Char('"') + exe + QLatin1Char('"')));
        const QString other = bin.path() + QStringLiteral("/other");
        QFile(other).open(QIODevice::WriteOnly);
        entry.writeCommand(QLatin1Char('"') + other + QLatin1Char('"'));
        // The entry points at another program that exists, so it is left alone.
        service.ensureUpToDate();
        QCOMPARE(entry.readCommand(), std::optional<QString>(QLatin1Char('"') + other + QLatin1Char('"')));
        // Paths differ by case only: another program on Linux.
        entry.writeCommand(QLatin1Char('"') + exe.toUpper() + QLatin1Char('"'));
        service.ensureUpToDate();
        QCOMPARE(entry.readCommand(), std::optional<QString>(QLatin1Char('"') + exe + QLatin1Char('"')));
    }

    void clipboardImage()
    {
        // Empty data and bytes that are not an image are rejected.
        QVERIFY(!ClipboardService::copyImage({}));
        QVERIFY(!ClipboardService::copyImage("not an image"));
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        image.save(&buffer, "PNG");
        // Valid PNG bytes are decoded and put on the system clipboard; the 4×3 size shows the
        // image came through whole.
        QVERIFY(ClipboardService::copyImage(png));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(4, 3));
    }

    void tapsWaitForTheRouter()
    {
        Desk d;
        // Built directly and never given init(), so this service does not react to clicks on the
        // fake notifications.
        PushService push(d.notifications, d.sounds.factory(), d.container.read(pushHooksProvider));
        push.handleTap(QStringLiteral("g1"));
        push.handleTap(QStringLiteral("g2"));
        QCOMPARE(d.broughtToFront, 2);
        // Each tap raises the window, but only the latest payload waits for a router: g1 is
        // replaced by g2.
        QCOMPARE(push.pendingPayload(), std::optional<QString>(QStringLiteral("g2")));
        // Attaching the router replays the waiting tap, which opens the g2 room over /chat.
        push.attachRouter(d.router.get());
        Desk::settle();
        QCOMPARE(d.stack(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/chat/g2")}));
        // The room already on screen: only the window comes forward.
        d.notifications->click(QString()); // not this service's notifier
        // Tapping the room already on top raises the window but pushes nothing: the count goes 2 →
        // 3 here and the stack stays the same.
        push.handleTap(QStringLiteral("g2"));
        Desk::settle();
        QCOMPARE(d.stack(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/chat/g2")}));
        // An empty payload only raises the window (3 → 4). The click above did not count, since
        // this service never subscribed to the notifications.
        push.handleTap(QString());
        QCOMPARE(d.broughtToFront, 4);
        push.openWhatsNew();
        Desk::settle();
        QCOMPARE(d.stack().last(), QStringLiteral("/whats-new"));
    }

    void tapRouting_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("task, wide") << true << "task:t1" << QStringList {"/tasks"} << QStringList {"t1"};
        // In the narrow layout a task tap pushes the task page instead of calling the select hook.
        QTest::newRow("task, narrow") << false << "task:t1" << QStringList {"/tasks", "/tasks/t1"} << QStringList {};
        // An update payload opens settings with the what's-new page on top of it.
        QTest::newRow("update") << true << "update:2" << QStringList {"/settings", "/whats-new"} << QStringList {};
        QTest::newRow("call") << true << "call:c1" << QStringList {"/chat", "/call/incoming/c1"} << QStringList {};
        // A call payload without an id opens nothing, so the stack stays at /chat.
        QTest::newRow("call without id") << true << "call:" << QStringList {"/chat"} << QStringList {};
        QTest::newRow("group") << false << "g1" << QStringList {"/chat", "/chat/g1"} << QStringList {};
    }
    void tapRouting()
    {
        QFETCH(bool, wide);
        QFETCH(QString, payload);
        QFETCH(QStringList, stack);
        QFETCH(QStringList, selected);
        Desk d;
        d.wide = wide;
        PushService& push = d.push();
        // init() ties the service to the fake notifications, so the click below reaches handleTap.
        push.init();
        push.attachRouter(d.router.get());
        // Clicks go through the fake's activated path instead of calling handleTap directly.
        d.notifications->click(payload); // a click on one of its notifications
        Desk::settle();
        QCOMPARE(d.stack(), stack);
        QCOMPARE(d.selectedTasks, selected);
        // A call already shown opens no second page.
        d.notifications->click(payload);
        Desk::settle();
        if (payload == QStringLiteral("call:c1"))
            QCOMPARE(d.stack(), stack);
    }

    void chatToastsAreSilentAndDing()
    {
        Desk d;
        // The last argument is the mention flag; the two calls play the message sound and then the
        // mention sound.
        d.push().showLocalMessage(QStringLiteral("Phòng"), QStringLiteral("Bình: chào"), QStringLiteral("g1"), false);
        d.push().showLocalMessage(
            QStringLiteral("Phòng"), QStringLiteral("Bình đã nhắc tới bạn"), QStringLiteral("g1"), true);
        QCOMPARE(d.notifications->shown.size(), size_t(2));
        QCOMPARE(d.notifications->shown[0].style, os::NotificationStyle::InAppMessage);
        QCOMPARE(d.notifications->shown[0].payload, QStringLiteral("g1"));
        // Local message ids stay below 2^30.
        QVERIFY(d.notifications->shown[0].id < (1 << 30));
        QCOMPARE(d.sounds.events, (QStringList {QStringLiteral("play:mess.mp3"), QStringLiteral("play:mention.mp3")}));
        // A missing sound only logs.
        SoundFx missing(d.sounds.factory());
        QTest::ignoreMessage(QtDebugMsg, "SoundFx.play lỗi (sounds/none.mp3): không có tệp âm thanh");
        missing.play(QStringLiteral("sounds/none.mp3"));
        QCOMPARE(d.sounds.events.size(), 2);
        // Task notifications carry a "task:" prefix on the payload and the ordinary Message style,
        // unlike the in-app chat style.
        d.push().showTaskNotification(QStringLiteral("Việc"), QStringLiteral("Hạn"), QStringLiteral("t9"));
        QCOMPARE(d.notifications->shown.back().payload, QStringLiteral("task:t9"));
        QCOMPARE(d.notifications->shown.back().style, os::NotificationStyle::Message);
    }

    void pushDataMessages_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id"); // -1: the clock's
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        using K = PushDecision::Kind;
        // An urgent push uses the fixed id 911 and the Alarm style. A missing title and body fall
        // back to the defaults.
        QTest::newRow("urgent without title") << QJsonObject {{"urgent", "true"}} << int(K::Show) << 911 << "TeamLume"
                                              << "Bạn có thông báo mới";
        // A buzz takes its id from the clock argument (555) and its title trimmed of spaces.
        QTest::newRow("buzz") << QJsonObject {{"buzz", "true"}, {"title", " Bình "}} << int(K::Show) << -1 << "Bình"
                              << "Bạn có thông báo mới";
        // A plain message takes its id from the message hash (77).
        QTest::newRow("plain") << QJsonObject {{"body", "x"}, {"group_id", "g1"}} << int(K::Show) << 77 << "TeamLume"
                               << "x";
        // A title that is blank after trimming, with no body, shows nothing.
        QTest::newRow("plain and empty") << QJsonObject {{"title", " "}} << int(K::Nothing) << 0 << ""
                                         << "";
        QTest::newRow("call cancel") << QJsonObject {{"call", "cancel"}, {"call_id", "c"}} << int(K::CancelCall) << 0
                                     << ""
                                     << "";
        QTest::newRow("incoming call") << QJsonObject {{"call", "true"}} << int(K::IncomingCall) << 0 << ""
                                       << "";
    }
    void pushDataMessages()
    {
        QFETCH(QJsonObject, data);
        QFETCH(int, kind);
        QFETCH(int, id);
        QFETCH(QString, title);
        QFETCH(QString, body);
        // 555 is the clock-based id; only the buzz row uses it.
        const PushDecision d = decidePushMessage(PushMessage {.data = data, .hash = 77}, 555);
        QCOMPARE(int(d.kind), kind);
        if (d.kind != PushDecision::Kind::Show)
            return;
        // Rows with id -1 expect the clock value 555.
        QCOMPARE(d.request.id, id < 0 ? 555 : id);
        QCOMPARE(d.request.title, title);
        QCOMPARE(d.request.body, body);
        // The Alarm style goes with the urgent row's id 911 and no other row.
        QCOMPARE(d.request.style == os::NotificationStyle::Alarm, id == 911);
    }

    void writerAndScanFollowTheForeground()
    {
        Desk d;
        auto env = d.container.read(backgroundEnvironmentProvider);
        LastSeenWriter writer(env);
        DeadlineScanner scanner(env);
        const auto both = [&](bool fg) {
            writer.applyForeground(fg);
            scanner.applyForeground(fg);
        };
        const QString touch = QStringLiteral("touch_last_seen");
        const QStringList scan {QStringLiteral("run_deadline_reminders"), QStringLiteral("run_event_reminders")};
        // Coming to the foreground writes last-seen once and runs both reminder scans at once.
        both(true);
        QCOMPARE(d.rpcs, QStringList {touch} + scan);
        d.rpcs.clear();
        // Each service arms one 300 s timer, so firing 300 s runs 2 timers and repeats the same
        // three calls.
        QCOMPARE(d.timers.fire(300s), 2);
        QCOMPARE(d.rpcs, QStringList {touch} + scan);
        d.rpcs.clear();
        // Going to the tray writes last-seen once more and stops both timers, so nothing repeats
        // in the background.
        both(false); // hidden to the tray: one write, no timers
        QCOMPARE(d.rpcs, QStringList {touch});
        QCOMPARE(d.timers.live(), 0);
        d.rpcs.clear();
        // A second hide changes nothing, so there is no extra write.
        both(false);
        QVERIFY(d.rpcs.isEmpty());
        // Time away is measured from the last hide. Here the gap is 120 s, which is not over 300
        // s, so only the writer acts.
        d.now = d.now.addSecs(120); // back after 2 minutes: a write, no scan
        both(true);
        QCOMPARE(d.rpcs, QStringList {touch});
        d.rpcs.clear();
        both(false);
        d.rpcs.clear();
        // A gap of exactly 300 s does not trigger the scan; the gap must be over 300 s.
        d.now = d.now.addSecs(300); // exactly 300 s away: still no scan
        both(true);
        QCOMPARE(d.rpcs, QStringList {touch});
        d.rpcs.clear();
        both(false);
        d.rpcs.clear();
        // 360 s away is over 300 s, so the scans run on return.
        d.now = d.now.addSecs(360);
        both(true);
        QCOMPARE(d.rpcs, QStringList {touch} + scan);
        d.rpcs.clear();
        // Stopping the writer writes last-seen a final time. Both services drop their timers.
        writer.stop();
        scanner.stop();
        QCOMPARE(d.rpcs, QStringList {touch});
        QCOMPARE(d.timers.live(), 0);
    }

    void writerHooksIntoQuitAndLeavesAtSignOut()
    {
        Desk d;
        TrayService tray;
        // The override adds a tray, so the writer can register a before-quit hook; the rest
        // matches Desk's environment.
        d.container.overrideWith(backgroundEnvironmentProvider, [&](state::Ref&) {
            BackgroundEnvironment env;
            env.startTimer = d.timers.starter();
            env.now = [&] { return d.now; };
            env.callRpc = [&](QString name) -> QCoro::Task<> {
                d.rpcs << name;
                co_return;
            };
            env.tray = &tray;
            return env;
        });
        auto* owner = new QObject;
        // The watch keeps the writer provider alive while owner exists. Building the writer
        // registers one hook and writes once.
        state::watch(owner, d.container, lastSeenWriterProvider, [](const std::shared_ptr<LastSeenWriter>&) {});
        QCOMPARE(tray.beforeQuitCount(), 1);
        QCOMPARE(d.rpcs, QStringList {QStringLiteral("touch_last_seen")});
        // Signing out, shown by an empty user id, disposes of the writer: its hook is removed and
        // it writes a second time.
        d.container.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(); });
        Desk::settle();
        QCOMPARE(tray.beforeQuitCount(), 0);
        QCOMPARE(d.rpcs.size(), 2); // the write at the end of the build
        delete owner;
    }

    void messagesThatConcernTheUser()
    {
        Desk d;
        auto& shown = d.notifications->shown;
        // None of these notify: the user's own message, a muted room, an unknown group, a system
        // row, content that is not a string, and the open room while the window is visible.
        d.notifier->onInsert(message(QStringLiteral("g1"), QStringLiteral("me"), QStringLiteral("mine")));
        d.notifier->onInsert(message(QStringLiteral("g3"), QStringLiteral("u2"), QStringLiteral("muted")));
        d.notifier->onInsert(message(QStringLiteral("gX"), QStringLiteral("u2"), QStringLiteral("unknown group")));
        d.notifier->onInsert(
            message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("x"), QStringLiteral("system")));
        QJsonObject wrong = message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("x"));
        wrong.insert(QStringLiteral("content"), 42);
        d.notifier->onInsert(wrong);
        d.container.notifier(currentChatIdProvider)->setState(QStringLiteral("g1"));
        d.notifier->onInsert(message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("on screen")));
        // Polling for 200 ms gives any asynchronous handling time to show a toast by mistake
        // before zero is accepted.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), size_t(0), 200);

        // The same room while the window is hidden to the tray notifies.
        TrayService::windowVisible().set(false);
        // The sender has no known name here, so the body starts with the generic sender label
        // instead of "u2".
        d.notifier->onInsert(message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("chào")));
        QTRY_COMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].title, QStringLiteral("Phòng Kế toán"));
        QCOMPARE(shown[0].body, QStringLiteral("Ai đó: chào"));
        QCOMPARE(shown[0].payload, QStringLiteral("g1"));
        QCOMPARE(d.sounds.events.last(), QStringLiteral("play:mess.mp3"));
        // In a direct message the title is the peer's name. A marker-closed mention of my name
        // switches the body to the mention text and the sound to mention.mp3.
        d.notifier->onInsert(message(QStringLiteral("g2"), QStringLiteral("u2"), "@Trần Văn An" + kMarker + " ơi"));
        QTRY_COMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[1].title, QStringLiteral("Trần Thị Bình"));
        QCOMPARE(shown[1].body, QStringLiteral("Ai đó đã nhắc tới bạn"));
        QCOMPARE(d.sounds.events.last(), QStringLiteral("play:mention.mp3"));
        // Image content is shown as its label; the html-like text inside is ignored.
        d.notifier->onInsert(
            message(QStringLiteral("g2"), QStringLiteral("u2"), QStringLiteral("<i>x</i>"), QStringLiteral("image")));
        QTRY_COMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[2].body, QStringLiteral("Hình ảnh"));
    }

    void urgentAlertOpensOneAlarmPage()
    {
        Desk d;
        TrayService::windowVisible().set(false);
        // The title is blank, so the page falls back to its default urgent title.
        const QJsonObject alert {{QStringLiteral("target_user_id"), QStringLiteral("me")},
            {QStringLiteral("title"), QStringLiteral("  ")}, {QStringLiteral("body"), QStringLiteral("Họp ngay")}};
        // An alert aimed at another user is ignored.
        d.notifier->onUrgentAlert(QJsonObject {{QStringLiteral("target_user_id"), QStringLiteral("other")}});
        QCOMPARE(d.stack(), QStringList {QStringLiteral("/chat")});
        d.notifier->onUrgentAlert(alert);
        // A repeated alert while the alarm is open adds no second page, no second raise and no
        // second sound.
        d.notifier->onUrgentAlert(alert);
        Desk::settle();
        QCOMPARE(d.stack(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/alarm")}));
        // The window was hidden to the tray, so the alert raises it exactly once.
        QCOMPARE(d.broughtToFront, 1);
        QCOMPARE(d.sounds.events, QStringList {QStringLiteral("play:urgent.wav:loop")});
        auto* page = d.router->widget()->findChild<AlarmScreen*>();
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("alarmTitle"))->text(), QStringLiteral("Thông báo khẩn cấp"));
        // No way back but the button.
        QVERIFY(!d.router->pop());
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(d.stack().size(), 2);
        // Only the dismiss button closes the page. It pops the route, cancels notification 911
        // (the urgent push id) and stops the looping sound.
        QTest::mouseClick(page->findChild<AlertButton*>(QStringLiteral("alarmDismiss")), Qt::LeftButton);
        Desk::settle();
        QCOMPARE(d.stack(), QStringList {QStringLiteral("/chat")});
        QCOMPARE(d.notifications->cancelled, QList<int> {911});
        QCOMPARE(d.sounds.events.last(), QStringLiteral("stop"));
        QVERIFY(!d.container.read(alarmServiceProvider)->isPlaying());
    }

    void buzzOpensOnceAndClosesOnce()
    {
        Desk d;
        // A message counts as a buzz through metadata.kind, with no content or type needed.
        const QJsonObject buzz {{QStringLiteral("group_id"), QStringLiteral("g1")},
            {QStringLiteral("sender_id"), QStringLiteral("u2")},
            {QStringLiteral("metadata"), QJsonObject {{QStringLiteral("kind"), QStringLiteral("buzz")}}}};
        d.notifier->onInsert(buzz);
        // A second buzz while one is open opens no second page.
        d.notifier->onInsert(buzz);
        QTRY_COMPARE(d.stack(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/buzz")}));
        QVERIFY(d.notifier->buzzOpen());
        QCOMPARE(d.broughtToFront, 1);
        auto* page = d.router->widget()->findChild<BuzzScreen*>();
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("buzzText"))->text(),
            QStringLiteral("Ai đó đang cần bạn trả lời gấp"));
        // Counts route changes, to prove the skip button and the close timer do not both pop.
        QSignalSpy popped(d.router.get(), &routing::Router::locationChanged);
        QTest::mouseClick(page->findChild<AlertButton*>(QStringLiteral("buzzSkip")), Qt::LeftButton);
        // Skipping cancelled the 3 s close timer, so firing it runs nothing.
        QCOMPARE(d.timers.fire(3s), 0); // the close timer went with the first way out
        Desk::settle();
        QCOMPARE(d.stack(), QStringList {QStringLiteral("/chat")});
        QCOMPARE(popped.count(), 1);
        // buzzOpen clears only after deferred work runs, so it is polled.
        QTRY_VERIFY(!d.notifier->buzzOpen());

        // The next buzz opens again; the 3 s timer closes it; "Mở đoạn chat" opens the room.
        d.notifier->onInsert(buzz);
        QTRY_COMPARE(d.stack().size(), 2);
        QCOMPARE(d.timers.fire(3s), 1);
        Desk::settle();
        QCOMPARE(d.stack(), QStringList {QStringLiteral("/chat")});
        QTRY_VERIFY(!d.notifier->buzzOpen());
        d.notifier->onInsert(buzz);
        QTRY_COMPARE(d.stack().size(), 2);
        // Earlier buzz pages can still be children until deleteLater runs, so the loop picks the
        // one that is still open.
        for (BuzzScreen* open : d.router->widget()->findChildren<BuzzScreen*>()) {
            if (!open->closed()) // closed pages wait for their deletion
                page = open;
        }
        // Open-chat runs the route callback from Desk, which leaves /chat with the g1 room on top.
        QTest::mouseClick(page->findChild<AlertButton*>(QStringLiteral("buzzOpenChat")), Qt::LeftButton);
        Desk::settle();
        QCOMPARE(d.stack(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/chat/g1")}));
    }

    void incomingCallRingsAndTimesOut()
    {
        Desk d;
        const QJsonObject call {{QStringLiteral("id"), QStringLiteral("c1")},
            {QStringLiteral("group_id"), QStringLiteral("g1")}, {QStringLiteral("caller_id"), QStringLiteral("u2")},
            {QStringLiteral("status"), QStringLiteral("ringing")}};
        // The same call twice rings once, and sets the incoming call id and one toast.
        d.notifier->onIncomingCall(call);
        d.notifier->onIncomingCall(call);
        QCOMPARE(d.container.read(incomingCallProvider), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(d.sounds.events, QStringList {QStringLiteral("play:ringtone.mp3:loop")});
        QVERIFY(d.push().shownIncomingCallIds().contains(QStringLiteral("c1")));
        // The unanswered ring ends after a 45 s timer, which clears the incoming call and stops
        // the sound.
        QCOMPARE(d.timers.fire(45s), 1);
        QCOMPARE(d.container.read(incomingCallProvider), std::optional<QString>());
        QCOMPARE(d.sounds.events.last(), QStringLiteral("stop"));
        QVERIFY(!d.notifier->ringingCallId());

        // Answered on another device: the ring stops and the toast goes.
        QJsonObject second = call;
        second.insert(QStringLiteral("id"), QStringLiteral("c2"));
        d.notifier->onIncomingCall(second);
        QCOMPARE(d.notifier->ringingCallId(), std::optional<QString>(QStringLiteral("c2")));
        // My participant row joining this call from elsewhere stops the ring, cancels the toast
        // (912 here) and disarms the timeout.
        d.notifier->onMyParticipantChanged({{QStringLiteral("user_id"), QStringLiteral("me")},
            {QStringLiteral("call_id"), QStringLiteral("c2")}, {QStringLiteral("status"), QStringLiteral("joined")}});
        QVERIFY(!d.notifier->ringingCallId());
        QCOMPARE(d.notifications->cancelled, QList<int> {912});
        QVERIFY(!d.push().shownIncomingCallIds().contains(QStringLiteral("c2")));
        QCOMPARE(d.timers.live(), 0);

        // Ended by the caller; and stopping the notifier stops its ring.
        QJsonObject third = call;
        third.insert(QStringLiteral("id"), QStringLiteral("c3"));
        d.notifier->onIncomingCall(third);
        QJsonObject ended = third;
        ended.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        // A cancelled status from the caller ends the ring as well.
        d.notifier->onCallEnded(ended);
        QVERIFY(!d.notifier->ringingCallId());
        QJsonObject fourth = call;
        fourth.insert(QStringLiteral("id"), QStringLiteral("c4"));
        d.notifier->onIncomingCall(fourth);
        d.sounds.events.clear();
        // Stopping the notifier stops a ring in progress, recorded as a single stop.
        d.notifier->stop();
        QCOMPARE(d.sounds.events, QStringList {QStringLiteral("stop")});
        // A call of my own or not ringing does not ring.
        QJsonObject mine = call;
        mine.insert(QStringLiteral("id"), QStringLiteral("c5"));
        mine.insert(QStringLiteral("caller_id"), QStringLiteral("me"));
        // A call whose caller is "me" does not ring.
        d.notifier->onIncomingCall(mine);
        QVERIFY(!d.notifier->ringingCallId());
    }

    // The two pages as the user sees them, light and dark, under <build>/screenshots.
    void screenshotsOfBothPages()
    {
        // Pictures go to TEAMLUME_BUILD_DIR/screenshots, or to the temp directory when that
        // variable is not set.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath()))
                                .filePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            const QString suffix = mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
            Desk d;
            for (int i = 0; i < 2; ++i) {
                QWidget host;
                // Each host gets the theme of this pass, so the same two pages are shot once light
                // and once dark.
                ThemeHost::install(&host, mode);
                auto* layout = new QVBoxLayout(&host);
                layout->setContentsMargins(0, 0, 0, 0);
                // Empty callbacks, because no button is pressed; the pages only need to render.
                if (i == 0)
                    layout->addWidget(new AlarmScreen(d.container,
                        AlarmPayload {QStringLiteral("Mất điện toàn tòa nhà"),
                            QStringLiteral("Mọi người lưu công việc và di chuyển xuống sảnh tầng 1.")},
                        {}));
                else
                    layout->addWidget(new BuzzScreen(
                        d.container, BuzzPayload {QStringLiteral("Trần Thị Bình"), QStringLiteral("g1")}, {}, {}));
                host.resize(420, 760);
                host.show();
                // Waits for the window to be exposed, then 30 ms more, so the grab holds a painted
                // page.
                QVERIFY(QTest::qWaitForWindowExposed(&host));
                QTest::qWait(30);
                const QString name = (i == 0 ? QStringLiteral("alarm_") : QStringLiteral("buzz_")) + suffix;
                QVERIFY(host.grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
            }
        }
    }

    void freedesktopNotifications()
    {
        // Without a session bus there is nowhere to register the fake service.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        FakeNotificationServer server;
        QDBusConnection bus = FakeNotificationServer::bus();
        // Exporting every slot and signal makes Notify, CloseNotification and the two signals
        // reachable over D-Bus.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // Claiming the well-known name routes the client's calls to this fake.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QStringList balloons;
        // The balloon callback stands for the fallback display; it records the title and reports
        // success.
        auto notifications = os::createDesktopNotifications([&](const QString& title, const QString&) {
            balloons << title;
            return true;
        });
        QSignalSpy activated(notifications.get(), &os::DesktopNotifications::activated);
        // Ids 5 and 911 are the client's own; the server answers with 41 and 42, which the client
        // must map back.
        notifications->show({.id = 5,
            .title = QStringLiteral("Phòng"),
            .payload = QStringLiteral("g1"),
            .style = os::NotificationStyle::InAppMessage});
        notifications->show({.id = 911, .title = QStringLiteral("Khẩn"), .style = os::NotificationStyle::Alarm});
        QTRY_COMPARE(server.calls.size(), 2);
        // In-app messages ask the server not to play a sound, since the app plays its own.
        QCOMPARE(server.calls[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        // Alarms never expire (timeout 0) and use urgency 2, the critical level in the
        // notification spec.
        QCOMPARE(server.calls[1].timeout, 0);
        QCOMPARE(server.calls[1].hints.value(QStringLiteral("urgency")).toInt(), 2);
        // Gives the reply with server id 42 time to arrive before the same client id is shown
        // again.
        QTest::qWait(50);
        notifications->show({.id = 911, .title = QStringLiteral("Khẩn 2"), .style = os::NotificationStyle::Alarm});
        QTRY_COMPARE(server.calls.size(), 3);
        // Showing client id 911 again replaces server id 42 instead of opening a new notification.
        QCOMPARE(server.calls[2].replaces, uint(42));

        // Server id 41 maps back to the first toast, so activated carries its payload g1. Id 999
        // belongs to no toast of this client and is ignored.
        emit server.ActionInvoked(41, QStringLiteral("default"));
        emit server.ActionInvoked(999, QStringLiteral("default")); // another program's
        QTRY_COMPARE(activated.count(), 1);
        // Waits a little longer to confirm the unknown id produced no second signal.
        QTest::qWait(50);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated[0][0].toString(), QStringLiteral("g1"));

        // Cancelling client id 911 closes server id 42.
        notifications->cancel(911);
        QTRY_COMPARE(server.closed, QList<uint> {42});

        // A service that refuses: the balloon.
        server.refuse = true;
        // The server now refuses, so the title must reach the balloon callback.
        notifications->show({.id = 6, .title = QStringLiteral("Balloon")});
        QTRY_COMPARE(balloons, QStringList {QStringLiteral("Balloon")});
        // Releases the well-known name so the fake does not outlive the test on the bus.
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    }
};

QTEST_MAIN(TestBackground)
#include "test_background.moc"
