/*
 * Tests the channel layer in three parts. The first is StandardCodec round trips and refusals. The
 * second is MethodChannel calls between the host and module sides of one BinaryMessenger,
 * including errors, missing handlers and handler replacement. The third is WindowChannel calls
 * between messengers registered with the MultiWindow singleton. Each test builds its messengers
 * with its own id. Calls return QCoro tasks that run() drives to completion, and errors raised by
 * a handler, or caused by a window that has gone, come back out of run() as exceptions.
 */
#include "platform/channels/method_channel.h"
#include "platform/channels/multi_window.h"
#include "platform/channels/standard_codec.h"

#include <QDateTime>
#include <QTest>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "support/coro_wait.h"

#include <memory>

using namespace tl::channels;

namespace {

template <typename T>
T run(QCoro::Task<T> task)
{
    // tl::test::wait is given a 5000 ms limit for the task.
    return tl::test::wait(std::move(task), 5000);
}

}  // namespace

class TestChannels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codecRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("int") << QVariant(-42);
        // 2^40 lies outside 32-bit range, so it must survive as a 64-bit value.
        QTest::newRow("int64") << QVariant(qint64(1) << 40);
        QTest::newRow("double") << QVariant(3.25);
        QTest::newRow("string") << QVariant(QStringLiteral("Xin chào, thế giới"));
        // 70000 characters is more than 65535, so the string's length does not fit in 16 bits.
        QTest::newRow("long string") << QVariant(QString(70000, QLatin1Char('x')));
        // The explicit length of 3 keeps the leading zero byte; the bytes include both 0x00 and
        // 0xff.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("nested") << QVariant(QVariantMap{
            {QStringLiteral("type"), QStringLiteral("media_window")},
            {QStringLiteral("items"), QVariantList{1, 2.5, QStringLiteral("a"), QVariantMap{{QStringLiteral("k"), false}}}},
        });
    }
    void codecRoundTrip()
    {
        QFETCH(QVariant, value);
        // Decoding the encoded bytes must give back a value equal to the original.
        QCOMPARE(StandardCodec::decode(StandardCodec::encode(value)), value);
    }

    void codecNull()
    {
        // An invalid QVariant encodes as null and decodes as a std::nullptr_t variant, not as an
        // invalid one. That is why it is checked apart from the round-trip rows.
        QCOMPARE(StandardCodec::decode(StandardCodec::encode(QVariant())).typeId(), int(QMetaType::Nullptr));
    }

    void codecRefusesOtherTypes()
    {
        // A QDateTime is no codec type, so encode throws. isCodecValue refuses a whole list when
        // any one element, here a QPointF, is outside the codec.
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardCodec::encode(QDateTime::currentDateTime()));
        QVERIFY(!StandardCodec::isCodecValue(QVariantList{QStringLiteral("ok"), QVariant(QPointF(1, 2))}));
        // Two malformed byte strings must each make decode throw CodecError.
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardCodec::decode(QByteArray("\x07\x05" "ab", 4)));
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardCodec::decode(QByteArray("\x63", 1)));
    }

    void roundTripToHost()
    {
        // Both sides open the same channel name on one messenger. A module-side call is answered
        // by the host-side handler.
        BinaryMessenger messenger(100);
        MethodChannel host(QStringLiteral("teamlume/test"), &messenger, ChannelSide::Host);
        MethodChannel module(QStringLiteral("teamlume/test"), &messenger, ChannelSide::Module);
        host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
            // The handler sleeps 1 ms, so the reply arrives only after a real suspension.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return QVariantMap{{QStringLiteral("method"), call.method}, {QStringLiteral("echo"), call.arguments}};
        });
        const QVariantMap reply = run(module.invokeMethod(QStringLiteral("hint"), QStringLiteral("media"))).toMap();
        QCOMPARE(reply.value(QStringLiteral("method")).toString(), QStringLiteral("hint"));
        QCOMPARE(reply.value(QStringLiteral("echo")).toString(), QStringLiteral("media"));
        // The module's own handler is not the one a module call reaches.
        QVERIFY(!messenger.hasHandler(ChannelSide::Module, QStringLiteral("teamlume/test")));
    }

    void errorsCarryCodeMessageDetails()
    {
        BinaryMessenger messenger(101);
        MethodChannel host(QStringLiteral("teamlume/test"), &messenger, ChannelSide::Host);
        MethodChannel module(QStringLiteral("teamlume/test"), &messenger, ChannelSide::Module);
        host.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> {
            // The throw happens inside the coroutine, and the co_return below is what makes the
            // lambda a coroutine. The caller must receive the code, message and details unchanged.
            throw PlatformError(QStringLiteral("ocr_failed"), QStringLiteral("Không nhận dạng được chữ"),
                                QVariantMap{{QStringLiteral("w"), 3}});
            co_return QVariant();
        });
        try {
            run(module.invokeMethod(QStringLiteral("ocr")));
            QFAIL("no error");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, QStringLiteral("ocr_failed"));
            QCOMPARE(e.message, QStringLiteral("Không nhận dạng được chữ"));
            QCOMPARE(e.details.toMap().value(QStringLiteral("w")).toInt(), 3);
        }
    }

    void missingHandlerAndNotImplemented()
    {
        BinaryMessenger messenger(102);
        MethodChannel module(QStringLiteral("teamlume/none"), &messenger, ChannelSide::Module);
        // With no host handler on the channel, the call fails with MissingPluginError.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, run(module.invokeMethod(QStringLiteral("x"))));

        MethodChannel host(QStringLiteral("teamlume/none"), &messenger, ChannelSide::Host);
        host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
            // A handler that throws MethodNotImplemented reaches the caller as MissingPluginError,
            // the same as having no handler.
            if (call.method != QStringLiteral("known"))
                throw MethodNotImplemented();
            co_return 1;
        });
        QCOMPARE(run(module.invokeMethod(QStringLiteral("known"))).toInt(), 1);
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, run(module.invokeMethod(QStringLiteral("unknown"))));

        // Setting an empty handler removes the previous one.
        host.setMethodCallHandler({});
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, run(module.invokeMethod(QStringLiteral("known"))));
    }

    void handlerReplaced()
    {
        BinaryMessenger messenger(103);
        MethodChannel host(QStringLiteral("teamlume/r"), &messenger, ChannelSide::Host);
        MethodChannel module(QStringLiteral("teamlume/r"), &messenger, ChannelSide::Module);
        host.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return 1; });
        QCOMPARE(run(module.invokeMethod(QStringLiteral("m"))).toInt(), 1);
        // A second handler replaces the first, so the next call answers 2.
        host.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return 2; });
        QCOMPARE(run(module.invokeMethod(QStringLiteral("m"))).toInt(), 2);
    }

    void argumentsOutsideTheCodecAreRefused()
    {
        BinaryMessenger messenger(104);
        MethodChannel module(QStringLiteral("teamlume/r"), &messenger, ChannelSide::Module);
        // The QSize argument is outside the codec, so the call itself fails with CodecError.
        QVERIFY_THROWS_EXCEPTION(CodecError, run(module.invokeMethod(QStringLiteral("m"), QVariant(QSize(1, 1)))));
    }

    void windowChannelBetweenWindows()
    {
        // MultiWindow is one process-wide registry, so both messengers must be registered in it.
        auto& registry = MultiWindow::instance();
        BinaryMessenger mainWindow(kMainWindowId);
        // The subwindow's messenger is held by unique_ptr so the test can destroy it partway
        // through.
        auto sub = std::make_unique<BinaryMessenger>(7);
        registry.registerWindow(&mainWindow);
        registry.registerWindow(sub.get());

        WindowChannel mainSide(QStringLiteral("teamlume/media_window"), &mainWindow);
        WindowChannel subSide(QStringLiteral("teamlume/media_window"), sub.get());
        // -2 is a starting value, so the later check proves the handler actually ran and recorded
        // the sender.
        qint64 seenFrom = -2;
        mainSide.setMethodCallHandler([&seenFrom](MethodCall call, qint64 from) -> QCoro::Task<QVariant> {
            seenFrom = from;
            co_return call.method;
        });
        // WindowChannel calls name their target window id. The handler receives the id of the
        // window that sent the call, here 7.
        QCOMPARE(run(subSide.invokeMethod(kMainWindowId, QStringLiteral("ready"))).toString(), QStringLiteral("ready"));
        QCOMPARE(seenFrom, qint64(7));

        // A window that is gone answers with an error instead of hanging.
        sub.reset();
        // Destroying the messenger removes its id from the registry.
        QVERIFY(!registry.windowIds().contains(7));
        try {
            run(mainSide.invokeMethod(7, QStringLiteral("show")));
            QFAIL("no error");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, QStringLiteral("window_closed"));
        }
    }

    void windowClosedWhileCallIsOnItsWay()
    {
        auto& registry = MultiWindow::instance();
        BinaryMessenger mainWindow(kMainWindowId);
        // A raw pointer, so it can be deleted right after the call is started.
        auto* sub = new BinaryMessenger(8);
        registry.registerWindow(&mainWindow);
        registry.registerWindow(sub);
        WindowChannel subSide(QStringLiteral("teamlume/call_window"), sub);
        subSide.setMethodCallHandler([](MethodCall, qint64) -> QCoro::Task<QVariant> { co_return true; });
        WindowChannel mainSide(QStringLiteral("teamlume/call_window"), &mainWindow);
        // The task is created but not yet driven, so the call has not reached the subwindow.
        auto task = mainSide.invokeMethod(8, QStringLiteral("snapshot"));
        delete sub;  // before the event loop delivers the call
        QVERIFY_THROWS_EXCEPTION(PlatformError, run(std::move(task)));
    }
};

// No widgets are needed, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestChannels)
#include "test_channels.moc"
