// The video poster cache against videos made here with ffmpeg and served by the scripted
// server: the frame at 0.5 s, the 480 px shrink, shared loads, two slots in order, the failed
// set after a time-out or an undecodable video, the bounded memory cache, http(s) only.
#include "src/core/services/video_poster_service.h"

#include "support/coro_wait.h"
#include "support/scripted_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <map>
#include <vector>

using namespace tl;
using namespace std::chrono_literals;

namespace {

// Returns a null image when the bytes are not a JPEG, and its size then compares as invalid.
QImage decode(const QByteArray& jpeg)
{
    QImage image;
    image.loadFromData(jpeg, "JPEG");
    return image;
}

// A solid green PNG of the given size, as input for shrink.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// Runs every task to its end and gives their results in order.
QCoro::Task<std::vector<std::optional<QByteArray>>> all(std::vector<QCoro::Task<std::optional<QByteArray>>> tasks)
{
    std::vector<std::optional<QByteArray>> results;
    // Awaiting in order does not run the captures one after another: get was already called for
    // every task before they reach here.
    for (auto& task : tasks)
        results.push_back(co_await std::move(task));
    co_return results;
}

// Runs the event loop for ms milliseconds so queued work such as starting captures can happen.
void spin(int ms = 50)
{
    QTest::qWait(ms);
}

} // namespace

