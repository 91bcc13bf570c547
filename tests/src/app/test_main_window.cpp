// The main window's start-up as far as sign-in goes: deployment settings, the backend client,
// the window's provider container and the root component.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "shell_fixture.h"
#include "src/app/corvane_app.h"
#include "src/app/module_main.h"
#include "src/app/supabase_setup.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/text_scale.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/window_context.h"
#include "support/coro_wait.h"

using namespace tl;

// Checks the main window's start-up up to sign-in: how BackendSettings::load puts environment
// variables over backend.json, which URLs initSupabase refuses, the single shared client and its
// options, the stored text scale and its live effect on pages, and moduleMain building a window
// with its own container. initTestCase points standard paths and QSettings at test locations so
// real user settings are neither read nor written. cleanup removes the settings file, the
// environment overrides and the client after each slot, so every slot starts with no backend
// configured.
class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir prefsDir_;

    // Writes the object as backend.json in the app config folder, which test mode redirects;
    // Truncate drops anything left from an earlier write.
    void writeSettingsFile(const QJsonObject& o)
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(dir);
        QFile f(QDir(dir).filePath(QStringLiteral("backend.json")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    void removeSettingsFile()
    {
        QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                          .filePath(QStringLiteral("backend.json")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode gives writableLocation separate test folders, and QSettings writes INI files
        // into the temporary folder, so text scale values stay out of the user's preferences.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefsDir_.path());
    }

    void cleanup()
    {
        // shutdownSupabase lets the next slot call initSupabase afresh, because a second call
        // otherwise keeps the existing client.
        removeSettingsFile();
        qunsetenv("TEAMLUME_BACKEND_URL");
        qunsetenv("TEAMLUME_BACKEND_ANON_KEY");
        qunsetenv("TEAMLUME_BOARD_GROUP_ID");
        shutdownSupabase();
    }

    void settingsComeFromTheEnvironmentThenTheFile()
    {
        // With no file and no environment variable the url is empty.
        QCOMPARE(BackendSettings::load().url, QString());
        writeSettingsFile({{"url", "https://file.example"}, {"anon_key", "file-key"}, {"board_group_id", "b-file"}});
        BackendSettings s = BackendSettings::load();
        QCOMPARE(s.url, QStringLiteral("https://file.example"));
        QCOMPARE(s.anonKey, QStringLiteral("file-key"));
        QCOMPARE(s.boardGroupId, QStringLiteral("b-file"));
        // The environment wins field by field and is trimmed: only the url is replaced, the key
        // still comes from the file.
        qputenv("TEAMLUME_BACKEND_URL", "  http://127.0.0.1:5555 ");
        s = BackendSettings::load();
        QCOMPARE(s.url, QStringLiteral("http://127.0.0.1:5555"));
        QCOMPARE(s.anonKey, QStringLiteral("file-key"));
    }

    void missingSettingsRefuseToStart_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("no url") << ""
                                << "k";
        QTest::newRow("no host") << "not a url"
                                 << "k";
        QTest::newRow("no key") << "http://127.0.0.1:9"
                                << "";
        QTest::newRow("plain http to another computer") << "http://backend.example"
                                                        << "k";
        QTest::newRow("plain http to a private address") << "http://192.168.1.20:8000"
                                                         << "k";
        QTest::newRow("another scheme") << "ftp://backend.example"
                                        << "k";
    }
    void missingSettingsRefuseToStart()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        // Refusal shows up as a runtime_error from the awaited init, leaves no client, and asking
        // for the client afterwards throws logic_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, tl::test::wait(initSupabase({.url = url, .anonKey = key})));
        QVERIFY(!isSupabaseInitialized());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, supabaseClient());
        // A window given the backend then has none, and its users fail as without settings.
        state::ProviderContainer container;
        provideBackend(container);
        QVERIFY(!container.read(backendClientProvider));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, backendClient(container));
    }

    void secureOrLocalUrlsStart_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("https") << "https://backend.example";
        // The scheme is matched without regard to case.
        QTest::newRow("https, upper-case scheme") << "HTTPS://backend.example";
        QTest::newRow("loopback address") << "http://127.0.0.1:9";
        QTest::newRow("localhost") << "http://localhost:9";
        QTest::newRow("ipv6 loopback") << "http://[::1]:9";
    }
    void secureOrLocalUrlsStart()
    {
        QFETCH(QString, url);
        QTemporaryDir folder;
        tl::test::wait(initSupabase({.url = url, .anonKey = QStringLiteral("k")}, folder.path()));
        QVERIFY(isSupabaseInitialized());
    }

    void oneClientWithTheSessionFileStore()
    {
        QTemporaryDir folder;
        // The board group id is given with spaces around it; the check below shows it is trimmed.
        tl::test::wait(initSupabase({.url = QStringLiteral("http://127.0.0.1:9"),
                                        .anonKey = QStringLiteral("k"),
                                        .boardGroupId = QStringLiteral(" b ")},
            folder.path()));
        QVERIFY(isSupabaseInitialized());
        state::ProviderContainer container;
        provideBackend(container);
        QCOMPARE(container.read(backendClientProvider), &supabaseClient());
        QCOMPARE(container.read(boardGroupIdProvider), QStringLiteral("b"));
        const auto& o = supabaseClient().options();
        // The client refreshes tokens by itself, uses the PKCE flow and has both a session store
        // and an HTTP client.
        QVERIFY(o.autoRefreshToken);
        QCOMPARE(int(o.flowType), int(supabase::AuthFlow::Pkce));
        QVERIFY(o.sessionStore);
        QVERIFY(o.httpClient);
        // A second call keeps the client.
        auto* first = &supabaseClient();
        // Different settings in a second call are ignored while a client exists.
        tl::test::wait(initSupabase({.url = QStringLiteral("http://127.0.0.1:8"), .anonKey = QStringLiteral("x")}));
        QCOMPARE(&supabaseClient(), first);
        QVERIFY(!sessionRestoreFailed(&supabaseClient()));
    }

    void textScaleComesFromThePreferences_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("scale");
        QTest::newRow("nothing stored") << QVariant() << 1.0;
        QTest::newRow("larger") << QVariant(1.3) << 1.3;
        QTest::newRow("smaller, as text") << QVariant(QStringLiteral("0.85")) << 0.85;
        QTest::newRow("not a number") << QVariant(QStringLiteral("lớn")) << 1.0;
        QTest::newRow("kept as given") << QVariant(7.25) << 7.25;
    }
    void textScaleComesFromThePreferences()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, scale);
        if (stored.isValid())
            QSettings().setValue(QLatin1String(TextScaleController::kStorageKey), stored);
        else
            QSettings().remove(QLatin1String(TextScaleController::kStorageKey));
        // A fresh container reads the stored preference when the provider is first read.
        state::ProviderContainer container;
        QCOMPARE(container.read(textScaleProvider), scale);
    }

    void rootRescalesEveryPageAtOnce()
    {
        QSettings().remove(QLatin1String(TextScaleController::kStorageKey));
        state::ProviderContainer container;
        // FakeAuth::initial is static, so it is set before the fake is built to make the app start
        // signed out.
        test::FakeAuth::initial = AuthState {};
        container.overrideWith(authControllerProvider, [] { return std::make_unique<test::FakeAuth>(); });
        QWidget window;
        ThemeHost::install(&window, ThemeMode::Light);
        state::attachContainer(&window, &container);
        auto* app = new CorvaneApp(container, &window);
        window.resize(900, 640);
        window.show();
        QTRY_COMPARE(app->shown(), CorvaneApp::Shown::Login);
        // Font height at the stored default of 1.0 is the baseline; at 1.3 the page's font must be
        // taller.
        const int normal = QFontMetrics(window.font()).height();
        container.notifier(textScaleProvider)->setScale(1.3);
        // Shown at once, stored for the next start.
        QCOMPARE(AppTheme::of(app->page()).textScale, 1.3);
        QVERIFY(QFontMetrics(app->page()->font()).height() > normal);
        QCOMPARE(QSettings().value(QLatin1String(TextScaleController::kStorageKey)).toDouble(), 1.3);
        // A new container stands for the next start and reads the saved 1.3.
        state::ProviderContainer next;
        QCOMPARE(next.read(textScaleProvider), 1.3);
        // The routed app after sign-in keeps the size.
        static_cast<test::FakeAuth*>(container.notifier(authControllerProvider))
            ->set(test::signedIn(QStringLiteral("Nguyễn Văn An"), QStringLiteral("member")));
        QTRY_COMPARE(app->shown(), CorvaneApp::Shown::Routed);
        QCOMPARE(AppTheme::of(app->page()).textScale, 1.3);
        container.notifier(textScaleProvider)->setScale(1.0);
        QCOMPARE(AppTheme::of(app->page()).textScale, 1.0);
        // Removed so the stored value does not carry into later slots.
        QSettings().remove(QLatin1String(TextScaleController::kStorageKey));
    }

    void mainWindowRunsTheRootInItsContainer()
    {
        // No deployment settings: the client cannot start, the sign-in page still shows.
        auto window = std::make_unique<QWidget>();
        // Window id 0 with an empty argument; the messenger is parented to the window, which
        // deletes it.
        auto* messenger = new channels::BinaryMessenger(0, window.get());
        channels::WindowDefinition definition {.id = 0, .argument = {}, .window = window.get(), .messenger = messenger};
        // moduleMain returns the window's context, which owns the container that the app must be
        // attached to.
        WindowContext* context = moduleMain(definition);
        QVERIFY(context);
        window->resize(900, 640);
        window->show();
        CorvaneApp* app = nullptr;
        QTRY_VERIFY((app = window->findChild<CorvaneApp*>()) != nullptr);
        QCOMPARE(state::containerOf(app), &context->container());
        QTRY_COMPARE(app->shown(), CorvaneApp::Shown::Login);
        // The window gets its title from moduleMain even though no backend could start.
        QCOMPARE(window->windowTitle(), QStringLiteral("TeamLume"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
