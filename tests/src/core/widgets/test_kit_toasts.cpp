/*
 * Tests the toast banner: deciding whether a message reads as an error, how long each kind stays
 * up, the show entry points, how a newer banner replaces an older one, placement, tap and fling
 * gestures, the action button, self-dismissal, stacking above a modal route and keeping toasts to
 * their own window. Each test gets a fresh shown 1000 × 700 light-theme window from init(), which
 * cleanup() deletes. Banners are reached only through AppToastBanner::current(window), so every
 * check goes through the one banner that window currently holds.
 */
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/modal_route.h"

using namespace tl;

class TestKitToasts : public QObject {
    Q_OBJECT
private:
    // Recreated in init() and deleted in cleanup() for every test function, so no banner, size or
    // text scale carries over from one test to the next.
    QWidget* window_ = nullptr;

    // A vertical drag on the banner: press, two moves, release, quickly.
    void drag(QWidget* w, int dy)
    {
        // Starts at the widget's centre and moves half the distance, then the full distance, each
        // 5 ms apart, and releases 5 ms later, so the whole gesture is a short fast fling; a
        // positive dy drags down, so drag(b, -40) goes up 20 px and then 40 px.
        const QPoint start(w->width() / 2, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, {}, start);
        QTest::mouseMove(w, start + QPoint(0, dy / 2), 5);
        QTest::mouseMove(w, start + QPoint(0, dy), 5);
        QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, dy), 5);
    }

