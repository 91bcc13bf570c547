// Updates: manifest codes, the verified download, the banner's state machine, the history page
// and the quit path.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "platform/os/installer_launcher.h"
#include "platform/routing/router.h"
#include "platform/state/provider_container.h"
#include "src/core/providers/push_service.h"
#include "src/core/services/realtime_guard.h"
#include "src/core/theme/theme_host.h"
#include "src/features/updates/providers/desktop_update_notifier.h"
#include "src/features/updates/providers/update_providers.h"
#include "src/features/updates/services/update_info_service.h"
#include "src/features/updates/services/windows_updater.h"
#include "src/features/updates/views/desktop_update_banner.h"
#include "src/features/updates/views/whats_new_page.h"
#include "tests/backend/backend_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/manual_timers.h"
#include "tests/support/scripted_server.h"

using namespace std::chrono_literals;
using tl::test::ManualTimers;
using tl::test::ScriptedRequest;
using tl::test::ScriptedResponse;

// The quit path's child process ends through this export: it leaves a mark, then ends at once.
extern "C" Q_DECL_EXPORT int ForceQuitNow()
{
    // The mark is flushed before _exit, because _exit ends the process without flushing stdio
    // buffers. Without the flush, the parent reading the pipe would never see the line.
    std::fputs("ForceQuitNow\n", stdout);
    std::fflush(stdout);
    // _exit skips atexit handlers and never returns to Qt's event loop. So quitChild's aboutToQuit
    // hook cannot print along this path, and quitPath checks for exactly that.
    _exit(0);
}

namespace tl {
namespace {

// Records installer starts and counts quit calls instead of launching or ending anything, so tests
// can read what the updater asked of the launcher.
class FakeLauncher : public os::InstallerLauncher {
public:
    // Paths passed to start, in call order. Tests compare this to the expected installer path or
    // check that it stays empty.
    QStringList started;
    bool refuse = false;
    // quit here only increments and returns, so the process keeps running; bannerPhases then
    // expects the Failed phase.
    int quits = 0;
    void start(const QString& path) override
    {
        if (refuse)
            throw os::InstallerStartError("refused");
        started << path;
    }
    void quit() override { ++quits; }
};

QByteArray sha256Hex(const QByteArray& bytes)
{
    // Lowercase hex of the SHA-256 digest, the form written into a release's "sha256" field.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A release served by the scripted server at /files/<name>.
QJsonObject releaseJson(const QUrl& base, qint64 code, const QString& name, const QByteArray& bytes)
{
    // Builds a manifest entry whose url points at this server's /files/<name>.exe, with size and
    // sha256 taken from the given bytes. Serving exactly those bytes passes both checks, so each
    // test can alter one field or the served body to hit a single refusal.
    return QJsonObject {{QStringLiteral("versionCode"), code}, {QStringLiteral("versionName"), name},
        {QStringLiteral("url"), base.toString() + QStringLiteral("/files/") + name + QStringLiteral(".exe")},
        {QStringLiteral("size"), qint64(bytes.size())},
        {QStringLiteral("sha256"), QString::fromLatin1(sha256Hex(bytes))}};
}

AppUpdateInfo release(const QJsonObject& json)
{
    // Goes through AppUpdateInfo::fromJsonBytes, the parser the manifest fetch uses, so a test
    // release is read the way a served manifest would be.
    return *AppUpdateInfo::fromJsonBytes(QJsonDocument(json).toJson());
}

QByteArray payload(int size)
{
    // Uninitialized skips zero-filling, since the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // Byte i is (i*31+7) mod 256, e.g. 7, 38, 69 for i = 0, 1, 2. The same size always gives the
    // same bytes and digest, and the bytes vary, so a flipped bit or a cut body changes the hash.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

} // namespace

// One scripted HTTP server lives for the whole run, while a fresh temporary directory and fake
// launcher are made per test in init(). environment() and updater() wire these into the code under
// test.
class TestUpdates : public QObject {
    Q_OBJECT

    test::ScriptedServer server_;
    // Recreated in init() before each test, so folder() is a new path each time and files from one
    // test never reach the next.
    std::unique_ptr<QTemporaryDir> dir_;
    // Created once in initTestCase and shared by every environment built here.
    std::shared_ptr<QNetworkAccessManager> network_;
    // Shared with each environment, so the test can inspect started and quits after the updater
    // uses the launcher.
    std::shared_ptr<FakeLauncher> launcher_;

    // The update folder does not exist until a download or a test creates it; listing a missing
    // folder gives an empty list.
    QString folder() const { return dir_->path() + QStringLiteral("/teamlume-update"); }

    // Both arguments are optional. Without timers the environment keeps its default startTimer,
    // and without inCall the call check answers false.
    UpdateEnvironment environment(ManualTimers* timers = nullptr, bool* inCall = nullptr)
    {
        UpdateEnvironment env;
        env.endpoint = server_.url();
        env.network = network_;
        // Every environment built here reports the installed package as version 1.0.0, build 1.
        env.packageInfo = [] { return PackageInfo {QStringLiteral("1.0.0"), QStringLiteral("1")}; };
        env.updateFolder = folder();
        env.launcher = launcher_;
        if (timers)
            env.startTimer = timers->starter();
        // Captures the pointer, not the value, so flipping the test's bool changes what the next
        // check sees without rebuilding the environment. A null pointer reads as not in a call.
        env.inCall = [inCall] { return inCall && *inCall; };
        // Opening links does nothing, so no browser starts during tests.
        env.openExternal = [](const QUrl&) {};
        // Much shorter than the 20000 ms default pinned in downloadConnectionTimeout, keeping
        // waits on an unanswered connection short.
        env.connectTimeoutMs = 2000;
        return env;
    }
    // Builds a WindowsUpdater from the same fields the banner's provider receives, so updater and
    // banner tests share one folder, launcher and endpoint.
    std::shared_ptr<WindowsUpdater> updater()
    {
        const UpdateEnvironment env = environment();
        return std::make_shared<WindowsUpdater>(WindowsUpdater::Environment {
            env.source(), env.packageInfo, env.updateFolder, env.launcher, env.connectTimeoutMs});
    }
    void serveFile(const QString& name, ScriptedResponse response)
    {
        // The route matches the url releaseJson writes, /files/<name>.exe. The response is
        // captured by value, so every request to it gets the same answer.
        server_.on("GET", "/files/" + name.toUtf8() + ".exe", [response](const ScriptedRequest&) { return response; });
    }
    void serveLatest(const QJsonObject& latest)
    {
        // The path the update check reads the newest release from. Registering it again replaces
        // the earlier answer, as manifestFetch shows and bannerPhases relies on.
        server_.on("GET", "/storage/v1/object/public/autoupdate/windows/latest.json",
            [latest](const ScriptedRequest&) { return ScriptedResponse::json(200, latest); });
    }
    // Hidden is included, so a leftover dot-file would also show up and fail the emptiness checks.
    QStringList folderFiles() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase()
    {
        // A single listening server serves every test; its routes and request log are reset per
        // test in init().
        QVERIFY(server_.listen());
        network_ = std::make_shared<QNetworkAccessManager>();
    }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        launcher_ = std::make_shared<FakeLauncher>();
        // Clearing routes and the log means counts such as requestsTo("/files/") only see this
        // test's traffic.
        server_.clearRoutes();
        server_.clearRequests();
    }

    // ---- codes ----

    void codeOf_data()
    {
        // Each row is a manifest entry and the code UpdateInfoService::codeOf must derive from it.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<qint64>("code");
        QTest::newRow("code only") << QByteArray(R"({"versionCode":7})") << qint64(7);
        QTest::newRow("four parts") << QByteArray(R"({"versionCode":7,"versionFull":"1.1.0.2"})") << qint64(101000002);
        // With only three parts, versionFull is ignored and versionCode 7 stays.
        QTest::newRow("three parts") << QByteArray(R"({"versionCode":7,"versionFull":"1.2.3"})") << qint64(7);
        // A part that is not a number counts as 0, so 1.2.x.4 gives 102000004.
        QTest::newRow("letters count 0") << QByteArray(R"({"versionCode":7,"versionFull":"1.2.x.4"})")
                                         << qint64(102000004);
        QTest::newRow("five parts") << QByteArray(R"({"versionCode":7,"versionFull":"1.2.3.4.5"})")
                                    << qint64(102030004);
        // Spaces around each part are ignored, giving the same 101000002 as 1.1.0.2.
        QTest::newRow("blanks") << QByteArray(R"({"versionCode":7,"versionFull":"1 . 1 . 0 . 2"})")
                                << qint64(101000002);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The expected value
        // shows the code is read as an integer without passing through a double.
        QTest::newRow("large code stays exact")
            << QByteArray(R"({"versionCode":9007199254740993})") << qint64(9007199254740993LL);
    }
    void codeOf()
    {
        QFETCH(QByteArray, entry);
        QFETCH(qint64, code);
        // fromJsonBytes yields an empty optional on rejected input; every row here is expected to
        // parse.
        const auto info = AppUpdateInfo::fromJsonBytes(entry);
        QVERIFY(info);
        QCOMPARE(UpdateInfoService::codeOf(*info), code);
    }

    void buildOf_data()
    {
        // Rows give the installed version string, the build string, and the code buildOf must
        // return.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<qint64>("code");
        // The build string wins when it is a positive integer; spaces around it are trimmed, so "
        // 12 " gives 12.
        QTest::newRow("build number") << "1.1.0.2"
                                      << " 12 " << qint64(12);
        // A build of 0 is not taken. The four-part version gives 101000002 instead, as with
        // letters in the next row.
        QTest::newRow("zero falls back") << "1.1.0.2"
                                         << "0" << qint64(101000002);
        QTest::newRow("letters fall back") << "1.1.0.2"
                                           << "abc" << qint64(101000002);
        // With no usable build and only three version parts there is nothing to derive, so the
        // result is 0.
        QTest::newRow("three parts give 0") << "1.1.0"
                                            << "" << qint64(0);
    }
    void buildOf()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(qint64, code);
        QCOMPARE(UpdateInfoService::buildOf({version, build}), code);
    }

