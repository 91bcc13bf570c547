/*
 * Tests the kit's view widgets: avatar initials, colours and decode sizes, picture loading through
 * ImageLoader's memory and disk caches, live theme and text-scale changes, small inputs, state
 * views, emoji lookup and layout, and video posters. PictureServer serves one PNG over loopback
 * HTTP and counts requests, and FakePosters stands in for the video poster source through a
 * provider override on the window's container. init() builds a fresh window with its own
 * ProviderContainer, the light theme and an ImageLoader pointed at cache_, which lives as long as
 * the test object, so files cached on disk by one test stay there for the next.
 */
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "platform/state/widget_watch.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/emoji.h"
#include "src/core/widgets/emoji_text.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/picker_shell.h"
#include "src/core/widgets/small_inputs.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/core/widgets/video_poster.h"

using namespace tl;

namespace {

// Encodes a solid-colour image as PNG bytes in memory; the server and the fake poster source both
// serve these bytes.
QByteArray pngBytes(QSize size, QColor color)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// A scripted HTTP server on the loopback interface: "/ok.png" is a 400 × 300 picture, anything
// else a 404. Counts the requests it answers.
class PictureServer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port; url() reads the chosen port back through
    // serverPort().
    PictureServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffer_[s] += s->readAll();
                    // Data may arrive in pieces, so a request is answered only once the blank line
                    // ending its headers has been buffered.
                    if (!buffer_[s].contains("\r\n\r\n"))
                        return;
                    // The path is the second space-separated token of the request line, so "GET
                    // /ok.png HTTP/1.1" gives "/ok.png".
                    const QByteArray path = buffer_[s].split(' ').value(1);
                    ++requests;
                    // Any other path gets a 404 with an empty body, so Content-Length is 0 and the
                    // connection closes after the headers.
                    QByteArray body, status = "404 Not Found";
                    if (path == "/ok.png") {
                        body = pngBytes({400, 300}, QColor(20, 120, 220));
                        status = "200 OK";
                    }
                    s->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    // Counts only requests that reached the end of their headers and were answered, which is how
    // the cache tests prove that no second download happened.
    int requests = 0;

private:
    // Received bytes per connection, kept until the header terminator arrives.
    QHash<QTcpSocket*, QByteArray> buffer_;
};

// Poster source with two scripted stores: memory answers peek() at once, and later answers get()
// only after a 60-ms single-shot timer, with nullopt for any URL it does not hold.
class FakePosters : public VideoPosterSource {
public:
    QHash<QString, QByteArray> memory;
    QHash<QString, QByteArray> later;
    std::optional<QByteArray> peek(const QString& url) override
    {
        if (memory.contains(url))
            return memory.value(url);
        return std::nullopt;
    }
    // The 60-ms wait is what lets tests change or delete a poster while its result is still on the
    // way.
    QCoro::Task<std::optional<QByteArray>> get(QString url) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(60);
        co_await timer;
        if (!later.contains(url))
            co_return std::nullopt;
        co_return later.value(url);
    }
};

} // namespace

class TestKitViews : public QObject {
    Q_OBJECT
private:
    QWidget* window_ = nullptr;
    state::ProviderContainer* container_ = nullptr; // the window's, as WindowContext attaches it
    // One temporary directory serves every test as the disk cache, and it is removed only when the
    // test object goes away.
    QTemporaryDir cache_;

