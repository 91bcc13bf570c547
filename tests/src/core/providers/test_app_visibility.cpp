// App visibility: the tray flag joined with the window's lifecycle, and when the foreground was
// entered and left.
#include <QTest>
#include <QWidget>

#include "platform/state/provider_container.h"
#include "src/core/providers/app_visibility.h"
#include "src/core/services/tray_service.h"

using namespace tl;

// Lets std::optional<AppLifecycleState> serve as a test data column.
Q_DECLARE_METATYPE(std::optional<tl::AppLifecycleState>)

namespace {

using L = AppLifecycleState;
using V = AppVisibility;

// The tray window flag is global, so it is reset to visible both on construction and on
// destruction, keeping tests from leaking state into each other.
struct Harness {
    Harness()
    {
        TrayService::windowVisible().set(true);
        // Points the lifecycle provider at this harness's AppLifecycle, so setState on it drives
        // what appVisibilityProvider derives.
        container.overrideWith(appLifecycleProvider, [this](state::Ref&) -> AppLifecycle* { return &lifecycle; });
    }
    ~Harness() { TrayService::windowVisible().set(true); }
    AppVisibilityState state() { return container.read(appVisibilityProvider); }

    // Declared before container, so it outlives the container whose override returns its address.
    AppLifecycle lifecycle;
    state::ProviderContainer container;
};

} // namespace

class TestAppVisibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A window hidden to the tray gives Hidden whatever the lifecycle; otherwise an unknown,
    // Resumed or Inactive lifecycle counts as Foreground, Hidden gives Hidden, and Paused or
    // Detached give Background.
    void derivedVisibility_data()
    {
        QTest::addColumn<bool>("windowVisible");
        QTest::addColumn<std::optional<L>>("lifecycle");
        QTest::addColumn<V>("expected");
        QTest::newRow("unknown") << true << std::optional<L> {} << V::Foreground;
        QTest::newRow("resumed") << true << std::optional<L>(L::Resumed) << V::Foreground;
        QTest::newRow("inactive") << true << std::optional<L>(L::Inactive) << V::Foreground;
        QTest::newRow("hidden") << true << std::optional<L>(L::Hidden) << V::Hidden;
        QTest::newRow("paused") << true << std::optional<L>(L::Paused) << V::Background;
        QTest::newRow("detached") << true << std::optional<L>(L::Detached) << V::Background;
        QTest::newRow("tray, resumed") << false << std::optional<L>(L::Resumed) << V::Hidden;
        QTest::newRow("tray, unknown") << false << std::optional<L> {} << V::Hidden;
        QTest::newRow("tray, paused") << false << std::optional<L>(L::Paused) << V::Hidden;
    }
    void derivedVisibility()
    {
        QFETCH(bool, windowVisible);
        QFETCH(std::optional<L>, lifecycle);
        QFETCH(V, expected);
        QCOMPARE(computeAppVisibility(windowVisible, lifecycle), expected);
    }

    // Each step: the tray flag and the lifecycle after it, the visibility, and which times change.
    void transitions_data()
    {
        QTest::addColumn<QList<int>>("steps"); // lifecycle index, or -1 / -2 for the tray flag false / true
        QTest::addColumn<QList<int>>("visibility");
        QTest::addColumn<QList<int>>("foregroundChanged"); // 1 when foregroundSince moved
        QTest::addColumn<QList<int>>("backgroundChanged");
        // Going to the tray stamps lastBackgroundAt, and coming back stamps foregroundSince.
        QTest::newRow("to tray and back") << QList<int> {-1, -2} << QList<int> {int(V::Hidden), int(V::Foreground)}
                                          << QList<int> {0, 1} << QList<int> {1, 0};
        QTest::newRow("resumed to inactive publishes nothing")
            << QList<int> {int(L::Inactive)} << QList<int> {int(V::Foreground)} << QList<int> {0} << QList<int> {0};
        // Moving between Background and Hidden stays outside the foreground, so after the first
        // step neither time moves.
        QTest::newRow("background to hidden keeps both times")
            << QList<int> {int(L::Paused), int(L::Hidden), int(L::Paused)}
            << QList<int> {int(V::Background), int(V::Hidden), int(V::Background)} << QList<int> {0, 0, 0}
            << QList<int> {1, 0, 0};
        QTest::newRow("minimised, then active")
            << QList<int> {int(L::Hidden), int(L::Resumed)} << QList<int> {int(V::Hidden), int(V::Foreground)}
            << QList<int> {0, 1} << QList<int> {1, 0};
    }
    void transitions()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, visibility);
        QFETCH(QList<int>, foregroundChanged);
        QFETCH(QList<int>, backgroundChanged);
        Harness h;
        // Starting in the foreground sets foregroundSince, so each later step is compared against
        // a known state.
        h.lifecycle.setState(L::Resumed);
        AppVisibilityState before = h.state();
        QCOMPARE(before.visibility, V::Foreground);
        QVERIFY(before.foregroundSince);
        QVERIFY(!before.lastBackgroundAt);
        for (int i = 0; i < steps.size(); ++i) {
            QTest::qWait(2); // so that a new time differs from the old one
            if (steps[i] < 0)
                TrayService::windowVisible().set(steps[i] == -2);
            else
                h.lifecycle.setState(L(steps[i]));
            const AppVisibilityState after = h.state();
            QCOMPARE(int(after.visibility), visibility[i]);
            // Times are compared by value, and the 2 ms wait guarantees that a restamp differs
            // from the old time.
            QCOMPARE(after.foregroundSince != before.foregroundSince, bool(foregroundChanged[i]));
            QCOMPARE(after.lastBackgroundAt != before.lastBackgroundAt, bool(backgroundChanged[i]));
            before = after;
        }
    }

    // Starting hidden leaves foregroundSince unset; Inactive then counts as entering the
    // foreground and sets it, without ever setting lastBackgroundAt.
    void startOutsideTheForeground()
    {
        Harness h;
        h.lifecycle.setState(L::Hidden);
        QCOMPARE(h.state().visibility, V::Hidden);
        QVERIFY(!h.state().foregroundSince);
        h.lifecycle.setState(L::Inactive);
        QVERIFY(h.state().foregroundSince);
        QVERIFY(!h.state().lastBackgroundAt);
    }

    // QTRY_COMPARE polls because window state changes arrive through the event loop; after hide
    // the state stays Hidden.
    void windowLifecycleFollowsTheWindow()
    {
        QWidget window;
        WindowLifecycle lifecycle(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE(lifecycle.state(), std::optional<L>(L::Resumed));
        window.showMinimized();
        QTRY_COMPARE(lifecycle.state(), std::optional<L>(L::Hidden));
        window.hide();
        QCOMPARE(lifecycle.state(), std::optional<L>(L::Hidden));
    }
};

// Uses a full application because the last test creates a QWidget.
QTEST_MAIN(TestAppVisibility)
#include "test_app_visibility.moc"