    // The rows show a release name matching the installed version when it is equal, or a prefix
    // that ends right before a dot.
    void matches_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "1.1.0.2"
                              << "1.1.0.2" << true;
        QTest::newRow("prefix") << "1.1.0.2"
                                << "1.1.0" << true;
        QTest::newRow("short prefix") << "1.1.0.2"
                                      << "1.1" << true;
        // A name longer than the installed version does not match.
        QTest::newRow("longer name") << "1.1.0"
                                     << "1.1.0.2" << false;
        // "1.1" is a text prefix of "1.10", but the next character is "0", not a dot, so it does
        // not match.
        QTest::newRow("no dot") << "1.10"
                                << "1.1" << false;
        // A name that is blank after trimming does not match, even though an empty string is a
        // prefix of anything.
        QTest::newRow("empty name") << "1.1"
                                    << "  " << false;
        // Both sides are trimmed before comparing.
        QTest::newRow("trimmed") << " 1.1.0 "
                                 << " 1.1.0" << true;
    }
    void matches()
    {
        QFETCH(QString, installed);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        AppUpdateInfo info;
        info.versionName = name;
        // Only versionName and the installed version string take part; the build field is left
        // empty.
        QCOMPARE(matchesInstalled(info, {installed, QString()}), matches);
    }