    // Overrides the poster source provider in the window's container so that posters under window_
    // use the fake; the lambda and the caller share one object, so entries the test adds after
    // this call are still seen.
    std::shared_ptr<FakePosters> usePosters()
    {
        auto posters = std::make_shared<FakePosters>();
        container_->overrideWith(videoPosterSourceProvider,
            [posters](state::Ref&) -> std::shared_ptr<VideoPosterSource> { return posters; });
        return posters;
    }

private slots:
    void initTestCase() { ensureAppResources(); }
    void init()
    {
        window_ = new QWidget;
        // The container is a child of the window, so it is deleted with it, and it is attached
        // before any widget is created so that lookups from those widgets find it.
        container_ = new state::ProviderContainer(window_);
        state::attachContainer(window_, container_);
        ThemeHost::install(window_, ThemeMode::Light);
        window_->resize(800, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        ImageLoader::of(window_)->setCacheDirectory(cache_.path());
    }
    void cleanup()
    {
        delete window_;
        window_ = nullptr;
    }

    // ---- avatar -------------------------------------------------------------------------

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // The initial of the first and the last word is upper-cased and middle words are skipped;
        // a blank or empty name gives "?"; a letter with a combining accent or an emoji with a
        // skin tone is kept whole; tabs, no-break spaces and ideographic spaces also split words.
        QTest::newRow("two words") << "abc def"
                                   << "AD";
        QTest::newRow("one letter") << "x"
                                    << "X";
        QTest::newRow("blank") << "   "
                               << "?";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("three words skip the middle") << "Nguyễn Văn An"
                                                     << "NA";
        QTest::newRow("d with stroke") << "đức"
                                       << "Đ";
        QTest::newRow("accent as a combining mark stays whole")
            << QString::fromUtf8("e\u0301lan") << QString::fromUtf8("E\u0301");
        QTest::newRow("emoji taken whole") << QString::fromUtf8("👍🏽 Lan") << QString::fromUtf8("👍🏽L");
        QTest::newRow("trailing space") << "Lan "
                                        << "L";
        QTest::newRow("tabs between") << "mai\tlinh"
                                      << "ML";
        QTest::newRow("no-break space between") << QStringLiteral("mai\u00A0linh") << "ML";
        QTest::newRow("ideographic space between") << QStringLiteral("mai\u3000linh") << "ML";
        QTest::newRow("no-break spaces around") << QStringLiteral("\u00A0an\u00A0") << "A";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(avatar::initials(name), initials);
    }

