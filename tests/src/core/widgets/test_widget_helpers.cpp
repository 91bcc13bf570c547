/*
 * Checks three widget helpers. The first test checks that the layout watcher follows the width of
 * the top window and not the widget's own size, flipping between 899 and 900 px. The second runs
 * openHtmlAttachment with hooks supplied through a provider container attached to the context
 * widget, one data row for each success or failure path. The last checks that openTunedVideo
 * completes and sets the player's source even when the file does not exist.
 */
#include "src/core/utils/html_attachment.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/layout_mode_watcher.h"
#include "src/core/widgets/tuned_video.h"

#include "platform/state/widget_watch.h"
#include "support/coro_wait.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace tl;

// The widget-bound helpers of the kit: the layout watcher, the HTML-attachment opener and the
// player start-up.
class TestWidgetHelpers : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsTheWindow()
    {
        QWidget window;
        auto* child = new QWidget(&window);
        child->resize(10, 10);
        window.resize(900, 600);
        // The child is only 10 px wide, so this wide answer has to come from the 900 px window
        // that holds it.
        QVERIFY(tl::isWideLayout(child));
        tl::LayoutModeWatcher watcher(child);
        QSignalSpy spy(&watcher, &tl::LayoutModeWatcher::wideChanged);
        window.show();
        // Going from 900 to 899 crosses the boundary by one pixel, so wideChanged must fire
        // exactly once, carrying false.
        window.resize(899, 600);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QVERIFY(!tl::isWideLayout(child));
        window.resize(1200, 600);
        QTRY_COMPARE(spy.size(), 2);
        QVERIFY(watcher.isWide());
        // A null widget counts as narrow and must not crash.
        QVERIFY(!tl::isWideLayout(static_cast<const QWidget*>(nullptr)));
    }

    void openHtmlAttachment_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<bool>("launchSucceeds");
        QTest::addColumn<bool>("contextGone");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("browser opens it") << false << true << false << false;
        // The save succeeds but the launcher returns false, so the in-app viewer location is
        // pushed as a fallback.
        QTest::newRow("launcher refuses") << false << false << false << true;
        // The save hook throws, so nothing is launched and the viewer location is pushed instead.
        QTest::newRow("download fails") << true << true << false << true;
        // The hook destroys the context widget before throwing, so no location may be pushed to a
        // screen that no longer exists.
        QTest::newRow("screen gone") << true << true << true << false;
    }
    void openHtmlAttachment()
    {
        QFETCH(bool, saveFails);
        QFETCH(bool, launchSucceeds);
        QFETCH(bool, contextGone);
        QFETCH(bool, pushed);

        auto context = std::make_unique<QWidget>();
        QString savedName;
        QUrl launched;
        QString location;
        HtmlAttachmentHooks hooks;
        hooks.saveHtmlPreview = [&](const QString&, const QString& name) -> QCoro::Task<QString> {
            savedName = name;
            if (contextGone)
                context.reset();
            if (saveFails)
                throw std::runtime_error("download failed");
            co_return QStringLiteral("/tmp/html_preview/abc/") + name;
        };
        hooks.launchUrl = [&](const QUrl& url) {
            launched = url;
            return launchSucceeds;
        };
        hooks.pushLocation = [&](QWidget*, const QString& loc) { location = loc; };

        // The hooks come from the container of the window that holds the screen.
        tl::state::ProviderContainer container;
        tl::state::attachContainer(context.get(), &container);
        container.overrideWith(tl::htmlAttachmentHooksProvider, [&](tl::state::Ref&) { return hooks; });
        // The leading "../../" must be stripped before saving, so the hook only ever receives the
        // bare file name.
        tl::test::wait(tl::openHtmlAttachment(context.get(), "../../trang chủ.html", "https://x.vn/p.html"));
        QCOMPARE(savedName, QString("trang chủ.html"));
        // launched is only set on a successful save, so it is compared only then.
        if (!saveFails)
            QCOMPARE(launched, QUrl::fromLocalFile("/tmp/html_preview/abc/trang chủ.html"));
        QCOMPARE(!location.isEmpty(), pushed);
        if (pushed)
            QCOMPARE(location, tl::htmlViewerLocation("https://x.vn/p.html", "../../trang chủ.html"));
    }

    void openTunedVideoCompletesForBadMedia()
    {
        QMediaPlayer player;
        // Allows up to 40 s. Only completion and the source URL are checked, not that playback
        // works.
        tl::test::wait(tl::openTunedVideo(&player, QUrl::fromLocalFile("/nonexistent/clip.mp4")), 40000);
        QCOMPARE(player.source(), QUrl::fromLocalFile("/nonexistent/clip.mp4"));
    }
};

QTEST_MAIN(TestWidgetHelpers)
#include "test_widget_helpers.moc"
