/*
 * Exercises the sub-window entry point. subWindowType pulls the string "type" field out of a JSON
 * window argument, and windowKindForArgument maps an argument to Main, Media or Call. moduleMain
 * turns a window definition into a WindowContext attached to the window's widget. The integration
 * test builds the main window first, listens on the sub-window's channel over the main window's
 * messenger, then starts the sub-window and waits for its "ready" call. Every FakeWindow registers
 * its messenger with the MultiWindow singleton, so windows exist there before moduleMain sees
 * their definitions.
 */
#include "src/app/module_main.h"
#include "src/app/window_argument.h"
#include "src/core/widgets/window_context.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

using namespace tl;
using namespace tl::channels;

namespace {

// A window as the host makes it: a top-level widget with its own registered messenger.
struct FakeWindow {
    // The messenger is registered with MultiWindow before the definition is assembled, so the
    // window's id already resolves to a messenger by the time moduleMain receives the definition.
    explicit FakeWindow(qint64 id, QString argument) : widget(std::make_unique<QWidget>())
    {
        messenger = new BinaryMessenger(id, widget.get());
        MultiWindow::instance().registerWindow(messenger);
        definition = {.id = id, .argument = std::move(argument), .window = widget.get(), .messenger = messenger};
    }
    std::unique_ptr<QWidget> widget;
    BinaryMessenger* messenger;
    // Holds raw pointers to widget and messenger, so it is only usable while this FakeWindow is
    // alive.
    WindowDefinition definition;
};

}  // namespace

class TestModuleMain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void subWindowType_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("type");  // "-" for no value
        QTest::newRow("media") << R"({"type":"media_window"})" << "media_window";
        QTest::newRow("call") << R"({"type":"call_window"})" << "call_window";
        QTest::newRow("other fields") << R"({"x":1,"type":"media_window"})" << "media_window";
        // A value exists only for a JSON object whose type field is a string. Objects without that
        // field, arrays, numeric types, plain text and truncated JSON all yield nothing and
        // compare as "-".
        QTest::newRow("empty object") << "{}" << "-";
        QTest::newRow("array") << R"(["media_window"])" << "-";
        QTest::newRow("number type") << R"({"type":5})" << "-";
        QTest::newRow("not json") << "media_window" << "-";
        QTest::newRow("truncated") << R"({"type":"media_window")" << "-";
    }
    void subWindowType()
    {
        QFETCH(QString, argument);
        QFETCH(QString, type);
        const auto result = tl::subWindowType(argument);
        // value_or folds an empty result into "-", so one string column covers both the present
        // and the absent case.
        QCOMPARE(result.value_or(QStringLiteral("-")), type);
    }

    void windowKind_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("kind");
        // Only the empty argument means the main window. Any other argument that is not exactly
        // "media_window" (case counts) falls back to Call, including text that does not parse.
        QTest::newRow("empty is main") << "" << int(WindowKind::Main);
        QTest::newRow("media") << R"({"type":"media_window"})" << int(WindowKind::Media);
        QTest::newRow("call") << R"({"type":"call_window"})" << int(WindowKind::Call);
        QTest::newRow("media upper case") << R"({"type":"Media_Window"})" << int(WindowKind::Call);
        QTest::newRow("empty object") << "{}" << int(WindowKind::Call);
        QTest::newRow("array") << "[]" << int(WindowKind::Call);
        QTest::newRow("number") << R"({"type":1})" << int(WindowKind::Call);
        QTest::newRow("garbage") << "not json" << int(WindowKind::Call);
    }
    void windowKind()
    {
        QFETCH(QString, argument);
        QFETCH(int, kind);
        QCOMPARE(int(windowKindForArgument(argument)), kind);
    }

    void subWindowsOpenWithTheirSizesAndReportReady_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<bool>("closeHides");  // the media window hides; the others stay
        QTest::newRow("media") << R"({"type":"media_window"})" << "teamlume/media_window" << QSize(1180, 760)
                               << QSize(820, 520) << true;
        QTest::newRow("call") << R"({"type":"call_window"})" << "teamlume/call_window" << QSize(510, 720)
                              << QSize(450, 630) << false;
        // "%%" is not JSON, so like the garbage rows above it gets the call window's channel, size
        // and close behaviour.
        QTest::newRow("undecodable") << "%%" << "teamlume/call_window" << QSize(510, 720) << QSize(450, 630)
                                     << false;
    }
    void subWindowsOpenWithTheirSizesAndReportReady()
    {
        QFETCH(QString, argument);
        QFETCH(QString, channel);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(bool, closeHides);

        // The main window is set up first with an empty argument; its messenger is where the
        // sub-window's "ready" call is expected to land.
        FakeWindow main(kMainWindowId, QString());
        WindowContext* mainContext = moduleMain(main.definition);
        QVERIFY(mainContext->isMainWindow());

        qint64 readyFrom = -1;
        // The handler only records the sender id of a "ready" call and answers every call with a
        // null QVariant.
        WindowChannel(channel, main.messenger)
            .setMethodCallHandler([&readyFrom](MethodCall call, qint64 from) -> QCoro::Task<QVariant> {
                if (call.method == QStringLiteral("ready"))
                    readyFrom = from;
                co_return QVariant();
            });

        FakeWindow sub(5, argument);
        WindowContext* context = moduleMain(sub.definition);
        QCOMPARE(WindowContext::of(sub.widget.get()), context);
        QCOMPARE(WindowContext::of(main.widget.get()), mainContext);
        QCOMPARE(sub.widget->size(), size);
        QCOMPARE(sub.widget->minimumSize(), minimum);
        QVERIFY(sub.widget->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The ready call arrives through the event loop, so QTRY_COMPARE keeps processing events
        // until readyFrom becomes the sub-window's id or the timeout passes.
        QTRY_COMPARE(readyFrom, qint64(5));

        // The close button does not close a sub-window; the media window only hides.
        sub.widget->show();
        // close() returns false when the close event is ignored. The expected visibility then
        // tells the media window, which hides, apart from the call window, which stays shown.
        QVERIFY(!sub.widget->close());
        QCOMPARE(sub.widget->isVisible(), !closeHides);
    }

    void readyWithoutListenerIsIgnored()
    {
        // No main window and no channel handler are set up in this test, so the sub-window's ready
        // call has nowhere to go.
        FakeWindow sub(6, R"({"type":"media_window"})");
        moduleMain(sub.definition);
        QTest::qWait(20);  // the failed "ready" must not throw out of the event loop
        QVERIFY(WindowContext::of(sub.widget.get()));
    }
};

QTEST_MAIN(TestModuleMain)
#include "test_module_main.moc"
