// The background services of a signed-in app against the local backend, with a second member on
// raw requests: presence and last seen, one notification per message that concerns the user with
// the right ding, the urgent alert page, the buzz page, and all of it on a page outside the
// branch shell.

#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "../../backend/backend_client.h"
#include "background_fakes.h"
#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/corvane_app.h"
#include "src/app/router.h"
#include "src/app/supabase_setup.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/background_scans.h"
#include "src/core/providers/desktop_services.h"
#include "src/core/providers/presence.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/services/secure_store.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/call/providers/call_state.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/notifications/views/alarm_screen.h"
#include "src/features/notifications/views/buzz_screen.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

namespace {

// Drives a full signed-in app window against the local backend while a second member acts through
// raw REST and realtime requests, then checks presence, notifications with their sounds, the alarm
// and buzz pages, and call ringing. initTestCase signs both members in over HTTP, finds the shared
// room and builds the window with its provider container. It swaps sounds, desktop notifications,
// the secure store and timers for fakes before the app signs in. The later slots share that state
// and depend on their declared order: the buzz test expects the calendar route left by the alarm
// test. Sound events and shown notifications pile up across slots, so each check counts from a
// snapshot taken before it acts. groupsLoadedProvider turns true once allGroupsProvider holds a
// value.
const state::Provider<bool> groupsLoadedProvider {
    [](state::Ref& ref) { return ref.watch(allGroupsProvider).hasValue(); }};

} // namespace

class TestBackgroundE2E : public QObject {
    Q_OBJECT

    bt::Env env_;
    // The folder handed to initSupabase for the client's files; it lives as long as the test
    // object, so it outlasts every slot.
    QTemporaryDir folder_;
    // Owns the CorvaneApp and every page that shownPage searches; cleanupTestCase resets it before
    // container_, so the widgets go while the container they were attached to still exists.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<state::ProviderContainer> container_;
    // Records each play or stop as a string such as play:mess.mp3 or stop in events, in the order
    // the app issued them.
    tl::test::SoundLog sounds_;
    // Whether `event` was heard after the first `from` events. Other tests post into rooms of the
    // demo users meanwhile, and their dings land between ours, so the last event proves nothing.
    bool heardSince(qsizetype from, const QString& event) const { return sounds_.events.mid(from).contains(event); }
    tl::test::ManualTimers timers_; // the ring time-out and the buzz page's close, fired by hand
    // Shared with the container through desktopNotificationsProvider, so the app's notifications
    // land in shown and its cancellations in cancelled here.
    std::shared_ptr<tl::test::FakeNotifications> shown_ = std::make_shared<tl::test::FakeNotifications>();
    // Raw REST client used to act as either member with that member's access token; created only
    // once env_ has loaded.
    std::unique_ptr<bt::Http> http_;
    std::optional<bt::Session> other_; // Lê Quang Cường
    std::optional<bt::Session> me_; // Trần Thị Bình, the same account as the app
    // Id of the group looked up by name in initTestCase; every posted message and call goes here,
    // and only notifications carrying it as payload are counted.
    QString room_;
    // Taken just before the app signs in; presenceAndLastSeen compares the stamped last-seen time
    // against it with two seconds of slack.
    QDateTime signedInAt_;