class TestVideoPosterService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // videos_ holds the generated videos for the whole run.
        QVERIFY(videos_.isValid());
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed to make the test videos (scripts/setup installs it)");
        // Red until 0.4 s, blue after: a poster from the start position is blue.
        makeVideo(ffmpeg, QStringLiteral("wide.mp4"), 1920, 1080);
        makeVideo(ffmpeg, QStringLiteral("small.mp4"), 320, 240);
        // The server listens on its own address, which videoUrl reads.
        QVERIFY(server_.listen());
        for (const char* name : {"wide.mp4", "small.mp4"}) {
            QFile file(videos_.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray body = file.readAll();
            // Serves each generated video's bytes at /v/ followed by its name.
            server_.on("GET", QByteArray("/v/") + name, [body](const test::ScriptedRequest&) {
                test::ScriptedResponse response;
                response.headers = {{"Content-Type", "video/mp4"}};
                response.body = body;
                return response;
            });
        }
        server_.on("GET", "/v/garbage.mp4", [](const test::ScriptedRequest&) {
            test::ScriptedResponse response;
            response.headers = {{"Content-Type", "video/mp4"}};
            // 64 KiB of one repeated byte, served as video/mp4 but not decodable.
            response.body = QByteArray(64 * 1024, '\x5a');
            return response;
        });
        server_.on("GET", "/v/hang.mp4", [](const test::ScriptedRequest&) {
            test::ScriptedResponse response;
            // Answers 404 only after 3000 ms, past the 1500 ms captureLimit that
            // failuresGoToFailedSet sets.
            response.status = 404;
            response.delayMs = 3000; // long after the limit; the stuck player ends then
            return response;
        });
    }

    // The player capture: the frame at the start position, at most 480 px wide, kept on disk.
    void capturesFrameAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Width 1920 shrinks to 480 with the same aspect: 1080 × 480 / 1920 = 270.
        QTest::newRow("1920 px shrinks to 480") << "wide.mp4" << QSize(480, 270);
        QTest::newRow("320 px keeps its size") << "small.mp4" << QSize(320, 240);
    }
    void capturesFrameAtStart()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QTemporaryDir cache;
        VideoPosterService service({.cacheDir = cache.path()});
        const QString url = videoUrl(name);
        // Thirty seconds allowed, since this capture downloads and decodes a real video.
        const auto poster = test::wait(service.get(url), 30000);
        QVERIFY2(poster.has_value(), "no poster");
        const QImage image = decode(*poster);
        QCOMPARE(image.size(), size);
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        // A blue centre with little red shows the frame came from after the 0.4 s red segment.
        QVERIFY2(centre.blue() > 200 && centre.red() < 60, qPrintable(centre.name()));
        // The poster is also held in memory, and peek returns it without capturing.
        QCOMPARE(service.peek(url), poster);
        QFile file(service.cacheFile(url));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The cache file holds the same bytes that get returned.
        QCOMPARE(file.readAll(), *poster);
        // A new run of the program finds it on disk without opening the video.
        server_.clearRequests();
        VideoPosterService again({.cacheDir = cache.path()});
        QCOMPARE(test::wait(again.get(url)), poster);
        // The second service answers from the cache file without any request to the server.
        QVERIFY(server_.requests().isEmpty());
    }

    // A video that never answers, or bytes that are no video, give none and are not tried again.
    void failuresGoToFailedSet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("time-out") << "hang.mp4";
        QTest::newRow("undecodable") << "garbage.mp4";
    }
    void failuresGoToFailedSet()
    {
        QFETCH(QString, name);
        QTemporaryDir cache;
        // A 1500 ms capture limit, so the hang video counts as timed out long before its 3000 ms
        // answer.
        VideoPosterService service({.cacheDir = cache.path(), .captureLimit = 1500ms});
        const QString url = videoUrl(name);
        // Exactly one capture error is expected, from the first get only.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^VideoPosterService: chụp lỗi ")));
        QCOMPARE(test::wait(service.get(url), 30000), std::nullopt);
        QVERIFY(service.hasFailed(url));
        // No capture is left counted as running after the failure.
        QCOMPARE(service.runningCaptures(), 0);
        server_.clearRequests();
        // The second get must finish within 100 ms, answered from the failed set.
        QCOMPARE(test::wait(service.get(url), 100), std::nullopt);
        spin(200);
        // After a further 200 ms there is still no request, so the video is not fetched again in
        // the background.
        QVERIFY(server_.requests().isEmpty());
        // A failed capture leaves no cache file.
        QVERIFY(!QFile::exists(service.cacheFile(url)));
        // A player given up while stuck opening the address ends once the server answers.
        QTRY_COMPARE_WITH_TIMEOUT(VideoPosterService::playersAlive(), 0, 10000);
    }

    void shrink_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // invalid: none
        // A width above 480 is scaled to 480 keeping the aspect; a width of 480 or less is kept as
        // is.
        QTest::newRow("wide") << png(1920, 1080) << QSize(480, 270);
        QTest::newRow("narrow") << png(320, 200) << QSize(320, 200);
        QTest::newRow("exactly 480") << png(480, 100) << QSize(480, 100);
        // Only the width is bounded: 1000 × 3000 becomes 480 × 1440, taller than it is wide.
        QTest::newRow("tall and wide") << png(1000, 3000) << QSize(480, 1440);
        // Bytes that do not decode as an image, including none at all or a cut-off PNG, give no
        // poster.
        QTest::newRow("garbage") << QByteArray("not an image at all") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QTest::newRow("truncated png") << png(64, 64).left(40) << QSize();
    }
    void shrink()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const auto poster = VideoPosterService::shrink(bytes);
        QCOMPARE(poster.has_value(), size.isValid());
        if (poster)
            QCOMPARE(decode(*poster).size(), size);
    }

    void tenCallersShareOneCapture()
    {
        QTemporaryDir cache;
        int captures = 0;
        VideoPosterService service(
            {.cacheDir = cache.path(), .capture = [&captures](QString) -> QCoro::Task<std::optional<QByteArray>> {
                 ++captures;
                 co_await QCoro::sleepFor(100ms);
                 co_return QByteArray("poster");
             }});
        std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back(service.get(QStringLiteral("https://cdn.example/a.mp4")));
        const auto results = test::wait(all(std::move(tasks)));
        // One capture for all ten callers, and every caller gets its bytes.
        QCOMPARE(captures, 1);
        for (const auto& result : results)
            QCOMPARE(result, std::optional<QByteArray>("poster"));
    }

    // Five videos at once: two captures run, three wait and start in the order they asked.
    void twoSlotsServedInOrder()
    {
        QTemporaryDir cache;
        QStringList started;
        std::map<QString, std::shared_ptr<QPromise<void>>> gates;
        VideoPosterService service(
            {.cacheDir = cache.path(), .capture = [&](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                 // Each capture records the last path segment and then waits on its own promise,
                 // so the test decides when it ends.
                 started << url.section(u'/', -1);
                 auto gate = std::make_shared<QPromise<void>>();
                 // The promise is started before its future is awaited, so finish later completes
                 // a running future.
                 gate->start();
                 gates[url.section(u'/', -1)] = gate;
                 QFuture<void> open = gate->future();
                 co_await open;
                 // The poster is the URL itself, so each result can be matched to its request.
                 co_return url.toUtf8();
             }});
        std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
        for (int i = 1; i <= 5; ++i)
            tasks.push_back(service.get(QStringLiteral("https://cdn.example/%1").arg(i)));
        // Letting events run starts the first two captures; the other three wait.
        spin();
        QCOMPARE(started, QStringList({"1", "2"}));
        QCOMPARE(service.runningCaptures(), 2);
        // A finished capture reaches the service through the event loop: waited for, not slept on.
        gates["2"]->finish();
        // Freeing a slot starts the oldest waiting request, 3, not a later one.
        QTRY_COMPARE(started, QStringList({"1", "2", "3"}));
        gates["1"]->finish();
        // Finishing 1 starts 4, and two captures are still running.
        QTRY_COMPARE(started, QStringList({"1", "2", "3", "4"}));
        QCOMPARE(service.runningCaptures(), 2);
        gates["4"]->finish();
        // Finishing 4 and 3 frees slots, and 5, the last waiting request, starts.
        gates["3"]->finish();
        QTRY_COMPARE(started, QStringList({"1", "2", "3", "4", "5"}));
        gates["5"]->finish();
        const auto results = test::wait(all(std::move(tasks)));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(results[size_t(i)],
                std::optional<QByteArray>(QStringLiteral("https://cdn.example/%1").arg(i + 1).toUtf8()));
        // Every slot is released once all captures have ended.
        QCOMPARE(service.runningCaptures(), 0);
    }

    // The memory cache keeps a byte budget; a poster that leaves it comes back from disk, an
    // empty file left by an interrupted write is captured again.
    void memoryBoundedDiskBacked()
    {
        QTemporaryDir cache;
        QStringList captured;
        VideoPosterService service({.cacheDir = cache.path(),
            .memoryBudget = 2500,
            .capture = [&captured](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                captured << url;
                co_return QByteArray(1000, url.back().toLatin1());
            }});
        const QString a = QStringLiteral("https://cdn.example/a"), b = QStringLiteral("https://cdn.example/b"),
                      c = QStringLiteral("https://cdn.example/c");
        test::wait(service.get(a));
        test::wait(service.get(b));
        test::wait(service.get(c));
        // After a, b and c, a has left memory while c, the newest, is still there.
        QCOMPARE(service.peek(a), std::nullopt);
        QVERIFY(service.peek(c).has_value());
        // a comes back from its cache file: the capture list still holds only a, b and c.
        QCOMPARE(test::wait(service.get(a)), std::optional<QByteArray>(QByteArray(1000, 'a')));
        QCOMPARE(captured, QStringList({a, b, c}));

        const QString d = QStringLiteral("https://cdn.example/d");
        // An empty file at d's cache path stands for a write that was cut off.
        QFile empty(service.cacheFile(d));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // The empty file is treated as missing, so d is captured and the file rewritten with its
        // 1000 bytes.
        QCOMPARE(test::wait(service.get(d)), std::optional<QByteArray>(QByteArray(1000, 'd')));
        QCOMPARE(captured.size(), 4);
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QCOMPARE(empty.size(), 1000);
    }

    // Only web addresses from message metadata reach the player.
    void refusesOtherAddresses_data()
    {
        QTest::addColumn<QString>("url");
        // Empty, local file, relative, udp, rtp, data and host-less http addresses.
        QTest::newRow("empty") << "";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("relative path") << "../../x.mp4";
        QTest::newRow("udp") << "udp://127.0.0.1:1234";
        QTest::newRow("rtp") << "rtp://127.0.0.1:1234";
        QTest::newRow("data") << "data:video/mp4;base64,AAAA";
        QTest::newRow("no host") << "http:///x.mp4";
    }
    void refusesOtherAddresses()
    {
        QFETCH(QString, url);
        QTemporaryDir cache;
        int captures = 0;
        VideoPosterService service(
            {.cacheDir = cache.path(), .capture = [&captures](QString) -> QCoro::Task<std::optional<QByteArray>> {
                 ++captures;
                 co_return QByteArray("poster");
             }});
        // Both get and captureWithPlayer, with a 1 s limit, return no poster for these, and the
        // stub capture is never called.
        QCOMPARE(test::wait(service.get(url)), std::nullopt);
        QCOMPARE(test::wait(VideoPosterService::captureWithPlayer(url, 1s)), std::nullopt);
        QCOMPARE(captures, 0);
    }

private:
    // Builds the address under /v/ on the scripted server's own address.
    QString videoUrl(const QString& name) const { return server_.url().toString() + QStringLiteral("/v/") + name; }

    // Makes 0.4 s of red then 1.6 s of blue at 25 fps with H.264, a keyframe every 5 frames, and
    // faststart, which puts the index at the front of the file.
    void makeVideo(const QString& ffmpeg, const QString& name, int width, int height)
    {
        const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
        QProcess process;
        process.start(ffmpeg,
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("color=c=red:s=%1:r=25:d=0.4").arg(size), "-f", "lavfi", "-i",
                QStringLiteral("color=c=blue:s=%1:r=25:d=1.6").arg(size), "-filter_complex",
                "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                "yuv420p", "-g", "5", "-movflags", "+faststart", videos_.filePath(name)});
        // Up to a minute for ffmpeg; a non-zero exit fails with ffmpeg's error output.
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }

    // Lives as long as the test object, so the videos and the server's copies of them last the
    // whole run.
    QTemporaryDir videos_;
    test::ScriptedServer server_;
};

// A full application object, rather than the GUI-less main used by the other tests.
QTEST_MAIN(TestVideoPosterService)
#include "test_video_poster_service.moc"
