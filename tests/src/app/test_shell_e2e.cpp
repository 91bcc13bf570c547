// The signed-in shell against the local backend: a demo member's bell lists their notifications,
// and marking one read is stored.
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "../../backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/corvane_app.h"
#include "src/app/router.h"
#include "src/app/supabase_setup.h"
#include "src/app/top_bar_controls.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/services/secure_store.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/notifications/widgets/notif_row.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

class TestShellE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bellShowsAndStoresTheMembersNotifications()
    {
        // Reads the local backend's settings; when the backend is not reachable the test is
        // skipped rather than failed, so a machine without the fixture still passes.
        const bt::Env env = bt::Env::load();
        if (!env.ok)
            QSKIP("the local backend is not running (fixture tlb_backend)");
        // Modal animations are switched off so the popup and its rows can be checked as soon as
        // the click lands, not after a transition.
        ModalRoute::setAnimationsEnabled(false);
        QTemporaryDir folder;
        // The client is started against the local backend with its storage in a temporary folder,
        // which is removed when the test returns.
        tl::test::wait(initSupabase({.url = env.url, .anonKey = QString::fromLatin1(env.anonKey)}, folder.path()));
        auto store = std::make_shared<MemorySecureStore>();
        QWidget window;
        ThemeHost::install(&window);
        state::ProviderContainer container;
        state::attachContainer(&window, &container);
        // The secure store becomes one held in memory, so the signed-in session never reaches the
        // platform's real store and every run starts signed out.
        container.overrideWith(
            secureStoreProvider, [store](state::Ref&) -> std::shared_ptr<SecureStore> { return store; });
        // Backend and routed-app providers are registered on the container before the root widget
        // is built from it below.
        provideBackend(container);
        provideRoutedApp(container);
        (new QVBoxLayout(&window))->addWidget(new CorvaneApp(container, &window));
        window.resize(1280, 800);
        window.show();
        // Clicks are only sent once the window is exposed; before that they could be lost.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The sign-in resolves to a failure value that is empty on success.
        const auto failure
            = tl::test::wait(container.notifier(authControllerProvider)
                                 ->signIn(QStringLiteral("tranthibinh"), QStringLiteral("MatKhau@2026")));
        QVERIFY(!failure);
        SystemNotifButton* bell = nullptr;
        // Retried because the bell only exists once the signed-in shell has been built after
        // sign-in.
        QTRY_VERIFY((bell = window.findChild<SystemNotifButton*>()));
        // Three of the member's four notifications are unread; the administrator's are not theirs.
        QTRY_COMPARE_WITH_TIMEOUT(bell->unreadCount(), 3, 10000);
        QTest::mouseClick(bell, Qt::LeftButton);
        QTRY_VERIFY(bell->popup());
        // The rows are looked up inside the popup's content, newest first as the title check below
        // relies on.
        const auto rows = bell->popup()->content()->findChildren<NotifRow*>();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.first()->notification().title, QStringLiteral("Bình luận mới"));

        // Tapping the newest (unread) one marks it read, here and on the server.
        const QString id = rows.first()->notification().id;
        QTest::mouseClick(rows.first(), Qt::LeftButton);
        QTRY_COMPARE(bell->unreadCount(), 2);
        // A separate HTTP session signs in as the same member by email, so the query below reads
        // the server's row with that member's token instead of the app's cached state.
        bt::Http http(env);
        const auto session
            = bt::signIn(http, QStringLiteral("tranthibinh@teamlume.local"), QStringLiteral("MatKhau@2026"));
        QVERIFY(session);
        // The server copy counts as stored once read_at is no longer null; it is retried for up to
        // 10 s because the update is sent asynchronously after the click.
        QTRY_VERIFY_WITH_TIMEOUT(!http.send("GET", QStringLiteral("/rest/v1/notifications?select=read_at&id=eq.") + id,
                                          {}, {}, session->accessToken)
                                      .json()
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(QStringLiteral("read_at"))
                                      .isNull(),
            10000);
        // Signs out and shuts the client down before the window and the temporary folder are
        // destroyed at the end of scope.
        tl::test::wait(container.notifier(authControllerProvider)->signOut());
        shutdownSupabase();
    }
};

QTEST_MAIN(TestShellE2E)
#include "test_shell_e2e.moc"