private slots:
    void init()
    {
        window_ = new QWidget;
        ThemeHost::install(window_, ThemeMode::Light);
        window_->resize(1000, 700);
        window_->show();
        // Waiting for exposure gives the window a real on-screen size before banners are placed in
        // it and clicked or dragged.
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void cleanup()
    {
        // Deleting the window also takes any banner still on it, since banners are its children,
        // as the child-counting tests show.
        delete window_;
        window_ = nullptr;
    }

    void looksLikeError_data()
    {
        // Matching is by whole precomposed words in any case: the accented capitals in "LỖI MẠNG"
        // still match, while the same word spelled with combining marks, in the last row, does
        // not.
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::newRow("failed send") << "Gửi tin nhắn thất bại" << true;
        QTest::newRow("saved") << "Đã lưu" << false;
        QTest::newRow("capital error word") << "Lỗi: mất kết nối" << true;
        QTest::newRow("refused") << "Đã từ chối yêu cầu gia hạn" << true;
        QTest::newRow("too large") << "baocao.pdf quá lớn — tối đa 100 MB" << true;
        QTest::newRow("expired") << "Liên kết đã hết hạn" << true;
        QTest::newRow("english") << "Upload FAILED" << true;
        QTest::newRow("exceeded") << "Vượt quá giới hạn" << true;
        QTest::newRow("created") << "Đã tạo tài liệu" << false;
        QTest::newRow("cannot") << "Không thể kết nối máy chủ" << true;
        QTest::newRow("not found") << "Không tìm thấy tài khoản này" << true;
        QTest::newRow("all capitals") << "GỬI THẤT BẠI" << true;
        QTest::newRow("capital accented vowels") << "LỖI MẠNG" << true;
        QTest::newRow("decomposed accents do not match") << QString::fromUtf8("lo\u0302\u0303i") << false;
    }
    void looksLikeError()
    {
        QFETCH(QString, message);
        QFETCH(bool, error);
        QCOMPARE(toast::looksLikeError(message), error);
    }

    void durations_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("action");
        QTest::addColumn<int>("ms");
        // An error stays 2600 ms with or without an action; a success stays 4000 ms only when it
        // carries an action and 1600 ms otherwise; info stays 1600 ms.
        QTest::newRow("error with action") << int(AppToastType::Error) << true << 2600;
        QTest::newRow("error") << int(AppToastType::Error) << false << 2600;
        QTest::newRow("success with action") << int(AppToastType::Success) << true << 4000;
        QTest::newRow("success") << int(AppToastType::Success) << false << 1600;
        QTest::newRow("info") << int(AppToastType::Info) << false << 1600;
    }
    void durations()
    {
        QFETCH(int, type);
        QFETCH(bool, action);
        QFETCH(int, ms);
        // Checks the pure duration function first and then that a banner actually shown with the
        // same inputs reports the same duration and action state.
        QCOMPARE(toast::visibleDurationMs(AppToastType(type), action), ms);
        showAppToast(
            window_, QStringLiteral("Tin"), AppToastType(type), action ? QStringLiteral("Mở") : QString(), [] {});
        AppToastBanner* b = AppToastBanner::current(window_);
        QVERIFY(b);
        QCOMPARE(b->durationMs(), ms);
        QCOMPARE(b->hasAction(), action);
    }

    void kindsOfTheEntryPoints()
    {
        showAppError(window_, QStringLiteral("Có gì đó"));
        QCOMPARE(AppToastBanner::current(window_)->type(), AppToastType::Error);
        showAppSuccess(window_, QStringLiteral("Đã tạo tài liệu"), QStringLiteral("Mở"), [] {});
        QCOMPARE(AppToastBanner::current(window_)->type(), AppToastType::Success);
        QVERIFY(AppToastBanner::current(window_)->hasAction());
        showAppInfo(window_, QStringLiteral("Thông tin"));
        QCOMPARE(AppToastBanner::current(window_)->type(), AppToastType::Info);
        // showAppAuto picks the type from looksLikeError: the failed-send text becomes an Error
        // and the saved text becomes a Success, matching the rows of looksLikeError_data.
        showAppAuto(window_, QStringLiteral("Gửi tin nhắn thất bại"));
        QCOMPARE(AppToastBanner::current(window_)->type(), AppToastType::Error);
        showAppAuto(window_, QStringLiteral("Đã lưu"));
        QCOMPARE(AppToastBanner::current(window_)->type(), AppToastType::Success);
    }

    void blankMessageShowsNothing()
    {
        // A whitespace-only message shows nothing, and a null parent window shows nothing either
        // and does not fail.
        showAppError(window_, QStringLiteral("   "));
        QVERIFY(!AppToastBanner::current(window_));
        showAppError(nullptr, QStringLiteral("Lỗi"));
        QVERIFY(!AppToastBanner::current(window_));
    }

    void handlerWithoutLabelShowsNoAction()
    {
        bool ran = false;
        // A handler passed with an empty label yields no action button, so the success falls back
        // to the 1600-ms no-action duration and the handler never runs.
        showAppToast(window_, QStringLiteral("Xong"), AppToastType::Success, QString(), [&] { ran = true; });
        AppToastBanner* b = AppToastBanner::current(window_);
        QVERIFY(!b->hasAction());
        QCOMPARE(b->durationMs(), 1600);
        QVERIFY(!ran);
    }

    void aNewerToastReplacesTheOldOneAtOnce()
    {
        showAppInfo(window_, QStringLiteral("Một"));
        QPointer<AppToastBanner> first = AppToastBanner::current(window_);
        QSignalSpy dismissed(first.data(), &AppToastBanner::dismissed);
        showAppInfo(window_, QStringLiteral("Hai"));
        // The QPointer is already null straight after the second call, so the old banner is
        // deleted synchronously, not by a deferred deletion or an exit animation.
        QVERIFY(first.isNull()); // removed at once, no exit animation
        QCOMPARE(dismissed.count(), 0); // its dismissed callback never runs
        QCOMPARE(AppToastBanner::current(window_)->message(), QStringLiteral("Hai"));
        int banners = 0;
        // Counts AppToastBanner children directly on the window to prove that exactly one banner
        // is left.
        for (QObject* c : window_->children())
            banners += qobject_cast<AppToastBanner*>(c) != nullptr;
        QCOMPARE(banners, 1);
    }

    void aNewerToastRemovesOneStillLeavingAtOnce()
    {
        showAppInfo(window_, QStringLiteral("Một"));
        QPointer<AppToastBanner> first = AppToastBanner::current(window_);
        // A tap on a banner starts its exit; the newer toast must then delete the leaving banner
        // at once instead of letting both animate together.
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first && first->isClosing()); // its exit animation is running
        showAppInfo(window_, QStringLiteral("Hai"));
        QVERIFY(first.isNull());
        int banners = 0;
        for (QObject* c : window_->children())
            banners += qobject_cast<AppToastBanner*>(c) != nullptr;
        QCOMPARE(banners, 1);
        QCOMPARE(AppToastBanner::current(window_)->message(), QStringLiteral("Hai"));
    }

    void actionLabelIsHalfAPixelUnderTheMessage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("messagePx");
        QTest::newRow("narrow") << 600 << 1.0 << 14.0;
        // The message size depends on the window width, 14 px at 600 and 16.5 px at 1000, and the
        // action label is 0.5 px smaller times the text scale: at 1000 px and scale 1.5 that is
        // (16.5 − 0.5) × 1.5 = 24 px, or 18 pt.
        QTest::newRow("wide") << 1000 << 1.0 << 16.5;
        QTest::newRow("wide, larger text") << 1000 << 1.5 << 16.5;
    }
    void actionLabelIsHalfAPixelUnderTheMessage()
    {
        QFETCH(int, width);
        QFETCH(qreal, scale);
        QFETCH(qreal, messagePx);
        window_->resize(width, 700);
        ThemeHost::of(window_)->setTextScale(scale);
        showAppSuccess(window_, QStringLiteral("Đã tạo tài liệu"), QStringLiteral("Mở"), [] {});
        QWidget* action = AppToastBanner::current(window_)->actionButton();
        // Fonts are sized in points at 0.75 pt per logical pixel.
        QVERIFY(qAbs(action->font().pointSizeF() / 0.75 - (messagePx - 0.5) * scale) < 0.01);
        // Restores the text scale on the window's ThemeHost before the test ends.
        ThemeHost::of(window_)->setTextScale(1.0);
    }

    void placedAtTheTopCentre()
    {
        showAppInfo(window_, QStringLiteral("Đã sao chép"));
        AppToastBanner* b = AppToastBanner::current(window_);
        // The banner removes its graphics effect when the entry animation ends, so waiting for
        // that means the geometry read next is final.
        QTRY_VERIFY(!b->graphicsEffect()); // entry animation done
        const QRect g = b->geometry();
        QVERIFY(qAbs(g.center().x() - window_->width() / 2) <= 1);
        QVERIFY(g.top() <= 12 && g.top() >= 0);
        // The banner may be up to 560 px wide plus 24 px, so 584 px at most, centred within a
        // pixel and at most 12 px below the top edge.
        QVERIFY(g.width() <= 560 + 24);
    }

    void tapClosesAndUpwardFlingClosesDownwardDoesNot()
    {
        showAppError(window_, QStringLiteral("Lỗi một"));
        QPointer<AppToastBanner> b = AppToastBanner::current(window_);
        // A 40-px downward drag must leave the banner up, while the same drag upward starts its
        // exit; QTRY_VERIFY then waits until the banner is deleted.
        drag(b, 40);
        QVERIFY(!b->isClosing()); // a downward drag leaves it
        drag(b, -40);
        QVERIFY(b->isClosing());
        QTRY_VERIFY(b.isNull());
        showAppError(window_, QStringLiteral("Lỗi hai"));
        b = AppToastBanner::current(window_);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->isClosing());
        QTRY_VERIFY(b.isNull());
    }

    void actionClosesAndRunsAtOnce()
    {
        int ran = 0;
        showAppSuccess(window_, QStringLiteral("Đã tải xong"), QStringLiteral("Mở thư mục"), [&] { ++ran; });
        QPointer<AppToastBanner> b = AppToastBanner::current(window_);
        QSignalSpy dismissed(b.data(), &AppToastBanner::dismissed);
        QTest::mouseClick(b->actionButton(), Qt::LeftButton);
        // The handler has already run when the click returns, before the exit animation ends;
        // dismissed fires once only after that.
        QCOMPARE(ran, 1); // before the exit animation ends
        QVERIFY(b->isClosing());
        QTRY_COMPARE(dismissed.count(), 1);
        QTRY_VERIFY(b.isNull());
    }

    void goesAwayAfterItsDuration()
    {
        QElapsedTimer clock;
        clock.start();
        showAppInfo(window_, QStringLiteral("Đã ghim"));
        QPointer<AppToastBanner> b = AppToastBanner::current(window_);
        // 1600 ms visible (entry included) plus the 220-ms exit; a loaded machine may only be late.
        QTRY_VERIFY_WITH_TIMEOUT(b.isNull(), 8000);
        QVERIFY2(clock.elapsed() >= 1600, qPrintable(QString::number(clock.elapsed())));
    }

    void staysAboveADialogOpenedLater()
    {
        // With animations off the route opens at once; they are switched back on at the end
        // because the setting is global and later tests rely on it.
        ModalRoute::setAnimationsEnabled(false);
        showAppInfo(window_, QStringLiteral("Trên cùng"));
        AppToastBanner* b = AppToastBanner::current(window_);
        ModalRoute* route = ModalRoute::open(window_, [](ModalRoute*) { return new QWidget; }, {});
        // Being the window's last child means the banner ends up stacked above the route's
        // widgets, even though the route was opened after the banner.
        QTRY_COMPARE(window_->children().last(), static_cast<QObject*>(b));
        route->pop();
        ModalRoute::setAnimationsEnabled(true);
    }

    void toastsNeverCrossWindows()
    {
        // A second top-level window with no toast of its own: showing a toast on window_ must
        // leave current(&other) null.
        QWidget other;
        other.resize(600, 400);
        other.show();
        showAppInfo(window_, QStringLiteral("Chỉ ở đây"));
        QVERIFY(AppToastBanner::current(window_));
        QVERIFY(!AppToastBanner::current(&other));
    }
};

QTEST_MAIN(TestKitToasts)
#include "test_kit_toasts.moc"