    // Inserts one message row as the given member; any reply other than 201 fails the running slot
    // with the reply body as the message.
    void post(const QJsonObject& row, const bt::Session& as)
    {
        const auto reply = http_->send("POST", QStringLiteral("/rest/v1/messages"), QJsonDocument(row).toJson(),
            {{"Content-Type", "application/json"}}, as.accessToken);
        QVERIFY2(reply.status == 201, reply.body.constData());
    }
    // Builds a plain text message row for room_ with the given member as sender; callers may add
    // fields such as metadata before posting it.
    QJsonObject text(const QString& content, const bt::Session& as) const
    {
        return {{QStringLiteral("group_id"), room_}, {QStringLiteral("sender_id"), as.userId},
            {QStringLiteral("content"), content}, {QStringLiteral("content_type"), QStringLiteral("text")}};
    }
    // Null until the signed-in routed app has set up its router, which is why initTestCase waits
    // for it before the slots run.
    routing::Router* router() const { return container_->read(activeRouterProvider); }
    // Notifications of the test's room only: other tests on the same backend may post cards
    // (duty reminders, calendar changes) to this user's other chats at any time.
    qsizetype shownInRoom() const
    {
        return std::count_if(shown_->shown.begin(), shown_->shown.end(),
            [this](const os::NotificationRequest& n) { return n.payload == room_; });
    }
    // Walks from the newest entry backwards so the latest notification for room_ is returned; a
    // default-constructed request comes back when none matches.
    os::NotificationRequest lastInRoom() const
    {
        for (auto it = shown_->shown.rbegin(); it != shown_->shown.rend(); ++it) {
            if (it->payload == room_)
                return *it;
        }
        return {};
    }
    // Returns the first visible child page of type T, or null; a closed page may stay in the
    // widget tree hidden, so visibility, not existence, tells whether it is showing.
    template <typename T> T* shownPage() const
    {
        for (T* page : window_->findChildren<T*>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        env_ = bt::Env::load();
        // Every slot needs the backend, so a missing one skips the whole test case rather than
        // failing it.
        if (!env_.ok)
            QSKIP("the local backend is not running (fixture tlb_backend)");
        // Modal routes appear and close without animation, so the visibility checks settle without
        // waiting for transitions.
        ModalRoute::setAnimationsEnabled(false);
        // The shared client must exist before provideBackend below reads it into the container.
        tl::test::wait(initSupabase({.url = env_.url, .anonKey = QString::fromLatin1(env_.anonKey)}, folder_.path()));
        http_ = std::make_unique<bt::Http>(env_);
        // Both members sign in over raw HTTP; these sessions supply the user ids and tokens for
        // every request made as them.
        other_ = bt::signIn(*http_, QStringLiteral("lequangcuong@teamlume.local"), QStringLiteral("MatKhau@2026"));
        me_ = bt::signIn(*http_, QStringLiteral("tranthibinh@teamlume.local"), QStringLiteral("MatKhau@2026"));
        QVERIFY(other_ && me_);
        // Finds the shared group by its percent-encoded name and takes the first row's id; an
        // empty result leaves room_ empty and the next check fails.
        const auto groups = http_->send("GET",
            QStringLiteral("/rest/v1/groups?select=id&name=eq.")
                + QUrl::toPercentEncoding(QStringLiteral("Cả công ty")),
            {}, {}, me_->accessToken);
        room_ = groups.json().toArray().at(0).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!room_.isEmpty());

        window_ = std::make_unique<QWidget>();
        container_ = std::make_unique<state::ProviderContainer>();
        ThemeHost::install(window_.get());
        state::attachContainer(window_.get(), container_.get());
        // The app's stored secrets stay in this in-memory store for the run.
        auto store = std::make_shared<MemorySecureStore>();
        container_->overrideWith(
            secureStoreProvider, [store](state::Ref&) -> std::shared_ptr<SecureStore> { return store; });
        container_->overrideWith(soundOutputFactoryProvider, [this](state::Ref&) { return sounds_.factory(); });
        container_->overrideWith(desktopNotificationsProvider,
            [this](state::Ref&) { return std::shared_ptr<os::DesktopNotifications>(shown_); });
        // Keeps the window's usual environment but hands timer starts to timers_, so the ring
        // time-out and the buzz close run only when a slot calls fire.
        container_->overrideWith(backgroundEnvironmentProvider, [this](state::Ref& ref) {
            BackgroundEnvironment env = BackgroundEnvironment::forWindow(ref);
            env.startTimer = timers_.starter();
            return env;
        });
        provideBackend(*container_);
        provideRoutedApp(*container_);
        (new QVBoxLayout(window_.get()))->addWidget(new CorvaneApp(*container_, window_.get()));
        window_->resize(1280, 800);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Stamped before the sign-in starts, so a last-seen time written by this sign-in is at or
        // after it, apart from clock differences.
        signedInAt_ = QDateTime::currentDateTimeUtc();
        // The check expects the awaited sign-in result to be falsy.
        QVERIFY(!tl::test::wait(container_->notifier(authControllerProvider)
                                    ->signIn(QStringLiteral("tranthibinh"), QStringLiteral("MatKhau@2026"))));
        QTRY_VERIFY_WITH_TIMEOUT(router(), 10000);
        // The group list must be loaded before messages can be matched to their room.
        QTRY_VERIFY_WITH_TIMEOUT(container_->read(groupsLoadedProvider), 10000);
    }