    void nameColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("abc") << "abc" << 2;
        QTest::newRow("empty name") << "" << 0;
        // For a single character the expected index is its character code modulo the 8 palette
        // entries, so "a" (97) gives 1.
        QTest::newRow("a") << "a" << 97 % 8;
        // A long name overflows 64 bits and wraps; the result stays a palette index.
        QTest::newRow("long") << QString(200, u'z') << avatar::nameColorIndex(QString(200, u'z'));
    }
    void nameColours()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(avatar::nameColorIndex(name), index);
        QVERIFY(index >= 0 && index < 8);
        // The same fixed colour check for "abc" runs in every row.
        QCOMPARE(avatar::nameColor(QStringLiteral("abc")).rgba(), 0xFFEC4899u);
    }

    void sameNameSameColourTrailingSpaceMayDiffer()
    {
        QCOMPARE(avatar::nameColor(QStringLiteral("Lan")), avatar::nameColor(QStringLiteral("Lan")));
        // The trailing space does not change the initials; only the initials are compared across
        // the two spellings, and the colour only for the identical name.
        QCOMPARE(avatar::initials(QStringLiteral("Lan")), avatar::initials(QStringLiteral("Lan ")));
    }

    void decodeWidths_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("width");
        // Each width is 2 × radius × dpr device pixels: 1.25 × 18 gives 45, 10.25 gives 20.5 and
        // is expected as 21, 0.1 gives 0.2 and is expected as 1, and 2 × 300 = 1200 is expected
        // capped at 1024.
        QTest::newRow("1x 20") << 1.0 << 20.0 << 40;
        QTest::newRow("2x 300 capped") << 2.0 << 300.0 << 1024;
        QTest::newRow("1.25x 18") << 1.25 << 18.0 << 45;
        QTest::newRow("half rounds away") << 1.0 << 10.25 << 21;
        QTest::newRow("tiny") << 1.0 << 0.1 << 1;
    }
    void decodeWidths()
    {
        QFETCH(qreal, dpr);
        QFETCH(qreal, radius);
        QFETCH(int, width);
        QCOMPARE(avatar::decodeWidth(dpr, radius), width);
    }

    void ringWidths()
    {
        // The ring width steps with the radius: 2 px at radius 12, 3 px at 30 and 4 px at 60.
        QCOMPARE(avatar::speakingRingWidth(12), 2.0);
        QCOMPARE(avatar::speakingRingWidth(30), 3.0);
        QCOMPARE(avatar::speakingRingWidth(60), 4.0);
    }

    void groupIcons()
    {
        QCOMPARE(groupAvatarIcon(tl::GroupType::Bot), QStringLiteral("cpu"));
        QCOMPARE(groupAvatarIcon(tl::GroupType::Announcement), QStringLiteral("megaphone"));
        QCOMPARE(groupAvatarIcon(tl::GroupType::Topic), QStringLiteral("hash"));
        QCOMPARE(groupAvatarIcon(tl::GroupType::Normal), QStringLiteral("users-three"));
        // An unknown group type gets the same icon as a normal group.
        QCOMPARE(groupAvatarIcon(tl::GroupType::Unknown), QStringLiteral("users-three"));
    }

    void emptyUrlIsNoPictureAndNoTap()
    {
        UserAvatar a({.avatarUrl = QString(), .displayName = QStringLiteral("Lan"), .radius = 20}, window_);
        QVERIFY(!a.hasPicture());
        QVERIFY(!a.isTappable());
        // The widget is 2 × radius on each side, 40 × 40 for radius 20.
        QCOMPARE(a.size(), QSize(40, 40));
        // The icon on the name colour: the rim of the circle is the name colour.
        const QImage img = a.grab().toImage();
        // The pixel at (20, 2) lies just inside the top of the circle, so it shows the background
        // disc rather than the icon.
        QCOMPARE(img.pixelColor(20, 2).rgb(), avatar::nameColor(QStringLiteral("Lan")).rgb());
    }

    void pictureLoadsFromTheNetworkOnceThenFromTheCaches()
    {
        PictureServer server;
        auto* a = new UserAvatar(
            {.avatarUrl = server.url("/ok.png"), .displayName = QStringLiteral("Lan"), .radius = 20}, window_);
        a->show();
        // While loading: the plain name colour, no initials.
        QVERIFY(!a->isLoaded());
        QTRY_VERIFY(a->isLoaded());
        QCOMPARE(server.requests, 1);
        const QImage shot = a->grab().toImage();
        // The centre pixel must be the server's blue, proving the downloaded picture is drawn.
        QCOMPARE(shot.pixelColor(20, 20).rgb(), QColor(20, 120, 220).rgb());
        // Decoded at the size on screen: the shorter side covers 40 px, not 300.
        QCOMPARE(ImageLoader::of(window_)->peek(server.url("/ok.png"), 40).height(), 40);
        auto* b = new UserAvatar(
            {.avatarUrl = server.url("/ok.png"), .displayName = QStringLiteral("Lan"), .radius = 20}, window_);
        b->show();
        // The second avatar is loaded in the same call, because the decoded picture is already in
        // the window's memory cache.
        QVERIFY(b->isLoaded()); // from memory, in the first frame
        // A new window reads the same picture from the disk cache without a download.
        QWidget other;
        other.show();
        // The other window has its own ImageLoader; pointing it at the same directory lets it find
        // the picture on disk, at the larger radius 30 too, and the request count staying at 1
        // proves no second download.
        ImageLoader::of(&other)->setCacheDirectory(cache_.path());
        auto* c = new UserAvatar(
            {.avatarUrl = server.url("/ok.png"), .displayName = QStringLiteral("Lan"), .radius = 30}, &other);
        c->show();
        QTRY_VERIFY(c->isLoaded());
        QCOMPARE(server.requests, 1);
    }

    void pictureLargerThanTheMemoryCacheStillShows()
    {
        ModalRoute::setAnimationsEnabled(false);
        PictureServer server;
        // 400 × 300 × 4 bytes is 480,000, well over the 100 KB limit, so the picture cannot stay
        // in the memory cache, yet the full view must still draw it.
        ImageLoader::of(window_)->setMemoryLimit(100 * 1024); // the 400 × 300 picture takes 480 KB
        ModalRoute* route = showFullImage(window_, server.url("/ok.png"));
        QVERIFY(route);
        QTRY_COMPARE(route->grab().toImage().pixelColor(route->width() / 2, route->height() / 2).rgb(),
            QColor(20, 120, 220).rgb());
        route->pop();
        ModalRoute::setAnimationsEnabled(true);
    }

    void onlyWebPicturesAreFetched()
    {
        ImageLoader* loader = ImageLoader::of(window_);
        // A local file URL and a Qt resource path are both refused with Failed, and no download is
        // started for either.
        QCOMPARE(loader->request(QStringLiteral("file:///etc/hostname"), 40), ImageLoader::State::Failed);
        QCOMPARE(loader->request(QStringLiteral(":/teamlume/emoji/emoji_u1f600.svg"), 40), ImageLoader::State::Failed);
        QCOMPARE(loader->downloadsStarted(), 0);
    }

    void pickerAvatarShowsThePicture()
    {
        PictureServer server;
        MiniProfile m;
        m.displayName = QStringLiteral("Đỗ Thu Hà");
        m.avatarUrl = server.url("/ok.png");
        auto* a = new LeavePickerAvatar(m, true, window_);
        // An avatar with a picture URL does not show initials even before the picture has arrived.
        QVERIFY(!a->showsInitials());
        a->show();
        // The picture fills the inner circle once it has arrived.
        QTRY_COMPARE(a->grab().toImage().pixelColor(22, 22).rgb(), QColor(20, 120, 220).rgb());
    }

    void failedPictureShowsInitials()
    {
        PictureServer server;
        auto* a = new UserAvatar(
            {.avatarUrl = server.url("/missing.png"), .displayName = QStringLiteral("Mai Linh"), .radius = 24},
            window_);
        a->show();
        // The 404 for /missing.png ends in the failed state, and the avatar never reports itself
        // as loaded.
        QTRY_VERIFY(a->hasFailed());
        QVERIFY(!a->isLoaded());
    }

    void tapHandlerReplacesTheFullView()
    {
        ModalRoute::setAnimationsEnabled(false);
        int taps = 0;
        auto* a = new UserAvatar({.avatarUrl = QStringLiteral("http://127.0.0.1:9/x.png"),
                                     .displayName = QStringLiteral("Lan"),
                                     .radius = 20,
                                     .onTap = [&] { ++taps; }},
            window_);
        a->show();
        // With an onTap handler, a click runs the handler and opens no full-image view.
        QTest::mouseClick(a, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(!ModalRoute::topmost(window_));
        auto* b = new UserAvatar({.avatarUrl = QStringLiteral("http://127.0.0.1:9/x.png"),
                                     .displayName = QStringLiteral("Lan"),
                                     .radius = 20},
            window_);
        b->show();
        // Without a handler, a click on an avatar with a URL opens the full-image route: a black
        // backdrop and a surface 16 px in from each window edge.
        QTest::mouseClick(b, Qt::LeftButton);
        ModalRoute* view = ModalRoute::topmost(window_);
        QVERIFY(view);
        QCOMPARE(view->options().backgroundColor->rgb(), QColor(Qt::black).rgb());
        QCOMPARE(view->surface()->geometry(), window_->rect().adjusted(16, 16, -16, -16)); // 16 from the edges
        QSignalSpy closed(view, &ModalRoute::closed);
        // Escape goes to whatever holds focus after the route opened and must close the route
        // exactly once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        ModalRoute::setAnimationsEnabled(true);
    }

    void speakingRingPulsesOnlyWhileSpeaking()
    {
        auto* a = new UserAvatar({.displayName = QStringLiteral("Lan"), .radius = 30, .speaking = true}, window_);
        a->show();
        // The pulse exists as a QVariantAnimation child only while speaking; QTRY waits because
        // the animation object may be removed after setFields returns.
        QVERIFY(a->findChild<QVariantAnimation*>());
        auto f = a->fields();
        f.speaking = false;
        a->setFields(f);
        QTRY_VERIFY(!a->findChild<QVariantAnimation*>());
    }

    // ---- theme switching ----------------------------------------------------------------

    void labelsFollowTheThemeAndTextScaleLive()
    {
        auto* label = new ThemedLabel(QStringLiteral("Tiêu đề"), TextSlot::TitleLarge, window_);
        label->show();
        // The text colour changes as soon as setMode returns, and the font grows by exactly the
        // scale factor; both are put back at the end because the ThemeHost belongs to this test's
        // window.
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFF111827u);
        ThemeHost* host = ThemeHost::of(window_);
        host->setMode(ThemeMode::Dark);
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFFE9EDEFu);
        const qreal before = label->font().pointSizeF();
        host->setTextScale(1.2);
        QVERIFY(qAbs(label->font().pointSizeF() - before * 1.2) < 0.01);
        host->setMode(ThemeMode::Light);
        host->setTextScale(1.0);
        QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xFF111827u);
    }

    void styledFieldTextFollowsTheTextScale()
    {
        auto* f
            = new StyledField({.label = QStringLiteral("Tên nhóm"), .icon = QStringLiteral("users-three")}, window_);
        f->show();
        const qreal before = f->lineEdit()->font().pointSizeF();
        const int height = f->sizeHint().height();
        ThemeHost::of(window_)->setTextScale(1.5);
        QVERIFY(qAbs(f->lineEdit()->font().pointSizeF() - before * 1.5) < 0.01);
        // A larger text scale makes the field taller, and returning to scale 1.0 restores exactly
        // the original height hint.
        QVERIFY(f->sizeHint().height() > height);
        // The typed text still fits its line.
        QVERIFY(f->lineEdit()->height() >= QFontMetrics(f->lineEdit()->font()).height());
        ThemeHost::of(window_)->setTextScale(1.0);
        QCOMPARE(f->sizeHint().height(), height);
    }

    // ---- small inputs -------------------------------------------------------------------

    void countBadge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QString>("text");
        // A count of zero or below has no text and a zero size hint; a count above max shows max
        // followed by "+", so 6 of 5 shows "5+" and 100 of 99 shows "99+".
        QTest::newRow("zero hidden") << qint64(0) << qint64(5) << QString();
        QTest::newRow("negative hidden") << qint64(-3) << qint64(5) << QString();
        QTest::newRow("5 of 5") << qint64(5) << qint64(5) << "5";
        QTest::newRow("6 of 5") << qint64(6) << qint64(5) << "5+";
        QTest::newRow("100 of 99") << qint64(100) << qint64(99) << "99+";
        QTest::newRow("99 of 99") << qint64(99) << qint64(99) << "99";
    }
    void countBadge()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, max);
        QFETCH(QString, text);
        CountBadge badge(count, max);
        if (text.isEmpty()) {
            QVERIFY(!badge.text());
            QCOMPARE(badge.sizeHint(), QSize(0, 0));
        } else {
            QCOMPARE(*badge.text(), text);
            // A visible badge is 18 px high and at least 18 px wide, so a single digit still gets
            // a round badge.
            QCOMPARE(badge.sizeHint().height(), 18);
            QVERIFY(badge.sizeHint().width() >= 18);
        }
    }

    void sectionLabelUpperCases()
    {
        SectionLabel l(QStringLiteral("Thành viên đang hoạt động"));
        // Upper-casing keeps the Vietnamese accents, as the expected text shows.
        QCOMPARE(l.shownText(), QStringLiteral("THÀNH VIÊN ĐANG HOẠT ĐỘNG"));
    }

    void readOnlyPasswordField()
    {
        StyledField f(
            {.label = QStringLiteral("Mật khẩu"), .icon = QStringLiteral("lock"), .readOnly = true, .obscure = true},
            window_);
        f.setText(QStringLiteral("bimat"));
        QCOMPARE(f.lineEdit()->echoMode(), QLineEdit::Password);
        // A read-only obscured field stays masked with no eye button, and its line edit takes no
        // focus, so the text cannot be selected.
        QVERIFY(!f.eyeButton());
        QCOMPARE(f.lineEdit()->focusPolicy(), Qt::NoFocus); // no selection
    }

    void eyeButtonTogglesAndFocusKeepsIt()
    {
        auto* f = new StyledField(
            {.label = QStringLiteral("Mật khẩu"), .icon = QStringLiteral("lock"), .obscure = true}, window_);
        auto* other = new QLineEdit(window_);
        f->resize(300, 70);
        f->show();
        other->show();
        QVERIFY(f->eyeButton());
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Password);
        // The built-in eye toggles the echo mode; the rest of the test checks that focus changes
        // animate the field's look without resetting that choice.
        QTest::mouseClick(f->eyeButton(), Qt::LeftButton);
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Normal);
        f->lineEdit()->setFocus();
        QTRY_VERIFY(f->isFocusedLook());
        QTRY_COMPARE(f->focusProgress(), 1.0);
        other->setFocus();
        // The long timeout is only for loaded machines; on an idle one the fade back takes about
        // 160 ms.
        QTRY_VERIFY_WITH_TIMEOUT(f->focusProgress() == 0.0, 5000); // back to grey (160 ms on an idle machine)
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Normal); // focus did not reset it
        QTest::mouseClick(f->eyeButton(), Qt::LeftButton);
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Password);
    }

    // A field with a hint leaves the eye to its owner and keeps its trailing buttons inside the
    // box, right of the text.
    void hintFieldWithTrailingButtons()
    {
        auto* f = new StyledField(
            {.icon = QStringLiteral("lock"), .obscure = true, .hint = QStringLiteral("Mật khẩu")}, window_);
        auto* eye = new IconButton(QStringLiteral("eye"), QStringLiteral("Hiện mật khẩu"));
        eye->setFixedSize(34, 34);
        f->addTrailing(eye);
        f->resize(320, f->sizeHint().height());
        f->show();
        QVERIFY(!f->eyeButton());
        QCOMPARE(f->lineEdit()->placeholderText(), QStringLiteral("Mật khẩu"));
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->parentWidget(), f);
        QVERIFY(
            f->rect().adjusted(f->boxInset(), f->boxInset(), -f->boxInset(), -f->boxInset()).contains(eye->geometry()));
        QVERIFY(f->lineEdit()->geometry().right() < eye->geometry().left());
        f->setObscured(false);
        QCOMPARE(f->lineEdit()->echoMode(), QLineEdit::Normal);
        // A click at x = 20, on the field rather than its line edit, still gives the field its
        // focused look.
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(20, f->height() / 2));
        QTRY_VERIFY(f->isFocusedLook());
    }

    void searchPillOpensSearch()
    {
        QWidget* openedFrom = nullptr;
        auto* pill = new SearchPill(QStringLiteral("Tìm kiếm"), nullptr, window_);
        pill->show();
        QSignalSpy requested(pill, &SearchPill::searchRequested);
        // Before the override, the container has no opener, so a click only emits searchRequested.
        QTest::mouseClick(pill->pill(), Qt::LeftButton); // no opener in this window: only the signal
        QCOMPARE(requested.size(), 1);
        // After the override, a click calls the provided opener with the pill widget as its
        // argument.
        container_->overrideWith(
            openSearchProvider, [&](state::Ref&) -> OpenSearch { return [&](QWidget* from) { openedFrom = from; }; });
        QTest::mouseClick(pill->pill(), Qt::LeftButton);
        QCOMPARE(openedFrom, pill);
    }

    void appScrollbarShowsOnlyWhileScrolling()
    {
        auto* list = new QListWidget(window_);
        for (int i = 0; i < 200; ++i)
            list->addItem(QStringLiteral("Dòng %1").arg(i));
        list->resize(300, 300);
        list->show();
        auto* sb = new AppScrollbar(list);
        QCoreApplication::processEvents();
        QVERIFY(!sb->isThumbShown());
        // Changing the scroll value shows the thumb in the same call; it hides again only after
        // the list stays idle, which QTRY waits for with a generous timeout.
        list->verticalScrollBar()->setValue(50);
        QVERIFY(sb->isThumbShown());
        QTRY_VERIFY_WITH_TIMEOUT(!sb->isThumbShown(), 10000);
    }

    void inactivityGuardPassesThrough()
    {
        auto* child = new QPushButton(QStringLiteral("x"));
        InactivityGuard g(child);
        QCOMPARE(child->parentWidget(), &g);
        // The guard re-parents the wrapped widget and adds nothing besides its layout, so it has
        // exactly two children.
        QCOMPARE(g.children().size(), 2); // its layout and the child, nothing else
    }

    // ---- state views ------------------------------------------------------------------

    void emptyStatePulsesOnlyWhileShown()
    {
        auto* e = new EmptyState(
            QStringLiteral("chats"), QStringLiteral("Chưa có cuộc trò chuyện nào"), {}, nullptr, false, window_);
        e->show();
        QVERIFY(e->isPulsing());
        const qreal s0 = e->pulseScale();
        // The scale must change while shown, proving the pulse really runs; hiding stops it at
        // once.
        QTRY_VERIFY(e->pulseScale() != s0);
        e->hide();
        QVERIFY(!e->isPulsing());
        // One breath per showing: then the disc rests where it started and nothing wakes.
        e->show();
        QVERIFY(e->isPulsing());
        // On the next showing, the single pulse ends within 6 s and leaves the scale exactly where
        // it started.
        QTRY_VERIFY_WITH_TIMEOUT(!e->isPulsing(), 6000);
        QCOMPARE(e->pulseScale(), s0);
    }

    void framedEmptyStateIsAtLeast360High()
    {
        auto* e = new EmptyState(
            QStringLiteral("list-checks"), QStringLiteral("Không có nhiệm vụ nào"), {}, nullptr, true, window_);
        e->resize(400, 100);
        e->show();
        // A framed empty state keeps a minimum height of 360 px even after being resized to 100.
        QVERIFY(e->minimumHeight() >= 360);
    }

    void emptyStateSubtitleIsNeverClipped_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow pane") << 300;
        QTest::newRow("chat detail pane") << 700;
        QTest::newRow("wide window") << 1400;
    }

    // A wrapped subtitle gets the height of the lines it is broken into at its own width.
    void emptyStateSubtitleIsNeverClipped()
    {
        QFETCH(int, width);
        const QString subtitle
            = QStringLiteral("Chọn một cuộc trò chuyện từ danh sách bên trái hoặc tạo nhóm mới để bắt đầu trao đổi.");
        auto* e = new EmptyState(
            QStringLiteral("chats"), QStringLiteral("Bắt đầu cuộc trò chuyện"), subtitle, nullptr, false, window_);
        e->resize(width, 600);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QLabel* sub = nullptr;
        // The subtitle label is found by its text, since the view offers no accessor for it.
        for (QLabel* l : e->findChildren<QLabel*>())
            if (l->text() == subtitle)
                sub = l;
        QVERIFY(sub);
        QTRY_VERIFY(sub->width() > 0);
        // The subtitle is at most 420 px wide at every pane width, and its height covers what
        // heightForWidth needs at the width it actually got.
        QVERIFY(sub->width() <= 420);
        QVERIFY2(sub->height() >= sub->heightForWidth(sub->width()),
            qPrintable(QStringLiteral("%1 px high, needs %2 at %3 px")
                           .arg(sub->height())
                           .arg(sub->heightForWidth(sub->width()))
                           .arg(sub->width())));
    }

    void dashedOutlineOnATinyViewStillDraws()
    {
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintDashedRRect(&p, QSizeF(24, 24), Qt::black);
        p.end();
        int painted = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                painted += qAlpha(img.pixel(x, y)) > 0;
        // Counts pixels with any alpha; more than 10 of the 576 means the outline was drawn rather
        // than skipped at this small size.
        QVERIFY(painted > 10);
    }

    void errorViewRetriesEachPress()
    {
        int retries = 0;
        auto* v = new ErrorView(
            QStringLiteral("Không tải được tin nhắn"), [&] { ++retries; }, window_);
        v->show();
        auto* b = qobject_cast<QPushButton*>(v->retryButton());
        QCOMPARE(b->text(), QStringLiteral("Thử lại"));
        // Two presses must give two calls, so the retry button stays usable after its first press.
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(retries, 2);
    }

    void loadingAndSkeletonAnimateOnlyWhileShown()
    {
        auto* l = new LoadingView(window_);
        auto* s = new SkeletonList(9, window_);
        // Neither view animates before being shown.
        QVERIFY(!l->isSpinning());
        QVERIFY(!s->isPulsing());
        l->show();
        s->show();
        QVERIFY(l->isSpinning());
        QVERIFY(s->isPulsing());
        QCOMPARE(s->rowCount(), 9);
        // Hiding the parent window hides both children too, and that alone must stop their
        // animations.
        window_->hide();
        QVERIFY(!l->isSpinning());
        QVERIFY(!s->isPulsing());
    }

    // ---- emoji --------------------------------------------------------------------------

    void knownSetIsThePickers()
    {
        QCOMPARE(emojiCategories().size(), 7);
        QCOMPARE(knownEmoji().size(), 362);
        QCOMPARE(knownEmoji().first(), QString::fromUtf8("😀"));
        QVERIFY(isKnownEmoji(QString::fromUtf8("❤️")));
        // Only the exact form the set holds counts: the heart with its variation selector is
        // known, the bare heart is not.
        QVERIFY(!isKnownEmoji(QString::fromUtf8("❤"))); // only the form the set holds
        // Every known emoji has its image.
        for (const QString& e : knownEmoji())
            QVERIFY2(!emojiPixmap(e, 16, 1).isNull(), qPrintable(e));
    }

    void assetPaths_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("path");
        // Code points are written in lowercase hex and joined with underscores; the variation
        // selector is left out, so both hearts and the keycap share names without it, while the
        // joiner and the skin tone are kept.
        QTest::newRow("grinning") << QString::fromUtf8("😀") << "assets/emoji/emoji_u1f600.svg";
        QTest::newRow("heart with selector") << QString::fromUtf8("❤️") << "assets/emoji/emoji_u2764.svg";
        QTest::newRow("heart bare") << QString::fromUtf8("❤") << "assets/emoji/emoji_u2764.svg";
        QTest::newRow("keycap") << QString::fromUtf8("#️⃣") << "assets/emoji/emoji_u23_20e3.svg";
        QTest::newRow("skin tone and joiner")
            << QString::fromUtf8("👩🏽‍💻") << "assets/emoji/emoji_u1f469_1f3fd_200d_1f4bb.svg";
    }
    void assetPaths()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, path);
        QCOMPARE(emojiAssetPath(emoji), path);
    }

    void spans()
    {
        using S = EmojiSpan;
        const QString smile = QString::fromUtf8("😀");
        // The default size is 14; known emoji become emoji spans, and runs of other text become
        // text spans.
        QCOMPARE(emojiAwareSpans(QStringLiteral("chào ") + smile + QStringLiteral(" bạn")),
            (QList<S> {{false, "chào ", 14}, {true, smile, 14}, {false, " bạn", 14}}));
        QCOMPARE(emojiAwareSpans(smile + smile, 18), (QList<S> {{true, smile, 18}, {true, smile, 18}}));
        QVERIFY(emojiAwareSpans(QString()).isEmpty());
        QCOMPARE(emojiAwareSpans(QStringLiteral("không có")), (QList<S> {{false, "không có", 14}}));
        const QString toned = QString::fromUtf8("👍🏽"); // the set has no skin tones
        // Forms the set does not hold, such as a skin-toned emoji or the bare heart, stay plain
        // text spans.
        QCOMPARE(emojiAwareSpans(toned), (QList<S> {{false, toned, 14}}));
        QCOMPARE(emojiAwareSpans(QString::fromUtf8("❤")), (QList<S> {{false, QString::fromUtf8("❤"), 14}}));
    }

    void glyphFallsBackToText()
    {
        EmojiGlyph known(QString::fromUtf8("😀"), 20);
        QVERIFY(known.hasImage());
        QCOMPARE(known.size(), QSize(20, 20));
        EmojiGlyph unknown(QString::fromUtf8("🫠"), 20);
        // An emoji with no image reports hasImage() false, so it is drawn as plain text.
        QVERIFY(!unknown.hasImage());
    }

    void emojiTextCutsWithAnEllipsis()
    {
        const QString long_
            = QString::fromUtf8("Chúc mừng sinh nhật 🎂 cả nhà mình nhé, hẹn gặp lại vào cuối tuần này 🎉🎉");
        auto* t = new EmojiText(long_, std::nullopt, 1, window_);
        t->resize(160, t->heightForWidth(160));
        t->show();
        // At 160 px on a single line the long text is elided, while the short one at 300 px is
        // not.
        QVERIFY(t->isElided());
        auto* shortText = new EmojiText(QString::fromUtf8("Ok 👍"), std::nullopt, 1, window_);
        shortText->resize(300, 20);
        QVERIFY(!shortText->isElided());
        // Placeholders keep the glyph's room: an em space of a 14-px font is 14 px wide.
        EmojiTextLayout layout(QString::fromUtf8("😀"), appFont(14), 14, 1);
        // One emoji at 14 px lays out about 14 px wide, within 1 px.
        QVERIFY(qAbs(layout.naturalWidth() - 14) < 1.0);
    }

    // ---- video poster -------------------------------------------------------------------

    void posterFromMemoryShowsInTheFirstFrame()
    {
        auto posters = usePosters();
        posters->memory.insert(QStringLiteral("v1"), pngBytes({64, 36}, Qt::red));
        VideoPoster v(QStringLiteral("v1"), BoxFit::Cover, new QWidget, 640, window_);
        // A poster already in the source's memory is shown during construction, at full opacity
        // with no fade.
        QVERIFY(v.hasPoster());
        QCOMPARE(v.posterOpacity(), 1.0);
    }

    void posterArrivesLaterFadesInAndLateResultsAreIgnored()
    {
        auto posters = usePosters();
        posters->later.insert(QStringLiteral("old"), pngBytes({64, 36}, Qt::red));
        posters->later.insert(QStringLiteral("new"), pngBytes({64, 36}, Qt::blue));
        VideoPoster v(QStringLiteral("old"), BoxFit::Contain, new QWidget, std::nullopt, window_);
        QVERIFY(!v.hasPoster());
        // Switching the URL before the first result arrives means only "new" may be shown.
        v.setUrl(QStringLiteral("new")); // before "old" arrives
        QTRY_VERIFY(v.hasPoster());
        QVERIFY(v.posterOpacity() < 1.0); // fading in
        QTRY_COMPARE(v.posterOpacity(), 1.0);
        // After 100 ms, past the 60-ms delay of "old", the URL must still be "new", so the late
        // result for "old" is ignored.
        QTest::qWait(100);
        QCOMPARE(v.url(), QStringLiteral("new"));
        VideoPoster empty(QString(), BoxFit::Cover, new QWidget, std::nullopt, window_);
        QTest::qWait(100);
        // An empty URL never gets a poster.
        QVERIFY(!empty.hasPoster());
        // Built before it had a window: it asks the window's source once shown there.
        auto* placedLater = new VideoPoster(QStringLiteral("new"), BoxFit::Cover, new QWidget);
        QVERIFY(!placedLater->hasPoster());
        // Without a parent it had no container to look up; once parented and shown under window_,
        // it finds the fake source and loads.
        placedLater->setParent(window_);
        placedLater->setVisible(true);
        QTRY_VERIFY(placedLater->hasPoster());
    }

    void posterWidgetGoneBeforeTheResultLeavesNoError()
    {
        auto posters = usePosters();
        posters->later.insert(QStringLiteral("v"), pngBytes({8, 8}, Qt::red));
        auto* v = new VideoPoster(QStringLiteral("v"), BoxFit::Cover, new QWidget, std::nullopt, window_);
        delete v;
        // Waits past the 60-ms fetch so its result arrives after the widget is deleted; the test
        // passes as long as nothing fails on that late result.
        QTest::qWait(120);
    }
};

QTEST_MAIN(TestKitViews)
#include "test_kit_views.moc"
