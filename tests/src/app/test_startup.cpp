// The main window's start-up: the order of its steps and their log lines, with the services of
// other areas injected through the start-up table, failing ones included.
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/app/corvane_app.h"
#include "src/app/module_main.h"
#include "src/app/startup_steps.h"
#include "src/app/ui_error_handler.h"
#include "src/core/theme/theme_host.h"
#include "support/coro_wait.h"

using namespace tl;

namespace {

// Points at the active LogCapture's lines; while it is null the handler drops every message.
QStringList* captured = nullptr;

// Keeps every message whatever its type, and does not pass it on to the previous handler, so
// output is silent while a capture is active.
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (captured)
        captured->append(message);
}

// Installs the handler on construction and puts back the previous one on destruction; since the
// target list is one global, only one capture may be alive at a time.
struct LogCapture {
    LogCapture()
    {
        captured = &lines;
        previous = qInstallMessageHandler(capture);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        captured = nullptr;
    }
    // The lines that start with "main: " or one of the step markers, in order.
    QStringList steps() const
    {
        QStringList out;
        for (const QString& l : lines) {
            if (l.startsWith(QLatin1String("main: ")) || l.startsWith(QLatin1String("step: ")))
                out << l;
        }
        return out;
    }
    // Every message received, in arrival order, including the stack-trace lines that follow an
    // error.
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

// Logs its marker first and only then throws, so a failing step still shows in the expected list;
// the throw happens inside the coroutine, so it reaches whoever awaits the task.
QCoro::Task<> step(const char* name, bool fail = false)
{
    qDebug().noquote() << QStringLiteral("step: ") + QString::fromLatin1(name);
    if (fail)
        throw std::runtime_error("không khởi tạo được");
    co_return;
}

// Each start-up hook is replaced by one that logs a "step: " marker, so the order of the captured
// lines is the order in which the start-up calls the hooks; the three flags pick which hooks
// throw.
StartupSteps recordingSteps(bool failNotifications, bool failMedia, bool failBackend)
{
    StartupSteps s;
    s.startupUrlFragment = [] { return QStringLiteral("/tasks"); };
    // This hook is synchronous and throws directly, unlike the coroutine steps; the media row
    // expects the error to be logged and the start-up to go on.
    s.initMediaEngine = [failMedia] {
        qDebug().noquote() << "step: media";
        if (failMedia)
            throw std::runtime_error("thiếu codec");
    };
    s.initBackend = [failBackend] { return step("backend", failBackend); };
    // The root component is in the window before its first frame is waited for.
    s.afterFirstFrame = [](QPointer<QWidget> window) {
        // Every expected list contains the "first frame of the root" marker, so in all four cases
        // the root widget is already in the window when this hook runs.
        return step(window && window->findChild<CorvaneApp*>() ? "first frame of the root" : "first frame, no root");
    };
    s.initNotifications = [failNotifications] { return step("notifications", failNotifications); };
    s.checkUpdates = [] { return step("updates"); };
    s.initScreenshotService = [] { return step("screenshot"); };
    s.applyAutostartDefault = [] { return step("autostart default"); };
    // Synchronous, like the media hook, so it logs its marker without a task.
    s.ensureAutostartUpToDate = [] { qDebug().noquote() << "step: autostart path"; };
    s.initTray = [] { return step("tray"); };
    return s;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsRunInOrderWithTheirLogLines_data()
    {
        QTest::addColumn<bool>("failNotifications");
        QTest::addColumn<bool>("failMedia");
        QTest::addColumn<bool>("failBackend");
        QTest::addColumn<QStringList>("expected");
        // The marker every row expects, including the backend failure, because the first-frame
        // wait runs outside the guarded block.
        const QString frame = QStringLiteral("step: first frame of the root");
        // The expected line carries the text the media hook throws, so the start-up logs the
        // error's message after its own wording.
        const QString media
            = QStringLiteral("main: QtMultimedia init lỗi (bỏ qua, video có thể không chạy): thiếu codec");
        // The steps after the first frame; every row ends with them, so none of the failures stops
        // them.
        const QStringList tail {QStringLiteral("step: updates"), QStringLiteral("step: screenshot"),
            QStringLiteral("step: autostart default"), QStringLiteral("step: autostart path"),
            QStringLiteral("step: tray")};
        QTest::newRow("all well") << false << false << false
                                  << (QStringList {QStringLiteral("main: initialUrlFragment=\"/tasks\""),
                                          QStringLiteral("step: media"), QStringLiteral("main: Formatters OK"),
                                          QStringLiteral("step: backend"), QStringLiteral("main: supabase OK"), frame,
                                          QStringLiteral("step: notifications"), QStringLiteral("main: push OK")}
                                         + tail);
        // Only the "push OK" line is replaced by the error line; every step before and after it
        // still runs.
        QTest::newRow("notifications fail")
            << true << false << false
            << (QStringList {QStringLiteral("main: initialUrlFragment=\"/tasks\""), QStringLiteral("step: media"),
                    QStringLiteral("main: Formatters OK"), QStringLiteral("step: backend"),
                    QStringLiteral("main: supabase OK"), frame, QStringLiteral("step: notifications"),
                    QStringLiteral("main: init error: không khởi tạo được")}
                   + tail);
        QTest::newRow("media engine fails")
            << false << true << false
            << (QStringList {QStringLiteral("main: initialUrlFragment=\"/tasks\""), QStringLiteral("step: media"),
                    media, QStringLiteral("main: Formatters OK"), QStringLiteral("step: backend"),
                    QStringLiteral("main: supabase OK"), frame, QStringLiteral("step: notifications"),
                    QStringLiteral("main: push OK")}
                   + tail);
        // A failed backend start skips the rest of the guarded block, also the notifications
        // that wait for the first frame.
        QTest::newRow("backend fails") << false << false << true
                                       << (QStringList {QStringLiteral("main: initialUrlFragment=\"/tasks\""),
                                               QStringLiteral("step: media"), QStringLiteral("main: Formatters OK"),
                                               QStringLiteral("step: backend"),
                                               QStringLiteral("main: init error: không khởi tạo được"), frame}
                                              + tail);
    }
    void stepsRunInOrderWithTheirLogLines()
    {
        QFETCH(bool, failNotifications);
        QFETCH(bool, failMedia);
        QFETCH(bool, failBackend);
        QFETCH(QStringList, expected);
        QWidget window;
        ThemeHost::install(&window);
        state::ProviderContainer container;
        state::attachContainer(&window, &container);
        container.overrideWith(startupStepsProvider,
            [=](state::Ref&) { return recordingSteps(failNotifications, failMedia, failBackend); });
        LogCapture log;
        // Blocks until the whole start-up coroutine, deferred steps included, has finished.
        test::wait(runMainStartup(container, &window));
        // Only "main: " and "step: " lines are compared, so other debug output cannot break the
        // test.
        QCOMPARE(log.steps(), expected);
        if (failNotifications || failBackend) {
            // The stack trace follows the error line.
            const int at = log.lines.indexOf(QStringLiteral("main: init error: không khởi tạo được"));
            QVERIFY(log.lines.value(at + 1).startsWith(QLatin1String("#0 ")));
        }
        // The root component runs whatever failed, and the route table starts at the fragment.
        auto* root = window.findChild<CorvaneApp*>();
        QVERIFY(root);
        // The fragment returned by the start-up table's hook is what the provider holds for the
        // route table.
        QCOMPARE(container.read(initialUrlFragmentProvider), QStringLiteral("/tasks"));
    }

    // The deferred steps wait for a shown window's first frame, and only so long for a window
    // that never shows.
    void firstFrameWait()
    {
        QWidget shown;
        shown.resize(200, 100);
        QElapsedTimer clock;
        clock.start();
        // The wait is started before the window is shown, so it has to notice the exposure that
        // happens later; finishing well under its 5000 ms limit shows it ended on the frame, not
        // on the timeout.
        auto waiting = waitForFirstFrame(&shown, 5000);
        shown.show();
        test::wait(std::move(waiting));
        QVERIFY(shown.windowHandle() && shown.windowHandle()->isExposed());
        QVERIFY(clock.elapsed() < 4000);

        QWidget hidden;
        clock.restart();
        // A window that is never shown can only end the wait through the timeout, so at least the
        // 150 ms must pass.
        test::wait(waitForFirstFrame(&hidden, 150));
        QVERIFY(clock.elapsed() >= 150);
    }

    void uiErrorsAreLoggedWithTheirStack()
    {
        LogCapture log;
        // The first line is the fixed prefix followed by the message, and the next starts the
        // stack trace with "#0 ".
        reportUiError(QStringLiteral("vẽ thất bại"));
        QCOMPARE(log.lines.value(0), QString::fromUtf8(kUiErrorPrefix) + QStringLiteral("vẽ thất bại"));
        QVERIFY(log.lines.value(1).startsWith(QLatin1String("#0 ")));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