    void presenceAndLastSeen()
    {
        // This client announces itself on the channel and stamps its last-seen time.
        QTRY_VERIFY_WITH_TIMEOUT(container_->read(isUserOnlineProvider(me_->userId)), 10000);
        // The demo data holds older last-seen times: this one is stamped after the sign-in.
        const auto lastSeen = [this] {
            // Reads the app member's last_seen_at as the second member sees it; a missing row or
            // value parses to an invalid date.
            const QString text
                = http_
                      ->send("GET", QStringLiteral("/rest/v1/profiles?select=last_seen_at&id=eq.") + me_->userId, {},
                          {}, other_->accessToken)
                      .json()
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("last_seen_at"))
                      .toString();
            return QDateTime::fromString(text, Qt::ISODateWithMs);
        };
        // The two seconds of slack allow for the test machine's clock and the backend's clock
        // differing slightly.
        QTRY_VERIFY_WITH_TIMEOUT(lastSeen().isValid() && lastSeen() >= signedInAt_.addSecs(-2), 10000);
        // An empty user id never counts as online.
        QVERIFY(!container_->read(isUserOnlineProvider(QString())));

        // A second client: each sees the other; when it leaves, it is offline at once.
        {
            // Scoped to the braces: destroying the client at the closing brace is what makes the
            // second member leave the channel.
            bt::RealtimeClient other(env_);
            QVERIFY(other.open());
            // The presence key is the member's user id, the same id the app looks up, and the
            // track payload repeats it along with a device and platform.
            const QJsonObject config {{"broadcast", QJsonObject {{"ack", false}, {"self", false}}},
                {"presence", QJsonObject {{"key", other_->userId}}}, {"private", false}};
            QCOMPARE(other.join(QStringLiteral("online-users"), config, other_->accessToken).value("status").toString(),
                QStringLiteral("ok"));
            other.push(QStringLiteral("realtime:online-users"), QStringLiteral("presence"),
                QJsonObject {{"type", "presence"}, {"event", "track"},
                    {"payload",
                        QJsonObject {{"user_id", other_->userId}, {"device_id", "d9"}, {"platform", "windows"}}}});
            QTRY_VERIFY_WITH_TIMEOUT(container_->read(isUserOnlineProvider(other_->userId)), 10000);
            // Waits up to 5 s for a presence_state whose payload is keyed by the app member's id,
            // showing that the app's own presence reaches other clients.
            const auto seesMe = other.waitFor(
                [&](const QJsonObject& m) {
                    return m.value("event") == QLatin1String("presence_state")
                        && m.value("payload").toObject().contains(me_->userId);
                },
                5000);
            QVERIFY(seesMe);
        }
        // After leaving, the member goes offline but still has a last-seen value.
        QTRY_VERIFY_WITH_TIMEOUT(!container_->read(isUserOnlineProvider(other_->userId)), 10000);
        QVERIFY(container_->read(userLastSeenProvider(other_->userId)).has_value());
    }

    void aMessageGivesOneNotificationWithItsDing()
    {
        const qsizetype before = shownInRoom();
        post(text(QStringLiteral("Chào cả nhà"), *me_), *me_); // my own, from another device: nothing
        // Taken after the member's own post, so only sounds caused by the second member's message
        // are looked at.
        qsizetype heard = sounds_.events.size();
        post(text(QStringLiteral("Họp lúc 3 giờ"), *other_), *other_);
        QTRY_COMPARE_WITH_TIMEOUT(shownInRoom(), before + 1, 10000);
        // Waits a further 300 ms and counts again, so a second notification for the same message
        // would fail the slot.
        QTest::qWait(300);
        QCOMPARE(shownInRoom(), before + 1);
        const os::NotificationRequest n = lastInRoom();
        QCOMPARE(n.title, QStringLiteral("Cả công ty"));
        // An ordinary message's body is the sender's name, a colon, then the content.
        QCOMPARE(n.body, QStringLiteral("Lê Quang Cường: Họp lúc 3 giờ"));
        QCOMPARE(n.payload, room_);
        QVERIFY(heardSince(heard, QStringLiteral("play:mess.mp3")));
        heard = sounds_.events.size();
        // A mention is the @name followed by a zero-width space; it gets its own body text and the
        // mention sound in place of the message sound.
        post(text(QStringLiteral("@Trần Thị Bình") + QChar(0x200B) + QStringLiteral(" xem giúp"), *other_), *other_);
        QTRY_COMPARE_WITH_TIMEOUT(shownInRoom(), before + 2, 10000);
        QCOMPARE(lastInRoom().body, QStringLiteral("Lê Quang Cường đã nhắc tới bạn"));
        QVERIFY(heardSince(heard, QStringLiteral("play:mention.mp3")));
    }

    void urgentAlertOpensTheAlarmPageEvenOnTheCalendar()
    {
        // Starting on the calendar shows that the alarm opens over a page outside the branch
        // shell.
        router()->go(QStringLiteral("/calendar"));
        const qsizetype heard = sounds_.events.size();
        QProcess alert;
        // Runs the backend's urgent-alert script as a separate process against the local data
        // folder; it must finish within 20 s and exit with 0.
        alert.start(QStringLiteral(TEAMLUME_SOURCE_DIR "/backend/urgent-alert"),
            {QStringLiteral("--data"), env_.dataDir, QStringLiteral("--to"), QStringLiteral("tranthibinh"),
                QStringLiteral("--body"), QStringLiteral("Sơ tán tầng 3")});
        QVERIFY(alert.waitForFinished(20000));
        QCOMPARE(alert.exitCode(), 0);
        AlarmScreen* page = nullptr;
        // The assignment inside the retried condition keeps the page that was found for the checks
        // below.
        QTRY_VERIFY_WITH_TIMEOUT((page = shownPage<AlarmScreen>()), 10000);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("alarmTitle"))->text(), QStringLiteral("Thông báo khẩn cấp"));
        // The urgent sound plays in a loop until the page is dismissed.
        QTRY_VERIFY(heardSince(heard, QStringLiteral("play:urgent.wav:loop")));
        QTest::mouseClick(page->findChild<AlertButton*>(QStringLiteral("alarmDismiss")), Qt::LeftButton);
        QTRY_VERIFY(!shownPage<AlarmScreen>());
        // Dismissing returns to the route that was open before the alarm.
        QCOMPARE(router()->currentLocation(), QStringLiteral("/calendar"));
    }

    void buzzAndMessagesOnTheCalendar()
    {
        // Relies on the previous slot having left the app on the calendar.
        QCOMPARE(router()->currentLocation(), QStringLiteral("/calendar"));
        const qsizetype before = shownInRoom();
        // An ordinary message first, showing that notifications still arrive while the calendar is
        // shown.
        post(text(QStringLiteral("Lịch mới"), *other_), *other_);
        QTRY_COMPARE_WITH_TIMEOUT(shownInRoom(), before + 1, 10000);
        // A buzz is a message with empty content whose metadata kind is buzz.
        QJsonObject buzz = text(QString(), *other_);
        buzz.insert(QStringLiteral("metadata"), QJsonObject {{QStringLiteral("kind"), QStringLiteral("buzz")}});
        post(buzz, *other_);
        BuzzScreen* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownPage<BuzzScreen>()), 10000);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("buzzText"))->text(),
            QStringLiteral("Lê Quang Cường đang cần bạn trả lời gấp"));
        // It closes by itself after 3 s.
        QCOMPARE(timers_.fire(std::chrono::seconds(3)), 1);
        QTRY_VERIFY(!shownPage<BuzzScreen>());
        QCOMPARE(router()->currentLocation(), QStringLiteral("/calendar"));
    }

    void aCallRingsStopsWhenAnsweredElsewhereAndTurnsMissed()
    {
        // Inserts a ringing voice call from the second member in room_ with a unique channel name;
        // Prefer return=representation makes the backend send the row back, so its id can be read,
        // or an empty string if the insert failed.
        const auto startCall = [this]() {
            const QJsonObject call {{QStringLiteral("group_id"), room_}, {QStringLiteral("caller_id"), other_->userId},
                {QStringLiteral("channel_name"), bt::uniqueName(QStringLiteral("ch"))},
                {QStringLiteral("call_type"), QStringLiteral("voice")},
                {QStringLiteral("status"), QStringLiteral("ringing")}};
            const auto reply = http_->send("POST", QStringLiteral("/rest/v1/calls"), QJsonDocument(call).toJson(),
                {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}}, other_->accessToken);
            return reply.json().toArray().at(0).toObject().value(QStringLiteral("id")).toString();
        };
        // Reads the app member's participant status for the given call as that member.
        const auto myStatus = [this](const QString& callId) {
            return http_
                ->send("GET",
                    QStringLiteral("/rest/v1/call_participants?select=status&call_id=eq.%1&user_id=eq.%2")
                        .arg(callId, me_->userId),
                    {}, {}, me_->accessToken)
                .json()
                .toArray()
                .at(0)
                .toObject()
                .value(QStringLiteral("status"))
                .toString();
        };
        qsizetype heard = sounds_.events.size();
        const QString first = startCall();
        QVERIFY(!first.isEmpty());
        // incomingCallProvider holds the id of the call ringing now and is empty when none rings.
        QTRY_COMPARE_WITH_TIMEOUT(container_->read(incomingCallProvider), std::optional<QString>(first), 10000);
        QTRY_VERIFY(heardSince(heard, QStringLiteral("play:ringtone.mp3:loop")));
        heard = sounds_.events.size();
        // Declined on another device of the same user: the ring stops here.
        const auto declined = http_->send("PATCH",
            QStringLiteral("/rest/v1/call_participants?call_id=eq.%1&user_id=eq.%2").arg(first, me_->userId),
            QJsonDocument(QJsonObject {{QStringLiteral("status"), QStringLiteral("declined")}}).toJson(),
            {{"Content-Type", "application/json"}}, me_->accessToken);
        // Any status below 300 passes, since a PATCH may succeed with or without returning a body.
        QVERIFY2(declined.status < 300, declined.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(container_->read(incomingCallProvider), std::optional<QString>(), 10000);
        QTRY_VERIFY(heardSince(heard, QStringLiteral("stop")));
        // The notification id 912 must be among the cancelled ones once the ring stops.
        QVERIFY(shown_->cancelled.contains(912));

        // Nobody answers for 45 s: missed.
        heard = sounds_.events.size();
        const QString second = startCall();
        QTRY_COMPARE_WITH_TIMEOUT(container_->read(incomingCallProvider), std::optional<QString>(second), 10000);
        // The 45 s wait passes at once here because the timer is fired by hand; exactly one timer
        // must run, and the ring clears immediately afterwards.
        QCOMPARE(timers_.fire(std::chrono::seconds(45)), 1);
        QCOMPARE(container_->read(incomingCallProvider), std::optional<QString>());
        // The app records missed as this member's status on the backend, and the status is polled
        // until it shows.
        QTRY_COMPARE_WITH_TIMEOUT(myStatus(second), QStringLiteral("missed"), 10000);
        // Among the sounds since this call began, the looping ringtone must have started and a
        // stop must come after it.
        const QStringList since = sounds_.events.mid(heard);
        const qsizetype rang = since.indexOf(QStringLiteral("play:ringtone.mp3:loop"));
        QVERIFY(rang >= 0 && since.lastIndexOf(QStringLiteral("stop")) > rang);
    }

    void cleanupTestCase()
    {
        // The window goes first so its widgets are torn down before the container they watch.
        window_.reset();
        container_.reset();
    }
};

QTEST_MAIN(TestBackgroundE2E)
#include "test_background_e2e.moc"
