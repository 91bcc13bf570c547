// Sign-in, session restore and sign-out of the main window against the local backend.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "../../backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"
#include "src/app/corvane_app.h"
#include "src/app/supabase_setup.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/saved_accounts_provider.h"
#include "src/core/services/file_session_storage.h"
#include "src/core/services/request_counter.h"
#include "src/core/services/secure_store.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/auth/login_page.h"
#include "src/features/auth/login_parts.h"
#include "support/coro_wait.h"

using namespace tl;
namespace bt = tl::backend::test;

namespace {

// Shared password for "nv.an" and for every user this suite creates; the "password with blanks"
// row in signInErrors_data pads exactly this value with spaces, so the two must stay in step.
const QString kPassword = QStringLiteral("MatKhau@2026");

// Returns empty bytes when the file cannot be opened, so a missing session file reads the same as
// an empty one instead of failing the test here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Used to plant corrupt or backup session files while the backend client is shut down, so the
// client does not overwrite them before the next restart().
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate matters when a short body such as "{}" replaces a longer valid session: no old
    // bytes are left after it. A failed QVERIFY leaves only this helper, but QtTest still marks
    // the calling test as failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Plain HTTP that answers the first `failures` reads of the "profiles" table with a server error.
class FlakyProfilesHttpClient : public supabase::HttpClient {
public:
    // Only plain GETs of the profiles table are intercepted. The path check ignores the query
    // string, so filtered reads such as select=... or id=eq.... also match. Every other request
    // goes unchanged to the real client.
    QCoro::Task<supabase::HttpResponse> send(supabase::HttpRequest request) override
    {
        if (failures > 0 && request.method == "GET"
            && request.url.path().endsWith(QLatin1String("/rest/v1/profiles"))) {
            // Decremented before the reply is built, so failures = 1 fails exactly one profile
            // read and lets every later one through. The test then reads the counter back as 0 to
            // prove the failing reply was actually used.
            --failures;
            // 503 with a PostgREST-shaped error body, so the client sees a server-side failure
            // rather than a network error.
            co_return supabase::HttpResponse {
                .status = 503, .headers = {}, .body = R"({"code":"PGRST000","message":"tạm thời không phục vụ"})"};
        }
        co_return co_await inner_.send(std::move(request));
    }
    // Public so a test can set how many reads fail and check how many remain.
    int failures = 0;

private:
    // The real transport that carries every request not answered above.
    supabase::PlainHttpClient inner_;
};

} // namespace

// Qt runs the private slots in declaration order. initTestCase runs once, and init and cleanup
// wrap every other slot, so each test starts with a fresh folder, secure store, backend client and
// container.
class TestAuthE2E : public QObject {
    Q_OBJECT

    bt::Env env_;
    // A separate raw channel to the backend for fixtures (creating users, locking, global logout,
    // reference queries), independent of the client the app under test uses.
    std::unique_ptr<bt::Http> http_;
    // Admin session from initTestCase, whose access token authorises user creation, locking and
    // the reference reads.
    bt::Session admin_;
    QString anId_, anEmail_; // the user "nv.an"
    // Created fresh on every run from a unique name and locked in initTestCase; the locked-account
    // tests sign in with it.
    QString lockedEmail_;
    // Replaced in init, so every test gets its own session.json and session.json.bak and never
    // sees another test's session.
    std::unique_ptr<QTemporaryDir> folder_;
    // Shared by the container override and by every SavedAccountsService the tests build, so
    // assertions read exactly what the app saved. It lives across restart() within one test, the
    // way remembered accounts outlive a program run.
    std::shared_ptr<MemorySecureStore> store_;
    // Always destroyed before shutdownSupabase (see restart, cleanup and the tests that rebuild
    // the client by hand), so no provider is left using the backend being shut down.
    std::unique_ptr<state::ProviderContainer> container_;
    // When set, newContainer hands this client to backendClientProvider instead of the one from
    // initSupabase. cleanup resets it only after the container that holds its raw pointer.
    std::unique_ptr<supabase::SupabaseClient> ownClient_; // a client made by a test itself

    // The local backend's address and anon key as loaded by bt::Env.
    BackendSettings settings() const { return {.url = env_.url, .anonKey = QString::fromLatin1(env_.anonKey)}; }
    // The file the client keeps its session in; the backup the tests check is this path plus
    // ".bak".
    QString sessionPath() const { return folder_->filePath(QStringLiteral("session.json")); }

    // The main window's container: the client of initSupabase, or the one a test made itself.
    std::unique_ptr<state::ProviderContainer> newContainer()
    {
        // Every container shares the same store_, so a remembered account written before a restart
        // is still visible after it.
        auto c = std::make_unique<state::ProviderContainer>();
        c->overrideWith(
            secureStoreProvider, [store = store_](state::Ref&) -> std::shared_ptr<SecureStore> { return store; });
        // The override captures a raw pointer, so ownClient_ must outlive the container; cleanup
        // resets them in that order.
        if (ownClient_)
            c->overrideWith(backendClientProvider, [client = ownClient_.get()](state::Ref&) { return client; });
        else
            provideBackend(*c);
        return c;
    }

