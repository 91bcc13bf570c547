// The splash as it shows while the sign-in outcome is pending, in both themes.
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "src/app/splash.h"
#include "src/core/theme/theme_host.h"

using namespace tl;

class TestSplash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One run per theme; the name column is the screenshot's file name, so each theme writes its
    // own image.
    void fadesInOnceAndShowsTheMark_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << int(ThemeMode::Light) << "splash_light";
        QTest::newRow("dark") << int(ThemeMode::Dark) << "splash_dark";
    }
    void fadesInOnceAndShowsTheMark()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QWidget window;
        ThemeHost::install(&window, ThemeMode(mode));
        auto* splash = new Splash(&window);
        (new QVBoxLayout(&window))->addWidget(splash);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Right after exposure the fade must still be running, which shows it starts from below
        // full opacity instead of appearing at once.
        QVERIFY(splash->progress() < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(splash->progress(), 1.0, 10000);
        const QImage shot = window.grab().toImage();
        // Screenshots go to a folder under the build directory named in the environment, or under
        // the temporary directory when it is not set.
        const QString dir = QDir(qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath()))
                                .filePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        QVERIFY(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
        // The green tile in the middle, above the centre.
        const QColor tile = shot.pixelColor(QPoint(450 - 36, 300 - 60) * shot.devicePixelRatio());
        QVERIFY2(tile.green() > 120 && tile.red() < 60, qPrintable(tile.name()));
        const QColor page = shot.pixelColor(5, 5);
        // A corner pixel shows the page colour: a value below 80 in the dark theme, above 200 in
        // the light one.
        QVERIFY(mode == int(ThemeMode::Dark) ? page.value() < 80 : page.value() > 200);
    }
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
