#include <QTest>
class TestKitscreenshots : public QObject { Q_OBJECT };
QTEST_MAIN(TestKitscreenshots)
#include "test_kit_screenshots.moc"