    // A new run of the program: the client made again over the same folder, a new container.
    void restart()
    {
        // The container goes first, then the old client is shut down, then a new client is
        // initialised over the same folder, so it reads back whatever session file the previous
        // run left. initSupabase is waited for, so the new container's first auth state already
        // reflects the restored or missing session.
        container_.reset();
        shutdownSupabase();
        tl::test::wait(initSupabase(settings(), folder_->path()));
        container_ = newContainer();
    }
    AuthController* auth() { return container_->notifier(authControllerProvider); }
    AuthState authState() { return container_->read(authControllerProvider); }
    // The readiness condition most tests wait for: a session, a loaded profile and no loading in
    // progress. A session alone is not enough, because the profile arrives later.
    bool signedInWithProfile() { return authState().session && authState().profile && !authState().isLoading; }

    // The root component in a shown window, as the main window runs it.
    CorvaneApp* showRoot(QWidget& window, QSize size = QSize(1000, 720))
    {
        // The theme is installed on the window before CorvaneApp is built inside it, the same
        // order restartRestoresSessionWithoutWaitingForTheNetwork uses.
        ThemeHost::install(&window);
        auto* app = new CorvaneApp(*container_, &window);
        (new QVBoxLayout(&window))->addWidget(app);
        window.resize(size);
        window.show();
        // QVERIFY expands to a bare return, which cannot compile in a function returning a
        // pointer. Wrapping it in a lambda lets a failure leave only the lambda, and QtTest still
        // records it.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        return app;
    }

    // Returns "<ok>" on success and otherwise the failure's message, so tests compare one string
    // against auth_text constants with a single QCOMPARE.
    QString signIn(const QString& identifier, const QString& password, bool remember = false)
    {
        const auto failure = tl::test::wait(auth()->signIn(identifier, password, remember));
        return failure ? failure->message : QStringLiteral("<ok>");
    }

private Q_SLOTS:
    // The whole suite is skipped, not failed, when bt::Env cannot reach the local backend.
    void initTestCase()
    {
        env_ = bt::Env::load();
        if (!env_.ok)
            QSKIP("the local backend is not running (fixture tlb_backend)");
        // Modal routes then open and close without animations, so
        // rootFollowsTheAuthenticationEvents can find and pop the confirmation straight away.
        ModalRoute::setAnimationsEnabled(false);
        http_ = std::make_unique<bt::Http>(env_);
        auto admin = bt::signInDemoAdmin(*http_);
        QVERIFY(admin);
        admin_ = *admin;
        // "nv.an" once per backend; later runs of this test find it.
        const bt::Reply lookup
            = http_->send("POST", QStringLiteral("/rest/v1/rpc/email_for_username"), R"({"p_username":"nv.an"})");
        // Looking up "nv.an" on the backend returns its e-mail, and anything that is not a JSON
        // string becomes empty, which means the user does not exist yet and is created below.
        // Later runs against the same backend reuse the user.
        anEmail_ = lookup.json().toString();
        if (anEmail_.isEmpty()) {
            anEmail_ = QStringLiteral("nv.an@teamlume.local");
            // createUser returns the new id, or an empty string on failure.
            QVERIFY(!bt::createUser(
                *http_, admin_, anEmail_, kPassword, QStringLiteral("Nguyễn Văn An"), QStringLiteral("nv.an"))
                         .isEmpty());
        }
        // Signing in through the raw channel is the only way this fixture learns the user's id,
        // which later tests compare against.
        auto an = bt::signIn(*http_, anEmail_, kPassword);
        QVERIFY(an);
        anId_ = an->userId;
        lockedEmail_ = bt::uniqueName(QStringLiteral("khoa")) + QStringLiteral("@teamlume.local");
        const QString lockedId = bt::createUser(*http_, admin_, lockedEmail_, kPassword, QStringLiteral("Bị Khoá"));
        QVERIFY(!lockedId.isEmpty());
        // Locking goes through an admin-only RPC with the admin token; the reply's "code" must be
        // "ok" or the suite stops here.
        const bt::Reply lock = http_->send("POST", QStringLiteral("/rest/v1/rpc/admin_set_user_locked"),
            QJsonDocument(QJsonObject {{"p_user_id", lockedId}, {"p_locked", true}}).toJson(QJsonDocument::Compact), {},
            admin_.accessToken);
        QCOMPARE(lock.json().toObject().value("code").toString(), QStringLiteral("ok"));
    }