    // Rows drive updateBannerSubtitle with a phase and an optional progress, countdown and
    // message. An invalid QVariant or empty string leaves that field unset.
    void subtitle_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QVariant>("progress");
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const auto none = QVariant();
        // Without progress, the downloading text carries no percentage.
        QTest::newRow("unknown progress")
            << int(DesktopUpdatePhase::Downloading) << none << none << QString() << u"Đang tải bản 1.1.0…"_qs;
        // 0.456 is shown as 46%, so progress is rounded to the nearest whole percent; truncating
        // would give 45%.
        QTest::newRow("progress") << int(DesktopUpdatePhase::Downloading) << QVariant(0.456) << none << QString()
                                  << u"Đang tải bản 1.1.0… 46%"_qs;
        // Ready with secondsLeft set gives the countdown text with that number of seconds.
        QTest::newRow("countdown") << int(DesktopUpdatePhase::Ready) << none << QVariant(9) << QString()
                                   << u"Phiên bản 1.1.0 đã sẵn sàng — tự cài sau 9 giây."_qs;
        // Ready without secondsLeft is the held state: downloaded, and waiting for the call to
        // end.
        QTest::newRow("held") << int(DesktopUpdatePhase::Ready) << none << none << QString()
                              << u"Phiên bản 1.1.0 đã tải xong — sẽ cài sau khi kết thúc cuộc gọi."_qs;
        QTest::newRow("installing") << int(DesktopUpdatePhase::Installing) << none << none << QString()
                                    << u"Đang cài đặt, app sẽ tự mở lại…"_qs;
        // Failed shows the message unchanged; with no message, the fixed failure text of the next
        // row is used.
        QTest::newRow("failed") << int(DesktopUpdatePhase::Failed) << none << none << u"Lỗi X"_qs << u"Lỗi X"_qs;
        QTest::newRow("failed bare") << int(DesktopUpdatePhase::Failed) << none << none << QString()
                                     << u"Cập nhật thất bại."_qs;
    }
    void subtitle()
    {
        QFETCH(int, phase);
        QFETCH(QVariant, progress);
        QFETCH(QVariant, seconds);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // Each row sets only the fields its columns carry. The release always has versionName
        // 1.1.0, which appears in the expected texts.
        DesktopUpdateState s;
        s.phase = DesktopUpdatePhase(phase);
        AppUpdateInfo info;
        info.versionName = QStringLiteral("1.1.0");
        s.release = info;
        if (progress.isValid())
            s.progress = progress.toDouble();
        if (seconds.isValid())
            s.secondsLeft = seconds.toInt();
        if (!message.isEmpty())
            s.message = message;
        QCOMPARE(updateBannerSubtitle(s), text);
    }

    // readableError removes a leading "Exception:" together with the whitespace after it, and
    // leaves other text untouched.
    void readable_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("prefix") << "Exception:   Hỏng"
                                << "Hỏng";
        QTest::newRow("no prefix") << "Hỏng"
                                   << "Hỏng";
        // The marker is removed only at the start; in the middle it stays.
        QTest::newRow("inside") << "A Exception: B"
                                << "A Exception: B";
    }
    void readable()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(readableError(raw), shown);
    }

    // ---- manifest ----

    void manifestFetch()
    {
        // Every fetch below reads this path, and re-registering the route between steps changes
        // what the next fetch sees.
        const QString latestPath = QStringLiteral("/storage/v1/object/public/autoupdate/windows/latest.json");
        const UpdateEnvironment env = environment();
        // An integer code stays an integer; a real one is no release.
        server_.on("GET", latestPath.toUtf8(),
            [](const ScriptedRequest&) { return ScriptedResponse::text(200, R"({"versionCode":15.0})"); });
        QVERIFY(!test::wait(UpdateInfoService::fetchLatest(env.source())));
        // Each fetch carries a non-empty "t" query value.
        QVERIFY(!server_.requests().last().queryValue(QStringLiteral("t")).isEmpty());
        server_.on("GET", latestPath.toUtf8(), [](const ScriptedRequest&) {
            return ScriptedResponse::text(200, R"({"versionCode":15,"versionName":"2.0"})");
        });
        // An integer code with a name parses, and 15 comes back unchanged.
        QCOMPARE(test::wait(UpdateInfoService::fetchLatest(env.source()))->versionCode, 15);
        // A history that fails as a whole falls back to the newest release alone.
        server_.on("GET", "/storage/v1/object/public/autoupdate/windows/history.json", [](const ScriptedRequest&) {
            // A bare array whose first entry has a number as its title: the whole list is
            // rejected, not just that entry.
            return ScriptedResponse::text(200, R"([{"versionCode":3,"title":5},{"versionCode":2}])");
        });
        QList<AppUpdateInfo> history = test::wait(UpdateInfoService::fetchHistory(env.source()));
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].versionCode, 15);
        server_.on("GET", "/storage/v1/object/public/autoupdate/windows/history.json", [](const ScriptedRequest&) {
            // Wrapped in an object under "versions". Here only the entry whose code is the string
            // "7" is dropped, and the other two are kept.
            return ScriptedResponse::text(
                200, R"({"versions":[{"versionCode":2},{"versionCode":"7"},{"versionCode":3}]})");
        });
        history = test::wait(UpdateInfoService::fetchHistory(env.source()));
        // Two entries remain, and code 3 comes before code 2, so the list is ordered newest first.
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].versionCode, 3);
        // Not JSON at all: no release.
        server_.on(
            "GET", latestPath.toUtf8(), [](const ScriptedRequest&) { return ScriptedResponse::text(200, "<html>"); });
        QVERIFY(!test::wait(UpdateInfoService::fetchLatest(env.source())));
    }

    // The last seen build is kept in settings, and a higher build makes the push service open
    // /whats-new once a router is attached.
    void checkAndNotify()
    {
        QTemporaryDir prefsDir;
        // An INI file in a temporary directory, so the stored build never touches real settings.
        QSettings prefs(prefsDir.path() + QStringLiteral("/prefs.ini"), QSettings::IniFormat);
        PushService push(nullptr, {}, {});
        routing::RouterConfig config;
        // Both routes give an empty widget; only the location stack is checked.
        auto page = [](const routing::RouteState&) { return new QWidget; };
        config.routes
            = {routing::route(QStringLiteral("/chat"), page), routing::route(QStringLiteral("/whats-new"), page)};
        config.initialLocation = QStringLiteral("/chat");
        routing::Router router(config);
        const PackageInfo v5 {QStringLiteral("1.0.0"), QStringLiteral("5")};
        // First run only stores.
        UpdateInfoService::checkAndNotify(prefs, v5, push);
        // The stored build is now 5.
        QCOMPARE(prefs.value(QLatin1String(UpdateInfoService::kLastSeenBuildKey)).toLongLong(), 5);
        push.attachRouter(&router);
        // Leaves time for any queued navigation; the stack must still hold /chat alone.
        QTest::qWait(20);
        QCOMPARE(router.stackLocations(), QStringList {QStringLiteral("/chat")});
        // A higher build, before the router is handed over: opened once it is.
        PushService fresh(nullptr, {}, {});
        // Called twice with build 6 before any router exists. The stack below gets /whats-new
        // exactly once, so the second call adds nothing.
        UpdateInfoService::checkAndNotify(prefs, {QStringLiteral("1.0.0"), QStringLiteral("6")}, fresh);
        UpdateInfoService::checkAndNotify(prefs, {QStringLiteral("1.0.0"), QStringLiteral("6")}, fresh);
        // Attaching the router delivers what was queued, and QTRY waits for it to arrive.
        fresh.attachRouter(&router);
        QTRY_COMPARE(router.stackLocations(), (QStringList {QStringLiteral("/chat"), QStringLiteral("/whats-new")}));
        // A downgrade opens nothing and keeps the stored build.
        QVERIFY(!UpdateInfoService::detectJustUpdated(prefs, {QStringLiteral("1.0.0"), QStringLiteral("4")}));
        QCOMPARE(prefs.value(QLatin1String(UpdateInfoService::kLastSeenBuildKey)).toLongLong(), 6);
    }

    // ---- download and verification ----

    void downloadVerifies()
    {
        const QByteArray bytes = payload(300000);
        // Code 2 and name 1.1.0 give the installer name teamlume-1.1.0-2.exe checked below.
        const AppUpdateInfo r = release(releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes));
        serveFile(QStringLiteral("1.1.0"), ScriptedResponse::text(200, bytes));
        // Leftovers of an earlier run: an older installer and a stray ".part".
        QDir().mkpath(folder());
        // Both leftovers are empty files. The download removes them, including a .part with the
        // very name it is about to use.
        for (const char* name : {"/teamlume-1.0.9-1.exe", "/teamlume-1.1.0-2.exe.part"}) {
            QFile f(folder() + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto u = updater();
        QList<std::optional<double>> reports;
        // test::wait runs the coroutine to its end; each progress report is appended in order.
        const QString path = test::wait(u->download(r, [&](std::optional<double> p) { reports << p; }));
        QCOMPARE(path, folder() + QStringLiteral("/teamlume-1.1.0-2.exe"));
        // Only the new installer remains: the older installer and the stray .part are gone.
        QCOMPARE(folderFiles(), QStringList {QStringLiteral("teamlume-1.1.0-2.exe")});
        QVERIFY(!reports.isEmpty());
        // The last report is exactly 1.0 once the file is complete.
        QCOMPARE(reports.last(), std::optional<double>(1.0));
        // Only its owner may enter the folder or read the installer.
        QCOMPARE(int(QFileInfo(folder()).permissions() & 0x77), 0);
        QCOMPARE(int(QFileInfo(path).permissions() & 0x77), 0);
        QCOMPARE(u->readyInstaller(), std::optional<QString>(path));
        // The same release again: the ready installer, no request.
        server_.clearRequests();
        reports.clear();
        QCOMPARE(test::wait(u->download(r, [&](std::optional<double> p) { reports << p; })), path);
        // No request at all: the ready installer for the same release is reused.
        QCOMPARE(server_.requests().size(), 0);
        // The repeat reports 1.0 once and nothing else.
        QCOMPARE(reports, (QList<std::optional<double>> {1.0}));
    }

    void downloadRefused_data()
    {
        // kind picks one fault, applied below to the served answer or to the manifest; message is
        // the single error text expected for it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // 1000 of 2000 bytes arrive, and the size message names both numbers.
        QTest::newRow("short")
            << 0 << u"Bản tải về không đủ dung lượng (1000/2000 byte). Mạng có thể bị ngắt giữa chừng — thử lại."_qs;
        // 3000 bytes, more than declared, get the same size message.
        QTest::newRow("long")
            << 1 << u"Bản tải về không đủ dung lượng (3000/2000 byte). Mạng có thể bị ngắt giữa chừng — thử lại."_qs;
        // Right size with one bit changed: only the digest check can catch it.
        QTest::newRow("altered") << 2 << u"Bản tải về không khớp mã kiểm tra — thử lại."_qs;
        QTest::newRow("error status") << 3 << u"Tải bản cập nhật thất bại (bad response)."_qs;
        // The body is cut short under a declared full length, and the test expects the
        // connection-error text rather than the size message.
        QTest::newRow("broken connection") << 4 << u"Tải bản cập nhật thất bại (connection error)."_qs;
        QTest::newRow("no sha256") << 5 << u"Bản cập nhật chưa có mã kiểm tra — hãy tải thủ công."_qs;
        // An ftp url, even to this machine, and plain http to another host both get the
        // unsafe-link text. Plain http to the test server is downloaded in the other rows.
        QTest::newRow("ftp url") << 6 << u"Link tải bản cập nhật không an toàn — hãy tải thủ công."_qs;
        QTest::newRow("plain http elsewhere") << 7 << u"Link tải bản cập nhật không an toàn — hãy tải thủ công."_qs;
        QTest::newRow("no url") << 8 << u"Bản cập nhật chưa có link tải."_qs;
        // A 302 pointing to another host is expected to fail with the connection-error text.
        QTest::newRow("redirect off the machine") << 9 << u"Tải bản cập nhật thất bại (connection error)."_qs;
    }
    void downloadRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QByteArray bytes = payload(2000);
        QJsonObject json = releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes);
        // The default answer is the full, correct body; each case changes just one thing.
        ScriptedResponse answer = ScriptedResponse::text(200, bytes);
        switch (kind) {
        case 0:
            answer.body = bytes.left(1000);
            break;
        case 1:
            answer.body = bytes + bytes.left(1000);
            break;
        case 2:
            // Flips the lowest bit of byte 10 and keeps the length at 2000.
            answer.body[10] = char(answer.body[10] ^ 1);
            break;
        case 3:
            answer = ScriptedResponse::text(500, "no");
            break;
        case 4:
            // Declares the full 2000 bytes but sends only the first 500.
            answer.declaredLength = bytes.size();
            answer.body = bytes.left(500);
            break;
        case 5:
            json.remove(QStringLiteral("sha256"));
            break;
        case 6:
            json[QStringLiteral("url")] = QStringLiteral("ftp://127.0.0.1/x.exe");
            break;
        case 7:
            json[QStringLiteral("url")] = QStringLiteral("http://example.com/x.exe");
            break;
        case 8:
            json.remove(QStringLiteral("url"));
            break;
        case 9:
            // An empty body with a Location header pointing to another host.
            answer = ScriptedResponse::text(302, {});
            answer.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://example.com/x.exe")));
            break;
        }
        serveFile(QStringLiteral("1.1.0"), answer);
        auto u = updater();
        QStringList errors;
        // downloadDesktopUpdate reports failures through the callback and returns false; the last
        // argument is left default here.
        const bool ok = test::wait(downloadDesktopUpdate(u, release(json), [&](QString m) { errors << m; }, {}));
        QVERIFY(!ok);
        // Exactly one message per failure.
        QCOMPARE(errors, QStringList {message});
        // After any refusal nothing stays in the folder, not even a .part; the file list is
        // printed if the check fails.
        QVERIFY2(folderFiles().isEmpty(), qPrintable(folderFiles().join(u',')));
        // A refused download never becomes the ready installer.
        QVERIFY(!u->readyInstaller());
    }

    void downloadUnknownTotal()
    {
        // 4 << 20 is 4 MiB, which is eight of the 512 KiB pieces set below.
        const QByteArray bytes = payload(4 << 20);
        const AppUpdateInfo r = release(releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes));
        ScriptedResponse answer = ScriptedResponse::text(200, bytes);
        // No length is declared, so the total stays unknown until the body ends.
        answer.noLength = true;
        // Over about 400 ms: Qt reports download progress at most every 100 ms, so the reports
        // come while the length is still unknown.
        answer.pieceBytes = 512 << 10;
        answer.pieceGapMs = 50;
        serveFile(QStringLiteral("1.1.0"), answer);
        QList<std::optional<double>> reports;
        auto u = updater();
        test::wait(u->download(r, [&](std::optional<double> p) { reports << p; }));
        QVERIFY(!reports.isEmpty());
        // At least one report is empty, meaning the fraction is unknown rather than guessed.
        QVERIFY(reports.contains(std::nullopt));
    }

    void downloadCancelled()
    {
        const QByteArray bytes = payload(2000);
        const AppUpdateInfo r = release(releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes));
        ScriptedResponse answer = ScriptedResponse::text(200, bytes);
        // hang keeps the request open without finishing, so the download is still running when it
        // is cancelled.
        answer.hang = true;
        serveFile(QStringLiteral("1.1.0"), answer);
        QDir().mkpath(folder());
        // An older installer exists before the download, and cancelling must leave it in place.
        QFile old(folder() + QStringLiteral("/teamlume-1.0.9-1.exe"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        auto u = updater();
        QStringList errors;
        bool done = false;
        bool result = true;
        // The coroutine is started and not awaited, so the test can act while the download is in
        // flight; done and result show when it ends.
        auto run = [&]() -> QCoro::Task<> {
            const auto onError = [&](QString m) { errors << m; };
            result = co_await downloadDesktopUpdate(u, r, onError, {});
            done = true;
        };
        run();
        // Waits until the request has reached the server.
        QTRY_COMPARE(server_.requestsTo("/files/").size(), 1);
        // While the body is pending, the partial file exists under the .part suffix.
        QVERIFY(QFile::exists(folder() + QStringLiteral("/teamlume-1.1.0-2.exe.part")));
        u->cancelDownload();
        QTRY_VERIFY(done);
        // A cancel ends with false but reports no error message.
        QVERIFY(!result);
        QVERIFY(errors.isEmpty());
        // No ".part" left, and no cleaning of the folder.
        QCOMPARE(folderFiles(), QStringList {QStringLiteral("teamlume-1.0.9-1.exe")});
    }

    // A server that takes the connection and never answers: the download fails with the
    // connection time-out's message once the limit passes (20 s in the program, shortened here),
    // and leaves no file.
    void downloadConnectionTimeout()
    {
        // The limit lives in both environment types, and both defaults are pinned at 20000 ms.
        QCOMPARE(UpdateEnvironment {}.connectTimeoutMs, 20000);
        QCOMPARE(WindowsUpdater::Environment {}.connectTimeoutMs, 20000);
        const QByteArray bytes = payload(2000);
        const AppUpdateInfo r = release(releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes));
        ScriptedResponse answer = ScriptedResponse::text(200, bytes);
        answer.hang = true;
        serveFile(QStringLiteral("1.1.0"), answer);
        UpdateEnvironment env = environment();
        env.connectTimeoutMs = 300;
        auto u = std::make_shared<WindowsUpdater>(WindowsUpdater::Environment {
            env.source(), env.packageInfo, env.updateFolder, env.launcher, env.connectTimeoutMs});
        QStringList errors;
        // Waits up to 10 s, far above the 300 ms limit.
        const bool ok = test::wait(downloadDesktopUpdate(u, r, [&](QString m) { errors << m; }, {}), 10000);
        QVERIFY(!ok);
        // One request was made, so the failure came from the time-out after connecting.
        QCOMPARE(server_.requestsTo("/files/").size(), 1);
        QCOMPARE(errors, QStringList {u"Tải bản cập nhật thất bại (connection timeout)."_qs});
        QVERIFY2(folderFiles().isEmpty(), qPrintable(folderFiles().join(u',')));
        QVERIFY(!u->readyInstaller());
    }

    void nameNeverLeavesFolder()
    {
        const QByteArray bytes = payload(100);
        // The url uses name x; versionName is then replaced with a path that climbs out of the
        // folder.
        QJsonObject json = releaseJson(server_.url(), 2, QStringLiteral("x"), bytes);
        json[QStringLiteral("versionName")] = QStringLiteral("../../evil");
        const AppUpdateInfo r = release(json);
        server_.on(
            "GET", "/files/x.exe", [bytes](const ScriptedRequest&) { return ScriptedResponse::text(200, bytes); });
        auto u = updater();
        const QString path = test::wait(u->download(r, {}));
        // Whatever the name, the installer lands directly in the update folder.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
        // The file name keeps the teamlume- prefix.
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("teamlume-")));
    }

    void installNeedsReadyInstaller()
    {
        auto u = updater();
        QStringList errors;
        // No download has run, so no installer is ready.
        test::wait(installDownloadedDesktopUpdate(u, [&](QString m) { errors << m; }));
        QCOMPARE(errors, QStringList {u"Chưa tải xong bản cập nhật."_qs});
        // The launcher is never asked to start anything.
        QVERIFY(launcher_->started.isEmpty());
    }

    void linuxLauncherNamesFile()
    {
        // The launcher create() returns on this platform refuses to start an installer. Its error
        // names the file and mentions Windows.
        const auto launcher = os::InstallerLauncher::create();
        const QString path = dir_->path() + QStringLiteral("/teamlume-1.1.0-2.exe");
        try {
            launcher->start(path);
            QFAIL("the launcher started an installer");
        } catch (const os::InstallerStartError& error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY(text.contains(path));
            QVERIFY(text.contains(u"Windows"_qs));
        }
        // The arguments given to the installer, checked exactly and in order.
        QCOMPARE(os::InstallerLauncher::installerArguments(),
            (QStringList {u"/VERYSILENT"_qs, u"/NORESTART"_qs, u"/SUPPRESSMSGBOXES"_qs}));
    }

    // ---- the quit path, in a child process ----

    void quitPath_data()
    {
        // symbol is the name the child's quit hands to forceQuitProcess; marked says whether
        // ForceQuitNow's line should appear.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("marked");
        QTest::newRow("export") << "ForceQuitNow" << true;
        // A name with no such export: the child must still end normally with code 0, just without
        // the mark.
        QTest::newRow("no export") << "ForceQuitNowMissing" << false;
    }
    void quitPath()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, marked);
        QProcess child;
        // Starts this same binary in child mode; main sends it to quitChild before any
        // QApplication exists.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-child"), symbol});
        // Gives the child up to 20 s to end by itself.
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Exit code 0 is expected in both rows, so quitChild's own return value of 3 would fail
        // here.
        QCOMPARE(child.exitCode(), 0);
        const QByteArray out = child.readAllStandardOutput();
        QCOMPARE(out.contains("ForceQuitNow\n"), marked);
        // The installer start printed its line before the quit.
        QVERIFY(out.contains("started"));
        // The aboutToQuit hook must not print, in either row.
        QVERIFY(!out.contains("hook ran"));
    }

    // ---- the banner ----

    void bannerPhases()
    {
        const QByteArray bytes = payload(4000);
        const QJsonObject latest = releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes);
        // The latest manifest offers code 2, name 1.1.0, above the installed build 1.
        serveLatest(latest);
        serveFile(QStringLiteral("1.1.0"), ScriptedResponse::text(200, bytes));
        // The banner's timers fire only when the test calls fire, so checks and the countdown
        // advance step by step.
        ManualTimers timers;
        // Starts in a call; the environment reads this bool at every check.
        bool inCall = true;
        state::ProviderContainer container;
        // Every read of the environment provider gets one wired to these timers and this call
        // flag.
        container.overrideWith(updateEnvironmentProvider, [&](state::Ref&) { return environment(&timers, &inCall); });
        QWidget window;
        window.resize(900, 600);
        // The layer starts hidden, and reaching Ready below must show it.
        auto* layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        layer->hide();
        auto* banner = new DesktopUpdateBanner(container, layer);
        // Reads the provider's current state each time instead of keeping a copy.
        auto phase = [&] { return container.read(desktopUpdateProvider).phase; };
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);

        // In a call at 30 s: no check at all.
        QCOMPARE(timers.fire(30s), 1);
        QTest::qWait(50);
        QCOMPARE(server_.requests().size(), 0);
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);

        // The half-hourly check outside a call downloads and counts down.
        inCall = false;
        QCOMPARE(timers.fire(1800s), 1);
        QTRY_COMPARE(phase(), DesktopUpdatePhase::Ready);
        QVERIFY(!layer->isHidden());
        QCOMPARE(banner->titleText(), u"Đã có phiên bản cập nhật mới"_qs);
        // The countdown starts at 10 seconds.
        QCOMPARE(container.read(desktopUpdateProvider).secondsLeft, std::optional<int>(10));
        timers.fire(1s);
        QCOMPARE(container.read(desktopUpdateProvider).secondsLeft, std::optional<int>(9));
        // A call holds the countdown; after it, it starts again at 10.
        inCall = true;
        timers.fire(1s);
        // Held means secondsLeft is empty, and the subtitle switches to the held text.
        QCOMPARE(container.read(desktopUpdateProvider).secondsLeft, std::nullopt);
        QCOMPARE(banner->subtitleText(), u"Phiên bản 1.1.0 đã tải xong — sẽ cài sau khi kết thúc cuộc gọi."_qs);
        // Another tick during the call keeps Ready and installs nothing.
        timers.fire(1s);
        QCOMPARE(phase(), DesktopUpdatePhase::Ready);
        inCall = false;
        // Nine ticks give 9 down to 1; the tenth tick below reaches zero.
        for (int left = 9; left >= 1; --left) {
            timers.fire(1s);
            QCOMPARE(container.read(desktopUpdateProvider).secondsLeft, std::optional<int>(left));
        }
        // Nothing is started before zero.
        QVERIFY(launcher_->started.isEmpty());
        // At zero: installation; this launcher returns, so the card fails with the message.
        timers.fire(1s);
        QTRY_COMPARE(phase(), DesktopUpdatePhase::Failed);
        // The file started is the verified teamlume-1.1.0-2.exe in the update folder.
        QCOMPARE(launcher_->started, QStringList {folder() + QStringLiteral("/teamlume-1.1.0-2.exe")});
        // quit was called exactly once.
        QCOMPARE(launcher_->quits, 1);
        QCOMPARE(banner->subtitleText(), u"Không thoát được app sau khi chạy bộ cài."_qs);
        // The failed card offers at least one button.
        QVERIFY(banner->findChild<QPushButton*>() != nullptr);

        // "Để sau" hides the card and skips that release from then on.
        container.notifier(desktopUpdateProvider)->dismiss();
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);
        // Hiding the card hides the layer too.
        QVERIFY(layer->isHidden());
        server_.clearRequests();
        // The next half-hour check sees the dismissed code 2 again and starts no download.
        timers.fire(1800s);
        QTest::qWait(100);
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);
        QCOMPARE(server_.requestsTo("/files/").size(), 0);
        // A newer release is offered again.
        serveLatest(releaseJson(server_.url(), 3, QStringLiteral("1.2.0"), bytes));
        serveFile(QStringLiteral("1.2.0"), ScriptedResponse::text(200, bytes));
        timers.fire(1800s);
        QTRY_COMPARE(phase(), DesktopUpdatePhase::Ready);
        // The offered release is the new 1.2.0.
        QCOMPARE(container.read(desktopUpdateProvider).release->versionName, u"1.2.0"_qs);
    }

    void bannerDismissDuringDownload()
    {
        const QByteArray bytes = payload(4000);
        // The latest manifest offers code 2, and its download never finishes, so the dismiss lands
        // mid-download.
        serveLatest(releaseJson(server_.url(), 2, QStringLiteral("1.1.0"), bytes));
        ScriptedResponse hang = ScriptedResponse::text(200, bytes);
        hang.hang = true;
        serveFile(QStringLiteral("1.1.0"), hang);
        ManualTimers timers;
        state::ProviderContainer container;
        // No call flag is passed, so the check at 30 s goes ahead.
        container.overrideWith(updateEnvironmentProvider, [&](state::Ref&) { return environment(&timers); });
        auto phase = [&] { return container.read(desktopUpdateProvider).phase; };
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);
        timers.fire(30s);
        // The 30 s tick runs the check, which reaches Downloading.
        QTRY_COMPARE(phase(), DesktopUpdatePhase::Downloading);
        QTRY_COMPARE(server_.requestsTo("/files/").size(), 1);
        auto* notifier = container.notifier(desktopUpdateProvider);
        notifier->dismiss();
        // dismiss hides the card at once, before the download has stopped.
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);
        // The download then ends in the background, and the phase stays Hidden rather than turning
        // Failed.
        QTRY_VERIFY(!notifier->isDownloading());
        QCOMPARE(phase(), DesktopUpdatePhase::Hidden);
        // The dismissed release's code, 2, is remembered.
        QCOMPARE(notifier->dismissedCode(), std::optional<qint64>(2));
        // The partial file is removed as well.
        QVERIFY(folderFiles().isEmpty());
    }

    // ---- end to end against the local backend (CTest entry test_updates_e2e) ----

    void backendEndToEnd()
    {
        if (qEnvironmentVariableIsEmpty("TEAMLUME_BACKEND_ENV"))
            QSKIP("needs the local backend (test_updates_e2e)");
        const backend::test::Env env = backend::test::Env::load();
        QVERIFY(env.ok);
        // The backend keeps the manifests as files under its data directory; they are read here
        // and written back at the end.
        const QString manifests = env.dataDir + QStringLiteral("/storage/autoupdate/windows");
        QByteArray latestBefore, historyBefore;
        {
            QFile latest(manifests + QStringLiteral("/latest.json")),
                history(manifests + QStringLiteral("/history.json"));
            // Both files must exist before anything is changed.
            QVERIFY(latest.open(QIODevice::ReadOnly) && history.open(QIODevice::ReadOnly));
            latestBefore = latest.readAll();
            historyBefore = history.readAll();
        }
        // The demo manifests leave the running build alone: no update offered.
        UpdateEnvironment plain = environment();
        plain.endpoint = QUrl(env.url);
        // This platform's real launcher, not FakeLauncher, so installing later takes its real
        // error path.
        plain.launcher = std::shared_ptr<os::InstallerLauncher>(os::InstallerLauncher::create());
        {
            // Scoped to this block, with the full 20000 ms limit.
            WindowsUpdater u({plain.source(), plain.packageInfo, plain.updateFolder, plain.launcher, 20000});
            QVERIFY(!test::wait(u.checkForUpdate()));
        }
        const QList<AppUpdateInfo> demo = test::wait(UpdateInfoService::fetchHistory(plain.source()));
        QVERIFY(demo.size() >= 2);
        // The newest demo release matches the installed version 1.0.0.
        QVERIFY(matchesInstalled(demo[0], plain.packageInfo()));

        // Writes the bytes to setup.bin and runs the backend's publish-update script with code,
        // name and one item. It returns true only when the file was fully written and the script
        // exited 0 within 20 s.
        auto publish = [&](const QByteArray& bytes, const QString& name, int code) {
            const QString file = dir_->path() + QStringLiteral("/setup.bin");
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return false;
            out.close();
            QProcess p;
            p.start(qEnvironmentVariable("TEAMLUME_SOURCE_DIR") + QStringLiteral("/backend/publish-update"),
                {QStringLiteral("--data"), env.dataDir, file, QStringLiteral("--code"), QString::number(code),
                    QStringLiteral("--name"), name, QStringLiteral("--item"), QStringLiteral("Thử nghiệm")});
            return p.waitForFinished(20000) && p.exitCode() == 0;
        };
        // Writes the saved manifests back however the test leaves, so the releases published below
        // do not outlive it.
        auto restore = qScopeGuard([&] {
            QFile latest(manifests + QStringLiteral("/latest.json")),
                history(manifests + QStringLiteral("/history.json"));
            if (latest.open(QIODevice::WriteOnly | QIODevice::Truncate))
                latest.write(latestBefore);
            if (history.open(QIODevice::WriteOnly | QIODevice::Truncate))
                history.write(historyBefore);
        });
        // 3 MiB, checked below against the downloaded file's size.
        const QByteArray bytes = payload(3 << 20);
        QVERIFY(publish(bytes, QStringLiteral("1.1.0"), 2));

        ManualTimers timers;
        state::ProviderContainer container;
        container.overrideWith(updateEnvironmentProvider, [&](state::Ref&) {
            UpdateEnvironment e = environment(&timers);
            e.endpoint = QUrl(env.url);
            e.launcher = plain.launcher;
            e.connectTimeoutMs = 20000;
            return e;
        });
        QWidget window;
        window.resize(900, 600);
        auto* layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        auto* banner = new DesktopUpdateBanner(container, layer);
        auto phase = [&] { return container.read(desktopUpdateProvider).phase; };
        timers.fire(30s);
        // Up to 20 s for the real check and download to reach Ready.
        QTRY_COMPARE_WITH_TIMEOUT(phase(), DesktopUpdatePhase::Ready, 20000);
        const QString installer = folder() + QStringLiteral("/teamlume-1.1.0-2.exe");
        QCOMPARE(folderFiles(), QStringList {QStringLiteral("teamlume-1.1.0-2.exe")});
        // The whole payload arrived: the byte counts are equal.
        QCOMPARE(QFileInfo(installer).size(), qint64(bytes.size()));
        // "Cài ngay" here: the Linux launcher names the verified file, which stays.
        container.notifier(desktopUpdateProvider)->installNow();
        QTRY_COMPARE(phase(), DesktopUpdatePhase::Failed);
        QVERIFY(banner->subtitleText().contains(installer));
        QVERIFY(QFile::exists(installer));
        bool manual = false;
        // One of the failed card's buttons offers a manual download.
        for (QPushButton* b : banner->findChildren<QPushButton*>())
            manual = manual || b->text() == u"Tải thủ công"_qs;
        QVERIFY(manual);

        // A tampered file is refused with the digest message and leaves nothing behind.
        QVERIFY(publish(bytes, QStringLiteral("1.2.0"), 3));
        // The stored installer for 1.2.0, under the name this path uses.
        QFile stored(manifests + QStringLiteral("/teamlume-setup-1.2.0-3.exe"));
        QVERIFY(stored.open(QIODevice::ReadWrite));
        // Overwrites byte 100 after publishing, so the manifest's sha256 no longer matches the
        // served file.
        stored.seek(100);
        stored.write("X");
        stored.close();
        timers.fire(1800s);
        // The check first picks up the new release; the download then fails.
        QTRY_COMPARE_WITH_TIMEOUT(container.read(desktopUpdateProvider).release->versionName, u"1.2.0"_qs, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(phase(), DesktopUpdatePhase::Failed, 20000);
        QCOMPARE(banner->subtitleText(), u"Bản tải về không khớp mã kiểm tra — thử lại."_qs);
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/teamlume-1.2.0-3.exe")));
        QVERIFY(!QFile::exists(folder() + QStringLiteral("/teamlume-1.2.0-3.exe.part")));
        // Removes both installers published here; the guard restores the manifests.
        QFile::remove(stored.fileName());
        QFile::remove(manifests + QStringLiteral("/teamlume-setup-1.1.0-2.exe"));
    }

    // ---- screenshots under build/screenshots (looked at by hand) ----

    void screenshots_data()
    {
        // One row per width and theme: 1200 and 560, each light and dark, tagged wide or narrow by
        // whether the width exceeds 900.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("mode");
        for (const int w : {1200, 560})
            for (const int m : {int(ThemeMode::Light), int(ThemeMode::Dark)})
                QTest::addRow("%s_%s", w > 900 ? "wide" : "narrow", m == int(ThemeMode::Light) ? "light" : "dark")
                    << w << m;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(int, mode);
        // Written under TEAMLUME_BUILD_DIR when it is set, otherwise under the system temp
        // directory.
        const QString dir
            = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath())).filePath(u"screenshots"_qs);
        QDir().mkpath(dir);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Makes setState callable from the test, so each banner phase can be set directly without
        // a download.
        struct Shown : DesktopUpdateNotifier {
            using DesktopUpdateNotifier::setState;
        };
        state::ProviderContainer container;
        container.overrideWith(updateEnvironmentProvider, [&](state::Ref&) { return environment(); });
        // The banner's provider becomes a Shown, which the loop below drives.
        container.overrideWith(desktopUpdateProvider, [] { return std::make_unique<Shown>(); });
        // A fixed history of three releases: one with items, one with notes, one bare.
        container.overrideWith(updateHistoryProvider, [](state::Ref&) -> QCoro::Task<QList<AppUpdateInfo>> {
            co_return AppUpdateInfo::listFromJsonBytes(R"([
                {"versionCode":3,"versionName":"1.2.0","date":"10/12/2026","title":"Lịch trực và nghỉ phép","items":["Lịch trực theo tuần","Đơn xin nghỉ phép có duyệt"]},
                {"versionCode":2,"versionName":"1.1.0","date":"01/12/2026","title":"Phiên bản đầu tiên","notes":"- Trò chuyện nhóm\n- Công việc và lịch"},
                {"versionCode":1,"versionName":"1.0.0"}])");
        });
        container.overrideWith(packageInfoProvider, [](state::Ref&) -> QCoro::Task<PackageInfo> {
            co_return PackageInfo {u"1.1.0.4"_qs, u"4"_qs};
        });
        QWidget window;
        ThemeHost::install(&window, ThemeMode(mode));
        window.resize(width, 720);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new WhatsNewPage(container, &window));
        auto* layer = new QWidget(&window);
        layer->setGeometry(window.rect());
        // The banner sits on a layer covering the window, above the page.
        new DesktopUpdateBanner(container, layer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A short wait for layout and painting before the first grab.
        QTest::qWait(50);
        QVERIFY(window.grab().save(QDir(dir).filePath(u"whats_new_"_qs + tag + u".png"_qs)));
        AppUpdateInfo r;
        r.versionName = u"1.2.0"_qs;
        r.url = u"https://example.com/x.exe"_qs;
        // In each entry, the state's fields go in the order phase, release, progress, message,
        // secondsLeft; only those each phase needs are set.
        const QList<QPair<QString, DesktopUpdateState>> phases {
            {u"downloading"_qs, {DesktopUpdatePhase::Downloading, r, 0.456, {}, {}}},
            {u"ready"_qs, {DesktopUpdatePhase::Ready, r, {}, {}, 9}},
            {u"held"_qs, {DesktopUpdatePhase::Ready, r, {}, {}, {}}},
            {u"installing"_qs, {DesktopUpdatePhase::Installing, r, {}, {}, {}}},
            {u"failed"_qs,
                {DesktopUpdatePhase::Failed, r, {}, u"Bản tải về không khớp mã kiểm tra — thử lại."_qs, {}}}};
        // The container built a Shown above, so the cast matches the real type.
        auto* shown = static_cast<Shown*>(container.notifier(desktopUpdateProvider));
        for (const auto& [name, phase] : phases) {
            shown->setState(phase);
            // 300 ms per phase lets the banner finish redrawing before the grab.
            QTest::qWait(300);
            QVERIFY(window.grab().save(QDir(dir).filePath(u"update_banner_"_qs + name + u"_"_qs + tag + u".png"_qs)));
        }
    }

    // ---- the history page ----

    void whatsNewViews_data()
    {
        QTest::addColumn<int>("content"); // 0 history, 1 empty, 2 package fails
        QTest::addColumn<int>("width");
        // The WhatsNewPage::View expected, stored as an int.
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("appBar");
        QTest::newRow("history wide") << 0 << 1200 << int(WhatsNewPage::View::History) << false;
        // At width 500 the page shows its app bar; at 1200 it does not.
        QTest::newRow("history narrow") << 0 << 500 << int(WhatsNewPage::View::History) << true;
        QTest::newRow("empty") << 1 << 1200 << int(WhatsNewPage::View::Empty) << false;
        QTest::newRow("error") << 2 << 1200 << int(WhatsNewPage::View::Error) << false;
    }
    void whatsNewViews()
    {
        QFETCH(int, content);
        QFETCH(int, width);
        QFETCH(int, view);
        QFETCH(bool, appBar);
        state::ProviderContainer container;
        QList<AppUpdateInfo> releases;
        // Content 1 leaves the history empty; 0 and 2 serve three releases.
        if (content != 1) {
            releases = AppUpdateInfo::listFromJsonBytes(R"([
                {"versionCode":3,"versionName":"1.2.0","date":"2026-12-10","title":"Mới","items":["A","B"]},
                {"versionCode":2,"versionName":"1.1.0.2","notes":"- X\n• Y"},
                {"versionCode":1,"versionName":"1.1.0"}])");
        }
        container.overrideWith(updateHistoryProvider,
            [releases](state::Ref&) -> QCoro::Task<QList<AppUpdateInfo>> { co_return releases; });
        // Content 2 makes the installed-package lookup throw, and the page must show its Error
        // view.
        container.overrideWith(packageInfoProvider, [content](state::Ref&) -> QCoro::Task<PackageInfo> {
            if (content == 2)
                throw std::runtime_error("no package");
            co_return PackageInfo {QStringLiteral("1.1.0.2"), QStringLiteral("2")};
        });
        QWidget window;
        window.resize(width, 800);
        auto* page = new WhatsNewPage(container, &window);
        page->resize(window.size());
        window.show();
        // Waits for the page to settle into the expected view after its asynchronous loads.
        QTRY_COMPARE(int(page->view()), view);
        QCOMPARE(page->hasAppBar(), appBar);
        const auto cards = page->findChildren<QWidget*>(QStringLiteral("versionCard"));
        // Empty and error views show no version cards.
        if (content != 0) {
            QVERIFY(cards.isEmpty());
            return;
        }
        QCOMPARE(cards.size(), 3);
        // Newest first with "Mới nhất"; only the first matching release is the installed one.
        QCOMPARE(cards[0]->property("newest").toBool(), true);
        QCOMPARE(cards[1]->property("installed").toBool(), true);
        QCOMPARE(cards[2]->property("installed").toBool(), false);
        // The installed card carries the filled badge.
        QVERIFY(cards[1]->findChild<QWidget*>(QStringLiteral("badgeFilled")));
        // The notes "- X" and "• Y" become two bullet labels.
        QCOMPARE(cards[1]->findChildren<QLabel*>(QStringLiteral("bullet")).size(), 2);
        // The leading marker and space are stripped, leaving just "Y".
        QCOMPARE(cards[1]->findChildren<QLabel*>(QStringLiteral("bullet"))[1]->text(), u"Y"_qs);
        // The header shows the full installed version string.
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("installedVersion"))->text(),
            u"Bạn đang dùng phiên bản 1.1.0.2"_qs);
    }
};

} // namespace tl

