#include <QTest>
class TestKitviews : public QObject { Q_OBJECT };
QTEST_MAIN(TestKitviews)
#include "test_kit_views.moc"
