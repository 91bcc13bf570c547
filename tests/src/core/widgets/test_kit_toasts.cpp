#include <QTest>
class TestKittoasts : public QObject { Q_OBJECT };
QTEST_MAIN(TestKittoasts)
#include "test_kit_toasts.moc"