namespace {

// The child of the quit-path test: starts an "installer" and ends through `symbol`.
int quitChild(int argc, char** argv)
{
    // Gives the child an application object, so aboutToQuit exists to connect to.
    QCoreApplication app(argc, argv);
    // Prints a line when asked to start, and quits through forceQuitProcess with the symbol named
    // on the command line.
    class Launcher : public tl::os::InstallerLauncher {
    public:
        QByteArray symbol;
        void start(const QString&) override
        {
            std::fputs("started\n", stdout);
            std::fflush(stdout);
        }
        void quit() override { tl::os::forceQuitProcess(symbol.constData()); }
    };
    auto launcher = std::make_shared<Launcher>();
    // main enters child mode only with at least three arguments, so argv[2] exists.
    launcher->symbol = QByteArray(argv[2]);
    // No endpoint or package info, with a 1000 ms limit: the child only runs the installer step,
    // never a check or a download.
    tl::WindowsUpdater updater({{}, {}, QDir::tempPath(), launcher, 1000});
    // Only an ordinary exit would run this; neither path may.
    std::atexit([] {});
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        std::fputs("hook ran\n", stdout);
        std::fflush(stdout);
    });
    // The coroutine is started and not awaited. quitPath expects the process to end inside it,
    // through one of the two quit paths.
    auto run = [&]() -> QCoro::Task<> { co_await updater.runInstallerAndQuit(QStringLiteral("/nowhere/setup.exe")); };
    run();
    return 3; // not reached
}

} // namespace

// Child mode is chosen before QApplication is built, so the child only ever has a
// QCoreApplication.
int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--quit-child") == 0)
        return quitChild(argc, argv);
    QApplication app(argc, argv);
    tl::TestUpdates test;
    // A normal run executes every test slot of TestUpdates.
    return QTest::qExec(&test, argc, argv);
}

#include "test_updates.moc"