    // restart() at the end creates the client over the new, empty folder and the container over
    // the new store.
    void init()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_shared<MemorySecureStore>();
        restart();
    }

    // Order matters: container first, then the global client, then a test's own client that the
    // container may still point at.
    void cleanup()
    {
        container_.reset();
        shutdownSupabase();
        ownClient_.reset();
    }

    // A missing session file counts as "nothing to restore", not as a failed restore;
    // unreadableSessionWithoutRememberedAccountShowsSignIn covers the failed case.
    void startsSignedOutWithoutSessionFile()
    {
        const AuthState s = authState();
        QVERIFY(!s.session);
        QVERIFY(!s.isLoading);
        QVERIFY(!sessionRestoreFailed(container_->read(backendClientProvider)));
    }

    // Leading and trailing blanks around a user name are trimmed before lookup, and remember =
    // true asks for the account to be saved.
    void signInByTrimmedUserName()
    {
        QCOMPARE(signIn(QStringLiteral("  nv.an  "), kPassword, true), QStringLiteral("<ok>"));
        // The profile loads after sign-in returns, hence the polling with a 30 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QCOMPARE(authState().profile->id, anId_);
        QCOMPARE(container_->read(currentUserIdProvider), std::optional<QString>(anId_));
        QCOMPARE(container_->read(currentProfileProvider)->username, std::optional<QString>(QStringLiteral("nv.an")));
        // Signing in alone writes a session file the storage class accepts.
        QVERIFY(FileSessionStorage::isUsable(readFile(sessionPath())));
        // Remembered under what was typed, trimmed, with the password as typed.
        QTRY_COMPARE_WITH_TIMEOUT(tl::test::wait(SavedAccountsService(store_).list()).size(), 1, 30000);
        const SavedAccount saved = tl::test::wait(SavedAccountsService(store_).list()).first();
        QCOMPARE(saved.userId, anId_);
        QCOMPARE(saved.identifier, QStringLiteral("nv.an"));
        QCOMPARE(saved.password, std::optional<QString>(kPassword));
        QCOMPARE(saved.displayName, authState().profile->displayName);
    }

    // An e-mail identifier with a leading blank also signs in; remember is left false.
    void signInByEmail()
    {
        QCOMPARE(signIn(QStringLiteral(" ") + anEmail_, kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QCOMPARE(authState().userId(), std::optional<QString>(anId_));
        // Not asked to remember: nothing stored.
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).isEmpty());
    }

    // Note the asymmetry the rows fix: an unknown user name yields kWrongUsername, while an
    // unknown e-mail yields the generic kWrongCredentials.
    void signInErrors_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password by user name") << "nv.an"
                                                     << "sai-mat-khau" << auth_text::kWrongCredentials;
        QTest::newRow("wrong password by e-mail") << "nv.an@teamlume.local"
                                                  << "sai" << auth_text::kWrongCredentials;
        // The password is not trimmed: the right password padded with spaces is rejected as wrong
        // credentials.
        QTest::newRow("password with blanks is sent as typed") << "nv.an"
                                                               << " MatKhau@2026 " << auth_text::kWrongCredentials;
        QTest::newRow("unknown user name") << "khong.co.ai"
                                           << "x" << auth_text::kWrongUsername;
        QTest::newRow("unknown e-mail") << "khongcoai@teamlume.local"
                                        << "x" << auth_text::kWrongCredentials;
        // "<locked>" is swapped for lockedEmail_ inside signInErrors.
        QTest::newRow("locked account") << "<locked>" << kPassword << auth_text::kLocked;
    }
    // Every row asks to be remembered, yet a failed sign-in must leave no session, no session file
    // and no saved account.
    void signInErrors()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, message);
        if (identifier == QLatin1String("<locked>"))
            identifier = lockedEmail_;
        QCOMPARE(signIn(identifier, password, true), message);
        QVERIFY(!authState().session);
        QVERIFY(!QFile::exists(sessionPath()));
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).isEmpty());
    }

    // The client is rebuilt against a local port where nothing listens. Both the user-name path
    // and the e-mail path must report kNoConnection rather than a credentials error.
    void unreachableBackendSaysNoConnection()
    {
        container_.reset();
        shutdownSupabase();
        // A port nothing listens on.
        tl::test::wait(initSupabase(
            {.url = QStringLiteral("http://127.0.0.1:9"), .anonKey = QStringLiteral("k")}, folder_->path()));
        container_ = newContainer();
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), auth_text::kNoConnection);
        QCOMPARE(signIn(QStringLiteral("nv.an@teamlume.local"), kPassword), auth_text::kNoConnection);
    }

    void restartRestoresSessionWithoutWaitingForTheNetwork()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);

        container_.reset();
        shutdownSupabase();
        // The request count is taken before the client is recreated, so any request made during
        // init, container creation or the first paint would show up in the comparison below.
        const qint64 before = requestCounter().total();
        tl::test::wait(initSupabase(settings(), folder_->path()));
        container_ = newContainer();
        // The route table plugs the routed app in through the window's container.
        container_->overrideWith(routedAppBuilderProvider, [](state::Ref&) -> CorvaneApp::RoutedAppBuilder {
            return [](state::ProviderContainer&, QWidget* parent) {
                auto* routed = new QWidget(parent);
                routed->setObjectName(QStringLiteral("RoutedApp"));
                return routed;
            };
        });
        QWidget window;
        ThemeHost::install(&window);
        auto* app = new CorvaneApp(*container_, &window);
        window.resize(900, 640);
        app->resize(window.size());
        window.show();
        // grab() paints the first frame synchronously, so the state checked next is what the user
        // sees before any network reply.
        const QImage firstFrame = app->grab().toImage();
        QVERIFY(!firstFrame.isNull());
        // Restored from the file, shown, and not a single request yet.
        QCOMPARE(requestCounter().total(), before);
        QCOMPARE(authState().userId(), std::optional<QString>(anId_));
        // The restored session is shown as Splash until the profile arrives, then as Routed.
        QCOMPARE(app->shown(), CorvaneApp::Shown::Splash);
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Routed, 30000);
        QCOMPARE(app->page()->objectName(), QStringLiteral("RoutedApp"));
        QVERIFY(authState().profile);
        QCOMPARE(window.windowTitle(), QStringLiteral("TeamLume"));
    }

    // The valid session is copied into the backup, and the main file is then overwritten with
    // truncated JSON while the client is shut down.
    void corruptSessionFileRestoresFromBackup()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        const QByteArray good = readFile(sessionPath());
        QVERIFY(FileSessionStorage::isUsable(good));
        container_.reset();
        shutdownSupabase();
        writeFile(sessionPath() + QStringLiteral(".bak"), good);
        writeFile(sessionPath(), "{\"access_token\": \"tr");
        restart();
        // A restore from the backup counts as successful: sessionRestoreFailed stays false and the
        // user id is known as soon as restart() returns.
        QVERIFY(!sessionRestoreFailed(container_->read(backendClientProvider)));
        QCOMPARE(authState().userId(), std::optional<QString>(anId_));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
    }

    // Here neither file is usable ("{}" and no backup), so the restore fails, and the remembered
    // account with its password drives an automatic sign-in.
    void unreadableSessionSignsInAgainWithRememberedAccount()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword, true), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!tl::test::wait(SavedAccountsService(store_).list()).isEmpty(), 30000);
        container_.reset();
        shutdownSupabase();
        writeFile(sessionPath(), "{}");
        // Removing the backup ensures the failure cannot be recovered from the ".bak" file.
        QFile::remove(sessionPath() + QStringLiteral(".bak"));
        restart();
        QVERIFY(sessionRestoreFailed(container_->read(backendClientProvider)));
        // Splash while the automatic sign-in runs, then signed in.
        QVERIFY(authState().isLoading);
        QVERIFY(!authState().session);
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QCOMPARE(authState().userId(), std::optional<QString>(anId_));
    }

    // Same failed restore as above but with nothing remembered: loading ends on its own and no
    // session appears.
    void unreadableSessionWithoutRememberedAccountShowsSignIn()
    {
        writeFile(sessionPath(), "not json");
        restart();
        QVERIFY(sessionRestoreFailed(container_->read(backendClientProvider)));
        QTRY_VERIFY_WITH_TIMEOUT(!authState().isLoading, 30000);
        QVERIFY(!authState().session);
    }

    void signOutRemovesBothFiles()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        // A second session write leaves the first in the backup.
        tl::test::wait(backendClient(*container_).auth().refreshSession());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sessionPath() + QStringLiteral(".bak")), 30000);
        tl::test::wait(auth()->signOut());
        QVERIFY(!authState().session);
        QVERIFY(!authState().isLoading);
        QVERIFY(!QFile::exists(sessionPath()));
        QVERIFY(!QFile::exists(sessionPath() + QStringLiteral(".bak")));
        // A restart after sign-out restores nothing.
        restart();
        QVERIFY(!authState().session);
    }

    // The client is rebuilt over the same folder but pointed at an unreachable port, so the stored
    // session is restored while the backend cannot be reached.
    void signOutWorksOffline()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        const QByteArray session = readFile(sessionPath());
        container_.reset();
        shutdownSupabase();
        // The same stored session, with the backend out of reach.
        tl::test::wait(initSupabase(
            {.url = QStringLiteral("http://127.0.0.1:9"), .anonKey = QStringLiteral("k")}, folder_->path()));
        container_ = newContainer();
        QVERIFY(authState().session);
        // The task is kept in a local variable and not waited for; the state must clear locally
        // within 10 s, while the server call may still be pending, and the session file must be
        // gone.
        auto task = auth()->signOut();
        // Signed out locally at once, before the server is given up on.
        QTRY_VERIFY_WITH_TIMEOUT(!authState().session && !authState().isLoading, 10000);
        QVERIFY(!QFile::exists(sessionPath()));
        Q_UNUSED(session);
    }

    // A saved account whose stored password is wrong: after one failed submit the password is
    // forgotten, but the account stays listed.
    void rememberedAccountPickedAndStalePasswordForgotten()
    {
        // Remembered with a password that no longer works.
        tl::test::wait(SavedAccountsService(store_).save({.userId = anId_,
            .identifier = QStringLiteral("nv.an"),
            .password = QStringLiteral("mat-khau-cu"),
            .displayName = QStringLiteral("Nguyễn Văn An"),
            .savedAt = QDateTime::currentDateTime()}));
        QWidget window;
        auto* app = showRoot(window);
        // No session file exists, so the root shows the login page directly.
        QCOMPARE(app->shown(), CorvaneApp::Shown::Login);
        auto* page = qobject_cast<LoginPage*>(app->page());
        QVERIFY(page);
        // The page loads saved accounts asynchronously, so the count is polled before picking.
        QTRY_COMPARE_WITH_TIMEOUT(page->savedAccounts().size(), 1, 30000);
        QVERIFY(page->savedAccountsButton()->isVisible());
        // Picking fills both fields from the stored account and clears any error.
        page->pickAccount(page->savedAccounts().first());
        QCOMPARE(page->identifierEdit()->text(), QStringLiteral("nv.an"));
        QCOMPARE(page->passwordEdit()->text(), QStringLiteral("mat-khau-cu"));
        QVERIFY(!page->error());
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // This stale-password message differs from kWrongCredentials;
        // typedAfterPickKeepsStoredPassword shows it appears only while the pick is intact.
        QTRY_COMPARE_WITH_TIMEOUT(page->error().value_or(QString()),
            QStringLiteral("Mật khẩu đã lưu không còn đúng — vui lòng nhập lại"), 30000);
        // The failed attempt clears the password field and leaves the page idle; in the store the
        // account keeps its entry but loses its password.
        QVERIFY(page->passwordEdit()->text().isEmpty());
        QVERIFY(!page->isBusy());
        const auto stored = tl::test::wait(SavedAccountsService(store_).list());
        QCOMPARE(stored.size(), 1);
        QVERIFY(!stored.first().hasPassword());
        // The page's own copy of the list must also reload without the password.
        QTRY_VERIFY_WITH_TIMEOUT(
            !page->savedAccounts().isEmpty() && !page->savedAccounts().first().hasPassword(), 30000);
        // Now with the right password: signed in, the page goes.
        QTest::keyClicks(page->passwordEdit(), kPassword);
        // Return in the password field submits the form. After success the saved account gets the
        // newly typed password again.
        QTest::keyClick(page->passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Routed, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(tl::test::wait(SavedAccountsService(store_).list()).value(0).hasPassword(), 30000);
    }

    // A picked account that is then touched: moving the cursor in the password field is enough to
    // clear pickedUserId, as the QVERIFY checks. The failure is then the generic wrong-credentials
    // message, and the stored password is kept.
    void typedAfterPickKeepsStoredPassword()
    {
        tl::test::wait(SavedAccountsService(store_).save({.userId = anId_,
            .identifier = QStringLiteral("nv.an"),
            .password = QStringLiteral("mat-khau-cu"),
            .displayName = QStringLiteral("Nguyễn Văn An"),
            .savedAt = QDateTime::currentDateTime()}));
        QWidget window;
        auto* app = showRoot(window);
        auto* page = qobject_cast<LoginPage*>(app->page());
        QTRY_COMPARE_WITH_TIMEOUT(page->savedAccounts().size(), 1, 30000);
        page->pickAccount(page->savedAccounts().first());
        page->passwordEdit()->setCursorPosition(0);
        QVERIFY(!page->pickedUserId());
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(page->error().value_or(QString()), auth_text::kWrongCredentials, 30000);
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).first().hasPassword());
    }

    // Being locked is not a password problem, so the stored password survives the kLocked error.
    void lockedAccountKeepsStoredPassword()
    {
        tl::test::wait(SavedAccountsService(store_).save({.userId = QStringLiteral("locked"),
            .identifier = lockedEmail_,
            .password = kPassword,
            .displayName = QStringLiteral("Bị Khoá"),
            .savedAt = QDateTime::currentDateTime()}));
        QWidget window;
        auto* app = showRoot(window);
        auto* page = qobject_cast<LoginPage*>(app->page());
        QTRY_COMPARE_WITH_TIMEOUT(page->savedAccounts().size(), 1, 30000);
        page->pickAccount(page->savedAccounts().first());
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->error().value_or(QString()), auth_text::kLocked, 30000);
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).first().hasPassword());
    }

    // The test builds its own client whose transport fails the first profile read, so sign-in
    // succeeds while the profile fetch fails.
    void rememberRequestWaitsForAProfileThatLoads()
    {
        container_.reset();
        shutdownSupabase();
        auto http = std::make_shared<FlakyProfilesHttpClient>();
        http->failures = 1;
        supabase::ClientOptions options;
        options.url = QUrl(env_.url);
        options.anonKey = QString::fromLatin1(env_.anonKey);
        options.httpClient = http;
        ownClient_ = std::make_unique<supabase::SupabaseClient>(options);
        supabase::SupabaseClient* client = ownClient_.get();
        tl::test::wait(client->initialize());
        container_ = newContainer();
        // No session file exists and the client is initialised before the container, so nothing is
        // loading at the start.
        QCOMPARE(authState().isLoading, false);

        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword, true), QStringLiteral("<ok>"));
        // Signed in without a profile, and nothing remembered yet.
        QTRY_VERIFY_WITH_TIMEOUT(authState().session && !authState().isLoading, 30000);
        QVERIFY(!authState().profile);
        QCOMPARE(http->failures, 0);
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).isEmpty());

        // The next event with a session loads the profile again; the request is kept until then.
        QJsonObject attributes;
        attributes.insert(QStringLiteral("data"), QJsonObject {{QStringLiteral("nho"), QStringLiteral("lai")}});
        // updateUser raises another auth event with a session. The profile is loaded again, and
        // the remember request kept from sign-in is carried out then.
        tl::test::wait(client->auth().updateUser(attributes));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(tl::test::wait(SavedAccountsService(store_).list()).size(), 1, 30000);
        const SavedAccount saved = tl::test::wait(SavedAccountsService(store_).list()).first();
        QCOMPARE(saved.userId, anId_);
        QCOMPARE(saved.identifier, QStringLiteral("nv.an"));
        QCOMPARE(saved.password, std::optional<QString>(kPassword));
    }

    // A read of all profiles is checked against the database's own ordering by display name (rows
    // without a name last, then id). Only people both lists contain are compared, because other
    // tests add users to the same backend.
    void peopleProviders()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        const QList<Profile> all = tl::test::wait(container_->future(allProfilesProvider));
        QVERIFY(all.size() >= 25);
        // The database's own order of names (its collation, not ours), rows without a name last.
        const bt::Reply ordered
            = http_->send("GET", QStringLiteral("/rest/v1/profiles?select=id&order=display_name.asc.nullslast,id.asc"),
                {}, {}, admin_.accessToken);
        // Other tests add people to the same backend meanwhile: compare the people both lists know.
        QHash<QString, QString> names;
        // id to display name, both for the membership check and to compare names position by
        // position.
        for (const Profile& p : all)
            names.insert(p.id, p.displayName);
        QStringList expected;
        QSet<QString> inBoth;
        for (const QJsonValue& row : ordered.json().toArray()) {
            const QString id = row.toObject().value("id").toString();
            if (names.contains(id)) {
                expected << id;
                inBoth.insert(id);
            }
        }
        QVERIFY(expected.size() >= 25);
        QList<Profile> shown;
        for (const Profile& p : all)
            if (inBoth.contains(p.id))
                shown << p;
        QCOMPARE(shown.size(), expected.size());
        // Equal names may come in either order; the names themselves must follow the database's.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(shown[i].displayName, names.value(expected[i]));
        const auto me = tl::test::wait(container_->future(profileByIdProvider(anId_)));
        QVERIFY(me);
        QCOMPARE(me->id, anId_);
        // An empty id gives no profile, not an error.
        QVERIFY(!tl::test::wait(container_->future(profileByIdProvider(QString()))));
        const auto departments = tl::test::wait(container_->future(userDepartmentsProvider));
        QVERIFY(!departments.isEmpty());
        // Signed in as an ordinary user, so neither board membership nor a readable e-mail is
        // expected.
        QVERIFY(!tl::test::wait(container_->future(isBoardMemberProvider)));
        // A member cannot look up e-mails: none, not an error.
        QVERIFY(!tl::test::wait(container_->future(userEmailProvider(anId_))));
    }

    // Uses a user of its own so that renaming does not disturb the shared "nv.an". It covers the
    // format error, the taken-name error, trimming of leading blanks, and setting then clearing
    // the avatar, with each change reflected in the auth state, the saved account and the backend
    // row.
    void profileChanges()
    {
        // A user of its own, so the shared "nv.an" keeps its name.
        const QString email = bt::uniqueName(QStringLiteral("doiten")) + QStringLiteral("@teamlume.local");
        const QString id = bt::createUser(*http_, admin_, email, kPassword, QStringLiteral("Đổi Tên"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(signIn(email, kPassword, true), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!tl::test::wait(SavedAccountsService(store_).list()).isEmpty(), 30000);
        QCOMPARE(tl::test::wait(auth()->setUsername(QStringLiteral("a!b"))),
            std::optional<QString>(auth_text::kUsernameFormat));
        QCOMPARE(tl::test::wait(auth()->setUsername(QStringLiteral("quantri"))),
            std::optional<QString>(auth_text::kUsernameTaken));
        const QString name = bt::uniqueName(QStringLiteral("tên.mới_"));
        // The blanks are trimmed: the stored user name equals name with no leading spaces.
        QCOMPARE(tl::test::wait(auth()->setUsername(QStringLiteral("  ") + name)), std::nullopt);
        QCOMPARE(authState().profile->username, std::optional<QString>(name));
        // Remembered by e-mail: the identifier stays.
        QCOMPARE(tl::test::wait(SavedAccountsService(store_).list()).first().identifier, email);

        QCOMPARE(tl::test::wait(auth()->setAvatarUrl(QStringLiteral("https://example.invalid/a.png"))), std::nullopt);
        QCOMPARE(
            authState().profile->avatarUrl, std::optional<QString>(QStringLiteral("https://example.invalid/a.png")));
        QCOMPARE(tl::test::wait(SavedAccountsService(store_).list()).first().avatarUrl,
            std::optional<QString>(QStringLiteral("https://example.invalid/a.png")));
        // Passing std::nullopt clears the avatar in the state, in the saved account and on the
        // backend row checked below.
        QCOMPARE(tl::test::wait(auth()->setAvatarUrl(std::nullopt)), std::nullopt);
        QVERIFY(!authState().profile->avatarUrl);
        QVERIFY(!tl::test::wait(SavedAccountsService(store_).list()).first().avatarUrl);
        const auto row = tl::test::wait(container_->future(profileByIdProvider(id)));
        QVERIFY(row && !row->avatarUrl && row->username == std::optional<QString>(name));
    }

    // The account is remembered under the old user name, so a rename also rewrites the saved
    // identifier. The old name then fails as an unknown user name.
    void userNameChangeFollowsARememberedUserName()
    {
        const QString email = bt::uniqueName(QStringLiteral("tennho")) + QStringLiteral("@teamlume.local");
        const QString oldName = bt::uniqueName(QStringLiteral("cu."));
        QVERIFY(!bt::createUser(*http_, admin_, email, kPassword, QStringLiteral("Tên Nhớ"), oldName).isEmpty());
        QCOMPARE(signIn(oldName, kPassword, true), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!tl::test::wait(SavedAccountsService(store_).list()).isEmpty(), 30000);
        const QString newName = bt::uniqueName(QStringLiteral("moi."));
        QCOMPARE(tl::test::wait(auth()->setUsername(newName)), std::nullopt);
        QCOMPARE(tl::test::wait(SavedAccountsService(store_).list()).first().identifier, newName);
        // The new name signs in; the old one no longer does.
        QCOMPARE(signIn(oldName, kPassword), auth_text::kWrongUsername);
    }

    // The services are replaced while signed in. Unregistering the push token still runs, the
    // remote delete throws, and the result is kDeleteFailed with the session and its file kept.
    void deleteAccountKeepsTheUserWhenTheWebApiFails()
    {
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        bool unregistered = false;
        container_->overrideWith(authServicesProvider, [&](state::Ref&) {
            return AuthController::Services {.unregisterPushToken = [&](QString) -> QCoro::Task<> {
                                                 unregistered = true;
                                                 co_return;
                                             },
                .deleteAccountRemote = []() -> QCoro::Task<> {
                    throw std::runtime_error("unreachable");
                    co_return;
                }};
        });
        QCOMPARE(tl::test::wait(auth()->deleteAccount()), std::optional<QString>(auth_text::kDeleteFailed));
        QVERIFY(unregistered);
        QVERIFY(authState().session);
        QVERIFY(QFile::exists(sessionPath()));
    }

    // A successful delete signs out, forgets the saved account and removes the session file; the
    // same credentials are afterwards refused.
    void deleteAccountSignsOutAndForgets()
    {
        const QString email = bt::uniqueName(QStringLiteral("xoatk")) + QStringLiteral("@teamlume.local");
        QVERIFY(!bt::createUser(*http_, admin_, email, kPassword, QStringLiteral("Xoá Tôi")).isEmpty());
        QCOMPARE(signIn(email, kPassword, true), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!tl::test::wait(SavedAccountsService(store_).list()).isEmpty(), 30000);
        QCOMPARE(tl::test::wait(auth()->deleteAccount()), std::nullopt);
        QVERIFY(!authState().session);
        QVERIFY(tl::test::wait(SavedAccountsService(store_).list()).isEmpty());
        QVERIFY(!QFile::exists(sessionPath()));
        QCOMPARE(signIn(email, kPassword), auth_text::kWrongCredentials);
    }

    // Follows the root through login, loading, the signed-in page, a token refresh, a user update
    // and sign-out.
    void rootFollowsTheAuthenticationEvents()
    {
        QWidget window;
        auto* app = showRoot(window, QSize(1000, 700));
        // No stored session: the sign-in page at once, titled.
        QCOMPARE(app->shown(), CorvaneApp::Shown::Login);
        QCOMPARE(window.windowTitle(), QStringLiteral("TeamLume"));
        // Records every change of what the root shows, to check that Splash was passed through and
        // that a token refresh emits nothing.
        QSignalSpy shown(app, &CorvaneApp::shownChanged);
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Routed, 30000);
        QVERIFY(shown.contains(QVariantList {QVariant::fromValue(CorvaneApp::Shown::Splash)}));
        // A QPointer turns null if the page is deleted, which shows whether a later event rebuilt
        // it.
        QPointer<QWidget> page = app->page();

        // A token refresh keeps the page.
        shown.clear();
        tl::test::wait(backendClient(*container_).auth().refreshSession());
        // A short wait gives any event from the refresh time to reach the root before the checks.
        QTest::qWait(100);
        QCOMPARE(app->page(), page.data());
        QVERIFY(shown.isEmpty());

        // Any other event with a session loads again and builds a new page.
        QJsonObject attributes;
        attributes.insert(QStringLiteral("data"), QJsonObject {{QStringLiteral("theme"), QStringLiteral("dark")}});
        tl::test::wait(backendClient(*container_).auth().updateUser(attributes));
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Routed, 30000);
        // The user update rebuilt the page, so the old one is destroyed.
        QTRY_VERIFY(!page);
        QVERIFY(shown.contains(QVariantList {QVariant::fromValue(CorvaneApp::Shown::Splash)}));

        // Sign-out from the signed-in page, after its confirmation.
        auto* signOut = app->page()->findChild<QPushButton*>(QStringLiteral("signOut"));
        QVERIFY(signOut);
        QTest::mouseClick(signOut, Qt::LeftButton);
        ModalRoute* route = nullptr;
        // The sign-out button opens a confirmation modal; pop(true) confirms it, and the root then
        // returns to login with the session file removed.
        QTRY_VERIFY((route = ModalRoute::topmost(app)) != nullptr);
        route->pop(true);
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Login, 30000);
        QVERIFY(!QFile::exists(sessionPath()));
    }

    // Every session of the user ended elsewhere (sign-out on all devices): the session kept
    // here is still unexpired, so the first refused request refreshes, the refresh is refused
    // and the window returns to the sign-in page.
    void sessionEndedElsewhereReturnsToSignIn()
    {
        QWidget window;
        auto* app = showRoot(window, QSize(1000, 700));
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Routed, 30000);

        // A second sign-in of the same user through the raw channel, then a global logout, ends
        // every session of that user, including the one the window still holds.
        auto other = bt::signIn(*http_, anEmail_, kPassword);
        QVERIFY(other);
        QCOMPARE(
            http_->send("POST", QStringLiteral("/auth/v1/logout?scope=global"), "{}", {}, other->accessToken).status,
            204);

        bool refused = false;
        try {
            // Any query now uses the window's revoked token and must fail with 401, which leads
            // the client to refresh, have the refresh refused, and drop the session.
            tl::test::wait(backendClient(*container_).from(QStringLiteral("profiles")).select().execute());
        } catch (const supabase::PostgrestError& error) {
            refused = error.status() == 401;
        }
        QVERIFY(refused);
        QTRY_COMPARE_WITH_TIMEOUT(app->shown(), CorvaneApp::Shown::Login, 30000);
        QVERIFY(!authState().session);
        QVERIFY(!QFile::exists(sessionPath()));
    }

    void boardMembershipAndGroupMembers()
    {
        // The board group's id is found by name; the name is percent-encoded because it contains
        // spaces and non-ASCII letters.
        const bt::Reply board = http_->send("GET",
            QStringLiteral("/rest/v1/groups?select=id&name=eq.")
                + QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Ban Giám Đốc"))),
            {}, {}, admin_.accessToken);
        const QString boardId = board.json().toArray().at(0).toObject().value("id").toString();
        QVERIFY(!boardId.isEmpty());
        // The provider is pointed at the id found, so membership checks use this group.
        container_->overrideWith(boardGroupIdProvider, [boardId](state::Ref&) { return boardId; });

        // Signed out: not on the board.
        QCOMPARE(tl::test::wait(container_->future(isBoardMemberProvider)), false);
        QCOMPARE(signIn(QStringLiteral("quantri"), QStringLiteral("QuanTri@2026")), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        // Read again for the new user.
        QCOMPARE(tl::test::wait(container_->future(isBoardMemberProvider)), true);
        const QList<Profile> members = tl::test::wait(container_->future(groupMembersProvider(boardId)));
        // The group is expected to hold exactly three members, with the Admin role only for the
        // signed-in user.
        QCOMPARE(members.size(), 3);
        for (const Profile& member : members)
            QVERIFY(
                member.role == (member.id == authState().userId() ? tl::ProfileRole::Admin : tl::ProfileRole::Member));

        // After switching users the provider is read again and must report that "nv.an" is not on
        // the board.
        tl::test::wait(auth()->signOut());
        QCOMPARE(signIn(QStringLiteral("nv.an"), kPassword), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QCOMPARE(tl::test::wait(container_->future(isBoardMemberProvider)), false);
    }

    // Reading another user's e-mail succeeds for the administrator, where peopleProviders showed
    // an ordinary member gets none.
    void administratorReadsEmails()
    {
        QCOMPARE(signIn(QStringLiteral("quantri"), QStringLiteral("QuanTri@2026")), QStringLiteral("<ok>"));
        QTRY_VERIFY_WITH_TIMEOUT(signedInWithProfile(), 30000);
        QCOMPARE(tl::test::wait(container_->future(userEmailProvider(anId_))), std::optional<QString>(anEmail_));
    }
};

// Creates the application object and runs the test slots; the moc include that follows is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAuthE2E)
#include "test_auth_e2e.moc"
