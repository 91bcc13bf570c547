/*
 * Tests the desktop host against the built program in the folder named by TEAMLUME_BIN_DIR. Each
 * in-process test builds its own Host, loads the application module from the "data" folder there,
 * and creates the main window. It then asks the MultiWindow singleton for media and call windows
 * and checks their sizes, visibility and window flags. The other tests run the executable as a
 * child process: they check the error when the module is missing, that the program keeps running,
 * and that ForceQuitNow is exported.
 */
#include "host/host.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace tl;

namespace {
QString binDir()
{
    // Empty when the variable is unset, and QDir then resolves the paths against the current
    // directory.
    return qEnvironmentVariable("TEAMLUME_BIN_DIR");
}
}  // namespace

class TestHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindowAndSubWindows()
    {
        host::Host host;
        QString error;
        // QVERIFY2 prints the loader's error text if loading fails.
        QVERIFY2(host.loadModule(QDir(binDir()).filePath(QStringLiteral("data")), &error), qPrintable(error));
        host::HostWindow* main = host.createMainWindow({});
        QCOMPARE(main->size(), QSize(1280, 720));

        // createWindow takes a JSON description with a "type" and returns a window id. The id for
        // the call window must be larger than the earlier one.
        const qint64 media = channels::MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"media_window"})"));
        const qint64 call = channels::MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"call_window"})"));
        QVERIFY(media > 0);
        QVERIFY(call > media);
        // A subwindow's widget is found as the parent of the messenger registered for its id.
        auto* mediaWindow = qobject_cast<QWidget*>(channels::MultiWindow::instance().messenger(media)->parent());
        auto* callWindow = qobject_cast<QWidget*>(channels::MultiWindow::instance().messenger(call)->parent());
        QCOMPARE(mediaWindow->size(), QSize(1180, 760));
        QCOMPARE(callWindow->size(), QSize(510, 720));
        QVERIFY(mediaWindow->isVisible());
    }

    // "hint" makes the next window the media window: hidden when asked, a tool window until
    // "revealMedia" gives it its taskbar button; a non-text hint changes nothing.
    void mediaHintAndReveal()
    {
        host::Host host;
        QString error;
        QVERIFY2(host.loadModule(QDir(binDir()).filePath(QStringLiteral("data")), &error), qPrintable(error));
        host::HostWindow* main = host.createMainWindow({});
        const channels::MethodChannel channel(QStringLiteral("teamlume/subwindow"), main->messenger());
        // A non-text hint is answered with null and changes nothing. The text hint "media" marks
        // the next window.
        QVERIFY(QCoro::waitFor(channel.invokeMethod(QStringLiteral("hint"), 5)).isNull());
        QVERIFY(QCoro::waitFor(channel.invokeMethod(QStringLiteral("hint"), QStringLiteral("media"))).isNull());
        // With the extra true argument, the hinted media window is expected to stay hidden and to
        // be a tool window.
        const qint64 id = channels::MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"media_window"})"), true);
        auto* media = qobject_cast<QWidget*>(channels::MultiWindow::instance().messenger(id)->parent());
        QCOMPARE(media, static_cast<QWidget*>(host.mediaWindow()));
        QVERIFY(!media->isVisible());
        QVERIFY(media->windowFlags().testFlag(Qt::Tool));
        const qint64 call = channels::MultiWindow::instance().createWindow(QStringLiteral(R"({"type":"call_window"})"));
        auto* callWindow = qobject_cast<QWidget*>(channels::MultiWindow::instance().messenger(call)->parent());
        QVERIFY(!callWindow->windowFlags().testFlag(Qt::Tool)); // the hint lasts one window
        // The window is shown before "revealMedia". In Qt, changing window flags hides a widget,
        // so the later visibility check proves the reveal shows it again.
        media->show();
        QCoro::waitFor(channel.invokeMethod(QStringLiteral("revealMedia")));
        QVERIFY(!media->windowFlags().testFlag(Qt::Tool));
        QVERIFY(media->isVisible());
    }

    void missingModuleIsAClearError()
    {
        // The executable and its lib folder are copied into a temporary folder without "data". The
        // program must therefore fail to find its module, exit normally with a nonzero code, and
        // say so on stderr.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("teamlume"));
        QVERIFY(QFile::copy(QDir(binDir()).filePath(QStringLiteral("teamlume")), exe));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lib")));
        for (const QString& lib : QDir(QDir(binDir()).filePath(QStringLiteral("lib"))).entryList(QDir::Files))
            QFile::copy(QDir(binDir()).filePath(QStringLiteral("lib/") + lib), dir.filePath(QStringLiteral("lib/") + lib));
        QProcess process;
        process.start(exe, {});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        QVERIFY2(process.readAllStandardError().contains("application module not found"), "no clear message");
    }

    void programRunsUntilKilled()
    {
        QProcess process;
        process.start(QDir(binDir()).filePath(QStringLiteral("teamlume")), {});
        QVERIFY(process.waitForStarted());
        // waitForFinished returning false after 1.5 s means the program is still running. It is
        // then killed and waited on.
        QVERIFY(!process.waitForFinished(1500));
        process.kill();
        process.waitForFinished();
    }

    void forceQuitNowIsExported()
    {
        QProcess nm;
        // nm -D --defined-only lists the dynamic symbols the executable defines. " T ForceQuitNow"
        // means that ForceQuitNow is exported from the text (code) section.
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                        QDir(binDir()).filePath(QStringLiteral("teamlume"))});
        QVERIFY(nm.waitForFinished());
        QVERIFY(nm.readAllStandardOutput().contains(" T ForceQuitNow"));
    }
};

// QTEST_MAIN rather than the GUI-less variant, because these tests create widgets.
QTEST_MAIN(TestHost)
#include "test_host.moc"
