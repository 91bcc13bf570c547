// The stateful bodies of chat bubbles: file and folder cards, voice clips and polls. Rule tables,
// saving and extracting offscreen with a fake dialog and with none, the poll forms and sheets, and
// two users on the local backend watching one poll live.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/supabase/realtime_channel.h"
#include <QTimeZone>

#include <archive.h>
#include <archive_entry.h>

#include <ctime>

#include "backend/backend_client.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/folder_archive_service.h"
#include "src/core/theme/app_tokens.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/media/file_dialogs.h"
#include "src/features/chat/media/room_bubble_states.h"
#include "src/features/chat/polls/create_poll_dialog.h"
#include "src/features/chat/polls/poll_actions.h"
#include "src/features/chat/polls/poll_vote_sheet.h"
#include "src/features/chat/polls/poll_voters_sheet.h"
#include "src/features/chat/providers/messages_notifier.h"
#include "src/features/chat/providers/poll_providers.h"
#include "src/features/chat/views/chat_room_history.h"
#include "src/features/chat/widgets/bot_post_card.h"
#include "src/features/chat/widgets/bot_post_rules.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/card_tint_fade.h"
#include "src/features/chat/widgets/chat_wallpaper.h"
#include "src/features/chat/widgets/file_card_content.h"
#include "src/features/chat/widgets/media_card_rules.h"
#include "src/features/chat/widgets/poll_card_content.h"
#include "src/features/chat/widgets/poll_rules.h"
#include "src/features/chat/widgets/voice_clip_content.h"
#include "support/coro_wait.h"

using namespace tl;
using namespace Qt::StringLiterals;
namespace bt = tl::backend::test;

namespace {

// Builds the instant in UTC so each expectation below means the same moment on any machine; for
// example utc(2020, 3, 5, 1, 30) is 01:30 UTC, which the poll card shows as 08:30 in Vietnam time.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Option texts are numbered from 1, so makePoll(3) holds "Lựa chọn 1" to "Lựa chọn 3". The creator
// is always "u-owner", which is why the card tests pass that id when they want the owner's view.
Poll makePoll(int options, bool multiple = false, bool anonymous = false)
{
    Poll p;
    p.id = u"p1"_s;
    p.messageId = u"m1"_s;
    p.question = u"Ăn gì?"_s;
    for (int i = 0; i < options; ++i)
        p.options.append(PollOption {.text = u"Lựa chọn %1"_s.arg(i + 1)});
    p.multipleChoice = multiple;
    p.anonymous = anonymous;
    p.createdBy = u"u-owner"_s;
    return p;
}

// Each vote's display name is set to its user id, so sheets and tooltips show the id itself where
// a name is expected. An index outside the poll's options is kept as given.
QList<PollVote> votesOf(const QList<QPair<QString, int>>& rows)
{
    QList<PollVote> out;
    for (const auto& [user, index] : rows)
        out.append(PollVote {.userId = user, .optionIndex = index, .displayName = user});
    return out;
}

// A window-less image loader whose disk cache holds a plain picture of `colour` under `url`.
void cachePicture(ImageLoader& images, const QString& dir, const QString& url, const QColor& colour)
{
    // The directory is set before inserting, so the PNG bytes are stored under this temporary
    // cache. The 8×8 picture is one solid colour so a test can scan a painted image for that exact
    // RGB value.
    images.setCacheDirectory(dir);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    images.insert(url, png);
}

// An archive written as given, as a hostile sender would.
void writeZip(const QString& path, const QList<QByteArray>& names)
{
    // Entry names are passed to libarchive unchanged, so a name that climbs out of the target with
    // "../" reaches the archive as written. Every entry gets four bytes, the UTF-8 length of
    // "tệp": one for "t" and three for "ệ". Return codes are not checked here.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    for (const QByteArray& name : names) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, 4);
        archive_write_header(a, e);
        archive_write_data(a, "tệp", 4);
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Answers the save dialog and the folder picker as a test says.
class FakeDialogs : public FileDialogs {
public:
    // By default a save finds no dialog at all (Unavailable) and a folder pick is cancelled; each
    // test overwrites these answers before it acts. `asked` counts calls to either method.
    Answer save {Outcome::Unavailable, {}};
    Answer folder {Outcome::Cancelled, {}};
    int asked = 0;
    Answer saveFile(QWidget*, const QString&, const QString&) override
    {
        ++asked;
        return save;
    }
    Answer pickFolder(QWidget*, const QString&) override
    {
        ++asked;
        return folder;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

class TestBubbleMediaRules : public QObject {
    Q_OBJECT
private slots:
    // For "two taken", both the plain name and "(1)" exist, so "(2)" is expected. The counter goes
    // before the last dot only ("a.tar (1).gz"). A name whose only dot is its first character,
    // such as ".env", gets the counter at the end like a name without an extension.
    void uniqueDest_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList {} << u"bao cao.pdf"_s << u"bao cao.pdf"_s;
        QTest::newRow("two taken") << QStringList {u"bao cao.pdf"_s, u"bao cao (1).pdf"_s} << u"bao cao.pdf"_s
                                   << u"bao cao (2).pdf"_s;
        QTest::newRow("no extension") << QStringList {u"README"_s} << u"README"_s << u"README (1)"_s;
        QTest::newRow("last dot only") << QStringList {u"a.tar.gz"_s} << u"a.tar.gz"_s << u"a.tar (1).gz"_s;
        QTest::newRow("hidden file") << QStringList {u".env"_s} << u".env"_s << u".env (1)"_s;
    }
    void uniqueDest()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The files are created empty and never written, because uniqueDest only checks whether a
        // name is already taken.
        QTemporaryDir dir;
        for (const QString& e : existing) {
            QFile f(dir.filePath(e));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The result is a full path in the same directory, not a bare file name.
        QCOMPARE(media::uniqueDest(dir.path(), name), dir.filePath(expected));
    }

    void waveform()
    {
        // The heights come only from the message id: the same id gives the same list, and a
        // neighbouring id gives a different one. The empty id is included to show that even no
        // input keeps every bar within 6 to 28.
        const QList<int> a = media::waveHeights(u"msg-42"_s);
        QCOMPARE(a.size(), media::kWaveBars);
        QCOMPARE(media::waveHeights(u"msg-42"_s), a); // stable
        QVERIFY(media::waveHeights(u"msg-43"_s) != a);
        for (const QString& id : {u""_s, u"x"_s, u"a-very-long-message-id-0123456789"_s}) {
            for (int h : media::waveHeights(id))
                QVERIFY2(h >= 6 && h <= 28, qPrintable(QString::number(h)));
        }
    }

    void progressAndTime_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("shown");
        // Read "half" as 30000 of 60000 ms lighting 15 bars. With an unknown duration all 30 are
        // lit. 3725000 of 4000000 ms is 0.93 of 30, about 27.9, which shows as 28, so bars round
        // to the nearest whole.
        QTest::newRow("idle") << qint64(0) << qint64(65000) << false << 0 << u"01:05"_s;
        QTest::newRow("half") << qint64(30000) << qint64(60000) << true << 15 << u"00:30"_s;
        // 500 of 60000 ms is a quarter of one bar out of 30, so no bar is lit and the clock still
        // reads 00:00.
        QTest::newRow("half bar rounds up") << qint64(500) << qint64(60000) << true << 0 << u"00:00"_s;
        // With no duration the shown time is the position, cut to whole seconds: 1500 ms reads
        // 00:01.
        QTest::newRow("unknown duration") << qint64(1500) << qint64(0) << true << 30 << u"00:01"_s;
        // Idle shows the clip's length, while paused with a position keeps showing the position
        // (00:20, not 00:40).
        QTest::newRow("paused keeps position") << qint64(20000) << qint64(40000) << false << 15 << u"00:20"_s;
        // 3725 s is one hour, two minutes and five seconds. Only minutes and seconds are shown, so
        // it reads "02:05".
        QTest::newRow("within the hour") << qint64((3600 + 125) * 1000) << qint64(4000000) << true << 28 << u"02:05"_s;
        QTest::newRow("no duration yet") << qint64(0) << qint64(0) << false << 0 << u"00:00"_s;
    }
    void progressAndTime()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, playing);
        QFETCH(int, lit);
        QFETCH(QString, shown);
        // The bar count is computed through progress(), and the text through shownTimeMs() chooses
        // between position and duration; both chains are checked per row.
        QCOMPARE(media::litBars(media::progress(position, duration)), lit);
        QCOMPARE(media::clipTime(media::shownTimeMs(playing, position, duration)), shown);
    }

    void seekFraction_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("fraction");
        // The wave spans x 64 to 224, 160 px. A point at 144 is (144 − 64) / 160 = 0.5 along it,
        // and points outside clamp to 0 or 1.
        QTest::newRow("left of the wave") << 10.0 << 0.0;
        QTest::newRow("left end") << 64.0 << 0.0;
        QTest::newRow("middle") << 144.0 << 0.5;
        QTest::newRow("right end") << 224.0 << 1.0;
        QTest::newRow("beyond") << 400.0 << 1.0;
    }
    void seekFraction()
    {
        QFETCH(double, x);
        QFETCH(double, fraction);
        QCOMPARE(media::seekFraction(x), fraction);
        // A fraction packed into a click action must unpack to the same value, so seeking through
        // the action loses nothing at these points.
        QCOMPARE(VoiceClipContent::seekFractionOf(VoiceClipContent::seekAction(fraction)), fraction);
    }

    void fileCardTexts()
    {
        // A folder card without a file count shows only its size. Once a count is set, the folder
        // word and "3 tệp" come before the size, joined by middle dots.
        FileMetadata zip {.fileName = u"tai lieu.zip"_s, .fileSize = 2048, .url = u"https://x/t.zip"_s};
        zip.isFolder = true;
        QCOMPARE(FileCardContent::sizeLine(zip), Formatters::fileSize(2048)); // without "folder_files"
        zip.folderFileCount = 3;
        QCOMPARE(FileCardContent::sizeLine(zip), u"Thư mục · 3 tệp · "_s + Formatters::fileSize(2048));
        // The tooltip depends on the card's state: a folder not yet extracted offers to download
        // and extract, and once savedDir is set it names that directory on a second line.
        QCOMPARE(FileCardContent::buttonTooltip(zip, {}), u"Tải về & giải nén thành thư mục"_s);
        QCOMPARE(FileCardContent::buttonTooltip(zip, {.savedDir = u"/tmp/a"_s}), u"Mở thư mục đã giải nén\n/tmp/a"_s);
        FileMetadata pdf {.fileName = u"a.pdf"_s, .url = u"https://x/a.pdf"_s};
        QCOMPARE(FileCardContent::buttonTooltip(pdf, {}), u"Tải xuống"_s);
        QVERIFY(FileCardContent::buttonTooltip(pdf, {.downloaded = true, .localPath = u"/tmp/d/a.pdf"_s})
                    .startsWith(u"Mở thư mục chứa tệp\n"_s));
        // folderNameOf drops the ".zip" ending; the extraction test expects this name as the
        // directory created under the chosen target.
        QCOMPARE(media::folderNameOf(u"tai lieu.zip"_s), u"tai lieu"_s);
    }

    void activeClip()
    {
        // The registry holds at most one active key. Activating a different key runs the pause
        // callback that was stored with the previous one, so only one clip plays.
        ActiveVoiceClip registry;
        int pausedA = 0, pausedB = 0;
        registry.activate(u"A"_s, [&] { ++pausedA; });
        registry.activate(u"B"_s, [&] { ++pausedB; }); // starting B pauses A
        QCOMPARE(pausedA, 1);
        QCOMPARE(registry.activeKey(), u"B"_s);
        // Activating the key that is already active does not call any pause callback, neither the
        // old one nor the new one.
        registry.activate(u"B"_s, [&] { ++pausedB; }); // B again: nothing paused
        QCOMPARE(pausedB, 0);
        // Releasing a key that is not active leaves the active one in place. Only releasing the
        // active key empties it.
        registry.release(u"A"_s); // not the active one
        QCOMPARE(registry.activeKey(), u"B"_s);
        registry.release(u"B"_s);
        QVERIFY(registry.activeKey().isEmpty());
    }

    // The button's face cross-fades over 150 ms and a bar that changed eases to its colour over
    // 80 ms; settled, each shows only its new state.
    void voiceClipAnimates()
    {
        const AppTheme theme = AppTheme::light();
        const auto paint = [&](const VoiceClipView& v) {
            // The view function returns a copy of v each time, so every paint sees one fixed
            // state. The clip is 10 000 ms long.
            VoiceClipContent clip(u"m1"_s, 10'000, false, theme, [v] { return v; });
            QImage image(240, 54, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            clip.paint(p, QRectF(0, 0, 240, 54), theme.scheme.onSurface, 1);
            return image;
        };
        // The play button sits at (10, 5) and is 44 px square. The first wave bar's column starts
        // at x 64, the left end of the wave used by seekFraction.
        const QRect button(10, 5, 44, 44), firstBar(64, 0, 6, 40);
        const VoiceClipView play {}, pause {.playing = true};
        VoiceClipView turning = pause;
        turning.previousFace = VoiceClipView::Face::Play;
        // 75 ms is half of the 150 ms face fade, so the middle frame must differ from both the
        // play face and the pause face.
        turning.sinceFaceMs = 75;
        QVERIFY(turning.isAnimating());
        const QImage a = paint(play), b = paint(pause), mid = paint(turning);
        QVERIFY(a.copy(button) != b.copy(button));
        QVERIFY(mid.copy(button) != a.copy(button) && mid.copy(button) != b.copy(button));
        // At exactly kFaceMs the fade is over, and the button must match a plain pause button
        // pixel for pixel.
        turning.sinceFaceMs = VoiceClipView::kFaceMs;
        QVERIFY(paint(turning).copy(button) == b.copy(button));

        // Every bar lit at once (a seek to the end): half way, the first bar is between its colours.
        const VoiceClipView end {.playing = true, .positionMs = 10'000, .durationMs = 10'000};
        VoiceClipView lighting = end;
        // previousLit 0 with every bar now lit means each bar changed. At 40 of the 80 ms fade the
        // first bar is half way.
        lighting.previousLit = 0;
        lighting.sinceLitMs = 40;
        const QImage off = paint(pause), on = paint(end), half = paint(lighting);
        // (66, 20) lies inside the first bar, which starts at x 64 and is 6 px wide.
        const QPoint centre(66, 20);
        const auto red = [&](const QImage& i) { return i.pixelColor(centre).red(); };
        // The red channel drops from the unlit colour to the lit one, so the half-way frame must
        // fall strictly between the two.
        QVERIFY2(red(half) < red(off) && red(half) > red(on),
            qPrintable(u"%1 %2 %3"_s.arg(red(off)).arg(red(half)).arg(red(on))));
        // Once kBarMs has passed, the view reports no animation and the first bar must be painted
        // exactly as in the settled frame.
        lighting.sinceLitMs = VoiceClipView::kBarMs;
        QVERIFY(!lighting.isAnimating());
        QVERIFY(paint(lighting).copy(firstBar) == on.copy(firstBar));
    }
};

// ---------------------------------------------------------------------------------------------

class TestPollRules : public QObject {
    Q_OBJECT
private slots:
    void shares_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("percents");
        QTest::addColumn<int>("total");
        // One vote of eight is 12.5 %, shown as 13 %, and seven of eight is 87.5 %, shown as 88 %.
        // The two rounded shares add to 101.
        QTest::newRow("12.5 rounds up") << 2 << QList<int> {0, 1, 1, 1, 1, 1, 1, 1} << QStringList {"13%", "88%"} << 8;
        // With no votes each percentage is an empty string rather than "0%", and the footer reads
        // 0.
        QTest::newRow("none") << 2 << QList<int> {} << QStringList {"", ""} << 0;
        // Indexes 5 and −1 match no option, yet they count toward the total of 3. Option 0
        // therefore gets 1 of 3, 33 %.
        QTest::newRow("outside counts in total only") << 2 << QList<int> {0, 5, -1} << QStringList {"33%", "0%"} << 3;
        // Two of three votes is 66.7 %, shown as 67 %.
        QTest::newRow("thirds") << 3 << QList<int> {0, 0, 1} << QStringList {"67%", "33%", "0%"} << 3;
    }
    void shares()
    {
        QFETCH(int, options);
        QFETCH(QList<int>, indexes);
        QFETCH(QStringList, percents);
        QFETCH(int, total);
        QList<QPair<QString, int>> rows;
        // Each index gets its own user id ("u0", "u1", …) so no voter is counted twice.
        for (int i = 0; i < indexes.size(); ++i)
            rows.append({u"u%1"_s.arg(i), indexes[i]});
        Message m;
        m.id = u"m1"_s;
        // The viewer is "u0", so in the "none" row the viewer has not voted, and in other rows the
        // viewer is just one of the voters.
        PollCardContent card(m, {.poll = makePoll(options), .votes = votesOf(rows)}, u"u0"_s, AppTheme::light());
        QStringList shown;
        for (int i = 0; i < options; ++i)
            shown.append(card.percentText(i));
        QCOMPARE(shown, percents);
        QCOMPARE(card.footerText(), QString::number(total) + u" phiếu"_s);
    }

    void bubbleStates()
    {
        Message m;
        m.id = u"m1"_s;
        m.content = u"Ăn gì?"_s;
        Poll p = makePoll(2, true, true);
        // The poll closes at 01:30 UTC on 5 March 2020, and the card below is built with a clock
        // set a year later, so it is past closing.
        p.expiresAt = utc(2020, 3, 5, 1, 30);
        // The creator, with an own vote, after the closing time.
        PollCardContent closed(m, {.poll = p, .votes = votesOf({{u"u-owner"_s, 1}, {u"x"_s, 1}})}, u"u-owner"_s,
            AppTheme::light(), utc(2021, 1, 1, 0, 0));
        // The viewer is the poll's creator, so the owner menu is offered even on a closed poll.
        // Badges list multiple choice, anonymous and closed, in that order.
        QVERIFY(closed.closed());
        QVERIFY(closed.ownerMenu());
        QCOMPARE(closed.badges(), (QStringList {u"Chọn nhiều"_s, u"Ẩn danh"_s, u"Đã đóng"_s}));
        // Option 1 has two votes, yet its avatar list is empty because the poll is anonymous.
        QVERIFY(closed.tally().voters[1].isEmpty()); // anonymous: no avatars
        // The viewer already has a vote, so the button offers to change it instead of casting one.
        QCOMPARE(closed.buttonText(), u"Thay đổi bình chọn"_s);
        // Exactly at the closing time it is still open.
        PollCardContent open(m, {.poll = p}, u"other"_s, AppTheme::dark(), *p.expiresAt);
        QVERIFY(!open.closed());
        QVERIFY(!open.ownerMenu());
        // While open, the last badge is the closing time in Vietnam time: 01:30 UTC shows as
        // 08:30.
        QCOMPARE(open.badges().last(), u"Hạn: 05/03 08:30"_s);
        QCOMPARE(open.buttonText(), u"Bình chọn"_s);
        // Loading: the placeholder, no actions.
        PollCardContent loading(m, {}, u"u"_s, AppTheme::light());
        QCOMPARE(loading.actionAt(QPointF(20, 20), loading.size(400)), 0);
        // The delete warning has two forms: with no votes it mentions only the poll, and with a
        // count it names how many votes will go.
        QCOMPARE(polls::deleteMessage(0), u"Cuộc bình chọn sẽ bị xoá khỏi nhóm. Không khôi phục lại được."_s);
        QCOMPARE(polls::deleteMessage(4),
            u"Cuộc bình chọn và 4 phiếu đã bầu sẽ bị xoá khỏi nhóm. Không khôi phục lại được."_s);
    }

    void voterFacesShowPictures()
    {
        // The voters' faces on an option bar are their pictures once the loader has them.
        QTemporaryDir cache;
        ImageLoader images;
        const QString url = u"https://pictures.invalid/voter.png"_s;
        const QColor colour(200, 30, 30);
        cachePicture(images, cache.path(), url, colour);
        // One voter on option 0 has an avatar URL that is already in the loader's disk cache.
        QList<PollVote> votes = votesOf({{u"a"_s, 0}});
        votes[0].avatarUrl = url;
        Message m;
        m.id = u"m1"_s;
        // The loader is passed as the last argument. The empty date before it leaves the card on
        // its default clock.
        PollCardContent card(m, {.poll = makePoll(2), .votes = votes}, u"u0"_s, AppTheme::light(), {}, &images);
        const QSizeF size = card.size(340);
        // The lambda paints the whole card on white and looks for any pixel of the exact cached
        // colour; finding one means the avatar picture was drawn.
        const auto shows = [&] {
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            card.paint(p, QRectF(QPointF(0, 0), size), Qt::black, 1);
            p.end();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).rgb() == colour.rgb())
                        return true;
            return false;
        };
        // The first paint asks the loader for the picture and draws initials meanwhile.
        // QTRY_VERIFY then spins the event loop until a later paint finds the picture.
        QVERIFY(!shows()); // initials while the picture loads
        QTRY_VERIFY(shows());
    }

    void expiryTexts_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("form");
        // Times are shown at UTC+7. 01:30 UTC on 5 March becomes 08:30, the badge drops the year,
        // and the form keeps it.
        QTest::newRow("morning") << utc(2026, 3, 5, 1, 30) << u"05/03 08:30"_s << u"05/03/2026 lúc 08:30"_s;
        // 17:05 UTC on 31 December is 00:05 the next day in Vietnam, so both the day and the year
        // roll over: 01/01/2027.
        QTest::newRow("new year") << utc(2026, 12, 31, 17, 5) << u"01/01 00:05"_s << u"01/01/2027 lúc 00:05"_s;
        // 09:00 at UTC−5 is 14:00 UTC, which is 21:00 at UTC+7, so the zone given with the instant
        // does not leak into the text.
        QTest::newRow("given with an offset") << QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone(-5 * 3600))
                                              << u"01/06 21:00"_s << u"01/06/2026 lúc 21:00"_s;
    }
    void expiryTexts()
    {
        QFETCH(QDateTime, instant);
        QFETCH(QString, badge);
        QFETCH(QString, form);
        QCOMPARE(poll::badgeExpiry(instant), badge);
        QCOMPARE(poll::formExpiry(instant), form);
    }

    // The picker opens on Vietnam time and reads back as Vietnam time whatever the machine's zone.
    void pickExpiryInAnotherZone()
    {
        // The process TZ is switched to New York and tzset() makes the C library reread it, so any
        // use of the machine's zone would show up as a wrong hour.
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        // 07:35 UTC is 14:35 in Vietnam. The picker starts at the next whole hour, 15:00, and lets
        // dates run from today to the same day a year on.
        const poll::ExpiryPick pick = poll::expiryPick(utc(2026, 3, 5, 7, 35)); // 14:35 in Vietnam
        QCOMPARE(pick.initial, QDateTime(QDate(2026, 3, 5), QTime(15, 0)));
        QCOMPARE(pick.firstDate, QDate(2026, 3, 5));
        QCOMPARE(pick.lastDate, QDate(2027, 3, 5));
        // 23:40 rounds up to midnight, which falls on the next day, yet the first date that may be
        // picked is still today.
        const poll::ExpiryPick late = poll::expiryPick(utc(2026, 3, 5, 16, 40)); // 23:40 in Vietnam
        QCOMPARE(late.initial, QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
        QCOMPARE(late.firstDate, QDate(2026, 3, 5));
        // The picked 20:00:42 is read as Vietnam time with its seconds dropped, so it becomes
        // 13:00 UTC exactly. Formatting it again gives back 20:00.
        const QDateTime closing = poll::expiryFromPicked(QDateTime(QDate(2026, 3, 9), QTime(20, 0, 42)));
        QCOMPARE(closing.toUTC(), utc(2026, 3, 9, 13, 0));
        QCOMPARE(poll::formExpiry(closing), u"09/03/2026 lúc 20:00"_s);
        // The previous TZ is put back, or removed if there was none, and tzset() runs again so
        // later tests see the machine's usual zone.
        if (before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }

    void formValidation_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("blank field dropped")
            << u" Ăn gì? "_s << QStringList {"A", "", " B "} << QString() << QStringList {"A", "B"};
        // A field of spaces counts as blank, leaving a single valid option, and the form reports
        // that at least two are needed.
        QTest::newRow("one option") << u"Q"_s << QStringList {"A", "  "} << u"Cần ít nhất 2 lựa chọn hợp lệ"_s
                                    << QStringList {};
        QTest::newRow("blank question") << u"   "_s << QStringList {"A", "B"} << u"Vui lòng nhập câu hỏi"_s
                                        << QStringList {};
        // Two identical options are accepted and both kept.
        QTest::newRow("duplicates allowed") << u"Q"_s << QStringList {"A", "A"} << QString() << QStringList {"A", "A"};
    }
    void formValidation()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, fields);
        QFETCH(QString, error);
        QFETCH(QStringList, options);
        // The result is a variant that holds either a FormResult or the error text shown to the
        // user. The remaining arguments stay fixed for every row.
        const auto r = poll::validateForm(question, fields, false, false, true, std::nullopt);
        if (error.isEmpty()) {
            QVERIFY(std::holds_alternative<poll::FormResult>(r));
            QCOMPARE(std::get<poll::FormResult>(r).options, options);
            QCOMPARE(std::get<poll::FormResult>(r).question, question.trimmed());
        } else {
            QCOMPARE(std::get<QString>(r), error);
        }
    }

    void toggling_data()
    {
        QTest::addColumn<QList<int>>("initial");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("changed");
        // With single choice, tapping the option already chosen withdraws it and leaves no choice.
        QTest::newRow("single: withdraw") << QList<int> {1} << false << QList<int> {1} << QList<int> {} << true;
        QTest::newRow("single: move") << QList<int> {1} << false << QList<int> {0} << QList<int> {0} << true;
        // Moving away and back ends on the starting set, so changed() reports false even though
        // two taps happened.
        QTest::newRow("single: back again") << QList<int> {1} << false << QList<int> {0, 1} << QList<int> {1} << false;
        QTest::newRow("multiple: add") << QList<int> {0} << true << QList<int> {2} << QList<int> {0, 2} << true;
        // With multiple choice, a second tap on the same option removes what the first added, and
        // the net change is nothing.
        QTest::newRow("multiple: on and off") << QList<int> {0} << true << QList<int> {2, 2} << QList<int> {0} << false;
    }
    void toggling()
    {
        QFETCH(QList<int>, initial);
        QFETCH(bool, multiple);
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, after);
        QFETCH(bool, changed);
        const QSet<int> start(initial.begin(), initial.end());
        QSet<int> s = start;
        for (int t : taps)
            s = poll::toggled(s, t, multiple);
        QCOMPARE(s, QSet<int>(after.begin(), after.end()));
        // changed() compares only the first and last sets, not the taps in between.
        QCOMPARE(poll::changed(start, s), changed);
    }

    void summary()
    {
        // The three flags each pick one sentence: one or many answers, anonymous voting, and
        // whether members may add options. A false flag adds no sentence.
        QCOMPARE(poll::settingsSummary(false, false, true),
            u"Người tham gia có thể chọn một đáp án. Mọi người được thêm lựa chọn của riêng mình."_s);
        QCOMPARE(
            poll::settingsSummary(true, true, false), u"Người tham gia có thể chọn nhiều đáp án. Phiếu bầu ẩn danh."_s);
    }
};

// ---------------------------------------------------------------------------------------------

// Forms and sheets offscreen.
class TestPollForms : public QObject {
    Q_OBJECT
    state::ProviderContainer container_;
    // A new window is made for each test and the class's single container is attached to it, so
    // dialogs and sheets built on it can reach their providers.
    std::unique_ptr<QWidget> window_;

private slots:
    // Modal animations are turned off once, so dialogs appear and close immediately and no test
    // has to wait for a transition.
    void initTestCase() { ModalRoute::setAnimationsEnabled(false); }
    void init()
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 800);
        state::attachContainer(window_.get(), &container_);
        window_->show();
    }
    void cleanup() { window_.reset(); }

    void newPollForm()
    {
        // The outer optional records that the callback ran at all, and the inner one holds the
        // submitted result.
        std::optional<std::optional<poll::FormResult>> got;
        CreatePollDialog d(
            std::nullopt, 0, [&](auto r) { got = r; }, window_.get());
        // A new form starts with two option fields, allows members to add options, and has
        // multiple choice, anonymity and closing time off.
        QCOMPARE(d.optionFields().size(), 2);
        QVERIFY(d.addOptionsSwitch()->isChecked());
        QVERIFY(!d.multipleSwitch()->isChecked() && !d.anonymousSwitch()->isChecked());
        QVERIFY(!d.expirySwitch()->isChecked());
        // Four additions bring the form to six fields, the limit; the add button hides, and a
        // fifth call changes nothing.
        for (int i = 0; i < 4; ++i)
            d.addOption();
        QCOMPARE(d.optionFields().size(), 6);
        QVERIFY(d.addOptionButton()->isHidden());
        d.addOption(); // refused at six
        QCOMPARE(d.optionFields().size(), 6);
        // Index 0 is one of the first two fields, which cannot be removed, so only the removal of
        // index 5 takes effect, leaving five.
        d.removeOption(0); // the first two stay
        d.removeOption(5);
        QCOMPARE(d.optionFields().size(), 5);
        QVERIFY(!d.addOptionButton()->isHidden());
        // Placeholders follow the field's position, so the fifth field reads "Lựa chọn 5".
        QCOMPARE(d.optionFields().at(4)->placeholderText(), u"Lựa chọn 5"_s);

        d.optionFields().at(0)->setText(u"A"_s);
        // With a blank question the form shows the question error, and the result callback is not
        // called.
        d.submit();
        QCOMPARE(d.errorText(), u"Vui lòng nhập câu hỏi"_s);
        QVERIFY(!got);
        // The question's surrounding spaces are trimmed on submit. With only "A" filled in, the
        // option error follows instead.
        d.questionField()->setPlainText(u"  Đi đâu?  "_s);
        d.submit();
        QCOMPARE(d.errorText(), u"Cần ít nhất 2 lựa chọn hợp lệ"_s);
        d.optionFields().at(2)->setText(u" B "_s);
        // The closing-time switch: a cancelled pick leaves it off; a picked time turns it on.
        std::optional<QDateTime> answer;
        // The picker is replaced by one that answers at once with the current value of `answer`.
        // An empty answer stands for a cancelled pick.
        d.setPicker([&](QWidget*, auto done) { done(answer); });
        // The pick is cancelled, so the switch springs back off.
        d.expirySwitch()->click();
        QVERIFY(!d.expirySwitch()->isChecked());
        // 20:00 on 2 January 2030, read as Vietnam time, becomes the closing instant the form
        // submits.
        answer = poll::expiryFromPicked(QDateTime(QDate(2030, 1, 2), QTime(20, 0)));
        d.expirySwitch()->click();
        QVERIFY(d.expirySwitch()->isChecked());
        // The cell reads the time, with "Đổi" apart at its right end.
        auto* cell = d.findChild<QPushButton*>(u"pollExpiryCell"_s);
        QVERIFY(cell);
        // The cell's own text holds the label and the formatted time. "Đổi" is a separate child
        // label, so it can sit at the cell's right end.
        QCOMPARE(cell->text(), u"Đóng lúc: "_s + poll::formExpiry(*answer));
        auto* change = cell->findChild<QLabel*>(u"pollExpiryChange"_s);
        QVERIFY(change);
        QCOMPARE(change->text(), u"Đổi"_s);
        // Turning on multiple choice rewrites the summary at once, before any submit.
        d.multipleSwitch()->click();
        QCOMPARE(d.summaryText(),
            u"Người tham gia có thể chọn nhiều đáp án. Mọi người được thêm lựa chọn của riêng mình."_s);
        d.submit();
        // Both optionals are set: the callback ran and delivered a result. The closing time comes
        // back as 13:00 UTC, 20:00 in Vietnam.
        QVERIFY(got && *got);
        QCOMPARE((*got)->question, u"Đi đâu?"_s);
        QCOMPARE((*got)->options, (QStringList {u"A"_s, u"B"_s}));
        QVERIFY((*got)->multipleChoice);
        QCOMPARE((*got)->expiresAt->toUTC(), utc(2030, 1, 2, 13, 0));
    }

    void editForm()
    {
        Poll p = makePoll(8);
        // Editing a poll with eight options shows all eight, more than a new poll allows, and the
        // add button stays hidden. The nonzero second argument brings the edit warning.
        CreatePollDialog d(p, 3, {}, window_.get());
        QCOMPARE(d.optionFields().size(), 8);
        QVERIFY(d.addOptionButton()->isHidden());
        QVERIFY(d.findChild<QWidget*>(u"pollEditWarning"_s));
        // With the second argument at 0 the same dialog shows no edit warning.
        CreatePollDialog none(makePoll(2), 0, {}, window_.get());
        QVERIFY(!none.findChild<QWidget*>(u"pollEditWarning"_s));
    }

    void voteSheet()
    {
        Poll p = makePoll(3);
        // The sheet opens with option 1 already chosen. Send is disabled while the choice matches
        // what was already sent.
        PollVoteSheet sheet(u"g"_s, p, votesOf({{u"me"_s, 1}}), {1}, true, nullptr, window_.get());
        QVERIFY(!sheet.sendButton()->isEnabled());
        // Tapping the chosen option withdraws it; an empty choice that differs from the sent one
        // enables Send.
        sheet.tiles().at(1)->click(); // withdraw
        QVERIFY(sheet.selected().isEmpty());
        QVERIFY(sheet.sendButton()->isEnabled());
        // Tapping again restores the original choice, so Send is disabled again.
        sheet.tiles().at(1)->click();
        QVERIFY(!sheet.sendButton()->isEnabled());
        // The tile's tooltip lists who chose it, here "me", since the poll is not anonymous.
        QVERIFY(sheet.tiles().at(1)->toolTip().contains(u"me"_s));
        Poll closed = p;
        // A closing time a day in the past makes the poll closed, and the row for adding an option
        // is hidden.
        closed.expiresAt = QDateTime::currentDateTimeUtc().addDays(-1);
        PollVoteSheet noAdd(u"g"_s, closed, {}, {}, true, nullptr, window_.get());
        QVERIFY(noAdd.addRow()->isHidden());
        Poll anonymous = makePoll(2, false, true);
        // In an anonymous poll the tiles carry no voter names, so the tooltip stays empty.
        PollVoteSheet anon(u"g"_s, anonymous, votesOf({{u"x"_s, 0}}), {}, true, nullptr, window_.get());
        QVERIFY(anon.tiles().at(0)->toolTip().isEmpty());
    }

    void votersSheet()
    {
        Poll p = makePoll(3);
        // Four votes in total: two on option 0, one on option 1, and one on index 9, which matches
        // no option.
        QList<PollVote> votes = votesOf({{u"me"_s, 0}, {u"b"_s, 0}, {u"c"_s, 1}, {u"d"_s, 9}});
        // Without a display name the voter is shown with the generic "Người dùng" label.
        votes[1].displayName.reset();
        PollVotersView v(p, votes, u"me"_s, true);
        // Percentages use all four votes: 2 of 4 is 50 % and 1 of 4 is 25 %, and the out-of-range
        // vote adds to the total but lists under no option. The signed-in user's row is marked
        // "Bạn", and an empty option says nobody chose it.
        QCOMPARE(v.rowTexts(),
            (QStringList {u"Lựa chọn 1 | 2 phiếu · 50%"_s, u"me | Bạn"_s, u"Người dùng"_s,
                u"Lựa chọn 2 | 1 phiếu · 25%"_s, u"c"_s, u"Lựa chọn 3 | 0 phiếu · 0%"_s, u"Chưa có ai chọn"_s}));
        // With no signed-in user no row is marked "Bạn", even for the voter "me".
        PollVotersView signedOut(p, votes, QString(), false);
        QVERIFY(!signedOut.rowTexts().join(u',').contains(u"Bạn"_s));
        // An anonymous poll replaces the whole list with one line saying who chose what cannot be
        // seen.
        PollVotersView anon(makePoll(2, false, true), votes, u"me"_s, true);
        QCOMPARE(anon.rowTexts(), QStringList {u"Cuộc bình chọn này ẩn danh — không xem được ai đã chọn gì."_s});
    }

    void votersSheetShowsPictures()
    {
        // A voter with a picture shows it, not the initials.
        QTemporaryDir cache;
        ImageLoader images;
        const QString url = u"https://pictures.invalid/me.png"_s;
        cachePicture(images, cache.path(), url, QColor(200, 30, 30));
        QList<PollVote> votes = votesOf({{u"me"_s, 0}});
        votes[0].avatarUrl = url;
        // The loader is passed last, so the sheet asks it for avatars. The view is shown for real
        // because the check reads the painted viewport.
        PollVotersView v(makePoll(2), votes, u"me"_s, true, &images);
        v.resize(400, 400);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Row 0 is option 1's header and row 1 is the first voter. The point 34 px across and 26
        // px down is taken to lie inside that voter's avatar.
        const QPoint face = v.view()->rowRect(1).topLeft() + QPoint(34, 26);
        // Grabbing repaints the viewport each try, so the comparison succeeds once the picture has
        // been decoded and drawn over the initials.
        QTRY_COMPARE(v.view()->viewport()->grab().toImage().pixelColor(face).rgb(), QColor(200, 30, 30).rgb());
    }
};

// ---------------------------------------------------------------------------------------------

// Saving and extracting through a room's bubble states, offscreen, with the cache filled first.
class TestFileCards : public QObject {
    Q_OBJECT
    QTemporaryDir root_;
    // The container, fakes and bubble states are rebuilt for each test, while root_ lives for the
    // whole class, so files written under it stay between tests.
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    // The same fake object is returned by the provider, so a test changes its answers through
    // dialogs_ and sees `asked` rise.
    std::shared_ptr<FakeDialogs> dialogs_;
    std::shared_ptr<FileDownloadService> downloads_;
    // Owned by window_ through Qt parenting, so it is destroyed when the window is reset in
    // cleanup.
    RoomBubbleStates* states_ = nullptr;

    Message fileMessage(const QString& id, FileMetadata file)
    {
        Message m;
        m.id = id;
        m.contentType = file.isFolder ? ContentType::File : ContentType::File;
        // The metadata uses the same JSON keys a stored message carries. "is_folder" is added only
        // for folders, so a plain file has no such key.
        QJsonObject meta {{"file_name", file.fileName}, {"file_size", file.fileSize}, {"url", file.url},
            {"mime_type", file.mimeType}};
        if (file.isFolder)
            meta.insert("is_folder", true);
        m.metadata = meta;
        return m;
    }
    QString cacheWith(const QString& url, const QString& name, const QByteArray& bytes)
    {
        // The bytes go exactly where the download service would cache this URL and name, so a
        // later save finds them and needs no network.
        const QString path = downloads_->localPathFor(url, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Returns the toast banner currently shown on the test window, or null when none is shown;
    // tests use null to mean no toast appeared.
    AppToastBanner* toast() { return AppToastBanner::current(window_.get()); }

private slots:
    void initTestCase()
    {
        // Qt's standard-path test mode is turned on before any service asks for a location.
        QStandardPaths::setTestModeEnabled(true);
        ModalRoute::setAnimationsEnabled(false);
    }
    void init()
    {
        container_ = std::make_unique<state::ProviderContainer>();
        dialogs_ = std::make_shared<FakeDialogs>();
        // Downloads are cached under root_/docs and temporary files go to root_/tmp, both inside
        // the class's temporary directory.
        downloads_ = std::make_shared<FileDownloadService>(root_.filePath(u"docs"_s), root_.filePath(u"tmp"_s));
        auto dialogs = dialogs_;
        auto downloads = downloads_;
        // Each provider the bubble states read is replaced: the fake dialogs, this test's download
        // service, a folder extractor that uses the same tmp directory, and a fixed signed-in user
        // "me".
        container_->overrideWith(
            fileDialogsProvider, [dialogs](state::Ref&) -> std::shared_ptr<FileDialogs> { return dialogs; });
        container_->overrideWith(fileDownloadServiceProvider, [downloads](state::Ref&) { return downloads; });
        const QString tmp = root_.filePath(u"tmp"_s);
        container_->overrideWith(
            folderArchiveServiceProvider, [tmp](state::Ref&) { return std::make_shared<FolderArchiveService>(tmp); });
        container_->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(u"me"_s); });
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        state::attachContainer(window_.get(), container_.get());
        window_->show();
        // The bubble states are built after the container is attached to the window and take the
        // window as parent, for room "g".
        states_ = new RoomBubbleStates(*container_, u"g"_s, window_.get());
    }
    void cleanup()
    {
        // The window goes first, destroying the bubble states it owns while the container they
        // reference still exists; the container goes after.
        window_.reset();
        container_.reset();
    }

    void saveWithADialogAndWithNone()
    {
        const QString url = u"https://files.example/b/bao cao.pdf"_s;
        // The name starts with "../". The save without a dialog must still land directly inside
        // Downloads, as shown by "bao cao (1).pdf" below.
        FileMetadata pdf {.fileName = u"../bao cao.pdf"_s, .fileSize = 3, .url = url};
        // The cache already holds the file (nothing to download); no card was drawn, so no
        // earlier copy is known.
        const QString cached = cacheWith(url, u"bao cao.pdf"_s, "PDF");
        const Message m = fileMessage(u"m1"_s, pdf);

        // Cancelled: nothing, no toast.
        dialogs_->save = {FileDialogs::Outcome::Cancelled, {}};
        // tl::test::wait runs the event loop until the returned task finishes, so the state can be
        // checked right after.
        tl::test::wait(states_->saveFile(m.id, pdf));
        // A cancelled save marks nothing as downloaded and shows no toast.
        QVERIFY(!states_->fileState(m.id).downloaded);
        QVERIFY(!toast());

        // A chosen path, in a folder whose name reads like a failure: still a success toast.
        const QString chosenDir = root_.filePath(u"thất bại"_s);
        QDir().mkpath(chosenDir);
        dialogs_->save = {FileDialogs::Outcome::Chosen, chosenDir + u"/copy.pdf"_s};
        tl::test::wait(states_->saveFile(m.id, pdf));
        QVERIFY(states_->fileState(m.id).downloaded);
        // The chosen path becomes the card's local path exactly as the dialog returned it.
        QCOMPARE(*states_->fileState(m.id).localPath, chosenDir + u"/copy.pdf"_s);
        // The folder's name reads like a failure, yet the toast type and its "Đã lưu: " prefix
        // show that success comes from the outcome, not from the text of the path.
        QVERIFY(toast());
        QCOMPARE(toast()->type(), AppToastType::Success);
        QVERIFY(toast()->message().startsWith(u"Đã lưu: "_s));

        // No dialog: a unique name in Downloads, as one safe segment.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir().mkpath(downloads);
        // An empty file under the plain name already exists in Downloads, so the save without a
        // dialog must choose "(1)".
        QFile(downloads + u"/bao cao.pdf"_s).open(QIODevice::WriteOnly);
        const QString id2 = u"m2"_s;
        // Unavailable means no dialog can be shown, which sends the save straight to Downloads
        // under a free name.
        dialogs_->save = {FileDialogs::Outcome::Unavailable, {}};
        tl::test::wait(states_->saveFile(id2, pdf));
        QCOMPARE(*states_->fileState(id2).localPath, downloads + u"/bao cao (1).pdf"_s);
        QFile saved(downloads + u"/bao cao (1).pdf"_s);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file holds the bytes copied from the cache, the three bytes "PDF".
        QCOMPARE(saved.readAll(), QByteArray("PDF"));
        // Remembered across rooms (and restarts): a new card finds the last saved copy by itself,
        // before the cache copy.
        QFile::remove(cached);
        // A fresh RoomBubbleStates on the same container has seen no earlier save, yet drawing a
        // card for the same file finds the saved copy.
        auto again = std::make_unique<RoomBubbleStates>(*container_, u"g"_s, window_.get());
        QVERIFY(again->contentFor(fileMessage(u"m9"_s, pdf), false, AppTheme::light()));
        // The earlier copy is found asynchronously, so QTRY waits until the state marks the card
        // as downloaded.
        QTRY_VERIFY(again->fileState(u"m9"_s).downloaded);
        QCOMPARE(*again->fileState(u"m9"_s).localPath, downloads + u"/bao cao (1).pdf"_s);
        // Downloads is emptied so later tests do not find this file.
        QDir(downloads).removeRecursively();
    }

    void extractAFolderAndRefuseAHostileOne()
    {
        const QString url = u"https://files.example/b/tai lieu.zip"_s;
        FileMetadata zip {.fileName = u"tai lieu.zip"_s, .fileSize = 10, .url = url};
        zip.isFolder = true;
        // The zip is written straight into the cache path for its URL, so extraction reads it
        // without downloading.
        const QString cached = downloads_->localPathFor(url, u"tai lieu.zip"_s);
        QDir().mkpath(QFileInfo(cached).absolutePath());
        // Two regular entries, one inside a subdirectory, so extraction has to create "con".
        writeZip(cached, {"a.txt", "con/b.txt"});
        const QString target = root_.filePath(u"out"_s);
        QDir().mkpath(target);

        dialogs_->folder = {FileDialogs::Outcome::Cancelled, {}};
        // A cancelled folder pick leaves no saved directory.
        tl::test::wait(states_->extractFolder(u"z1"_s, zip));
        QVERIFY(!states_->fileState(u"z1"_s).savedDir);

        dialogs_->folder = {FileDialogs::Outcome::Chosen, target};
        tl::test::wait(states_->extractFolder(u"z1"_s, zip));
        // The archive unpacks into a new directory named after the file without ".zip", inside the
        // picked target, and keeps the nested path.
        QCOMPARE(*states_->fileState(u"z1"_s).savedDir, target + u"/tai lieu"_s);
        QVERIFY(QFileInfo::exists(target + u"/tai lieu/con/b.txt"_s));
        QCOMPARE(toast()->type(), AppToastType::Success);
        QVERIFY(toast()->message().startsWith(u"Đã giải nén: "_s));

        // A second card of a hostile archive: refused, the failure toast, nothing outside.
        const QString evilUrl = u"https://files.example/b/evil.zip"_s;
        FileMetadata evil {.fileName = u"evil.zip"_s, .url = evilUrl};
        evil.isFolder = true;
        const QString evilCached = downloads_->localPathFor(evilUrl, u"evil.zip"_s);
        QDir().mkpath(QFileInfo(evilCached).absolutePath());
        // The second entry climbs two levels up from wherever it is unpacked.
        writeZip(evilCached, {"ok.txt", "../../evil.txt"});
        tl::test::wait(states_->extractFolder(u"z2"_s, evil));
        // The whole extraction is refused: no saved directory is set and the error toast replaces
        // the success toast.
        QVERIFY(!states_->fileState(u"z2"_s).savedDir);
        QCOMPARE(toast()->type(), AppToastType::Error);
        QCOMPARE(toast()->message(), u"Tải và giải nén thư mục thất bại"_s);
        // Neither root_ nor the target's parent received the climbing entry.
        QVERIFY(!QFileInfo::exists(root_.filePath(u"evil.txt"_s)));
        QVERIFY(!QFileInfo::exists(target + u"/../evil.txt"_s));
    }

    // Drawing many cards reads nothing from the disk: their earlier copies (saved places, the
    // cache, Downloads) are found by a worker and arrive with one repaint, once per card.
    void earlierCopiesComeFromAWorker()
    {
        // Cards whose index divides by 3 have a cache copy, those with remainder 1 have a file in
        // Downloads, and those with remainder 2 have neither. Card 5 (5 % 3 == 2), for example,
        // must stay not downloaded.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir().mkpath(downloads);
        QList<Message> cards;
        for (int i = 0; i < 200; ++i) {
            const QString url = u"https://files.example/c/%1.pdf"_s.arg(i);
            FileMetadata f {.fileName = u"tep %1.pdf"_s.arg(i), .fileSize = 3, .url = url};
            if (i % 3 == 0)
                cacheWith(url, f.fileName, "PDF");
            else if (i % 3 == 1)
                QFile(downloads + u"/"_s + f.fileName).open(QIODevice::WriteOnly);
            cards.append(fileMessage(u"c%1"_s.arg(i), f));
        }
        // Counting repaint signals shows how many times found copies were reported back.
        QSignalSpy repaints(states_, &RoomBubbleStates::repaint);
        for (const Message& m : cards)
            QVERIFY(states_->contentFor(m, false, AppTheme::light()));
        // Right after drawing nothing is marked, which shows the lookup did not run during
        // contentFor.
        for (const Message& m : cards)
            QVERIFY(!states_->fileState(m.id).downloaded); // nothing known before the worker answers
        // The last two cards are the latest to be looked up. One of them, 198 (198 % 3 == 0), has
        // a copy, so waiting for either means the answers have arrived.
        QTRY_VERIFY(states_->fileState(u"c198"_s).downloaded || states_->fileState(u"c199"_s).downloaded);
        QTRY_VERIFY(!repaints.isEmpty());
        // At most two repaints for 200 cards means the answers arrive batched, not once per card.
        QVERIFY(repaints.size() <= 2);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(states_->fileState(u"c%1"_s.arg(i)).downloaded, i % 3 != 2);
        // Drawn again while scrolling: nothing is looked up again.
        repaints.clear();
        for (const Message& m : cards)
            states_->contentFor(m, false, AppTheme::light());
        // Drawing the same cards again must start no new lookup, so 50 ms passes without a
        // repaint.
        QTest::qWait(50);
        QVERIFY(repaints.isEmpty());
        QDir(downloads).removeRecursively();
    }

    void emptyUrlDoesNothing()
    {
        // The file has a name but no URL.
        FileMetadata none {.fileName = u"x.pdf"_s};
        const Message m = fileMessage(u"e1"_s, none);
        states_->contentFor(m, false, AppTheme::light());
        // Tapping the card's body and toggling playback must both stop early: no player is made
        // and no toast shows.
        states_->activate(m, FileCardContent::Body);
        tl::test::wait(states_->toggleClip(u"e1"_s, none));
        QVERIFY(!states_->player(u"e1"_s));
        QVERIFY(!toast());
    }
};

// ---------------------------------------------------------------------------------------------

class TestBotPosts : public QObject {
    Q_OBJECT
    std::shared_ptr<BubbleEnvironment> env(bool wide)
    {
        // Wide environments report a 1200-px window and narrow ones 600 px, with the light theme
        // by default.
        auto e = std::make_shared<BubbleEnvironment>();
        e->theme = AppTheme::light();
        e->wide = wide;
        e->windowWidth = wide ? 1200 : 600;
        return e;
    }
    static Message post(const QString& id, const QString& type, const QString& content, QJsonObject meta = {})
    {
        QJsonObject row {{"id", id}, {"group_id", "g"}, {"sender_id", "bot"}, {"content", content},
            {"content_type", type}, {"metadata", meta}, {"created_at", "2026-01-01T08:00:00Z"}};
        return Message::fromJson(row);
    }
    // One post card on a list of its own in a window.
    struct CardList : list::ListSource {
        // The list shows exactly one row, the card passed in. `highlighted` is returned for every
        // row, so a test can switch the menu highlight on.
        std::vector<std::unique_ptr<MessageBubble>> rows;
        bool highlighted = false;
        QWidget window;
        list::ListView* view = nullptr;
        CardList(std::unique_ptr<MessageBubble> card, QSize size)
        {
            rows.push_back(std::move(card));
            window.resize(size);
            // The view is a child of the window and pinned to the top edge, so the single card
            // starts at y 0 of the viewport.
            view = new list::ListView(&window);
            view->resize(size);
            view->setStickyEdge(list::Edge::Top);
            view->setSource(this);
        }
        int rowCount() const override { return int(rows.size()); }
        const list::ListRow& rowAt(int i) const override { return *rows[size_t(i)]; }
        list::RowFlags rowFlags(int) const override { return {.highlighted = highlighted}; }
    };

private slots:
    void sanitize_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Inside a double-quoted style, background-image is dropped while color and padding stay,
        // in their order.
        QTest::newRow("inline style") << u"<p style=\"color:red;background-image:url(x);padding:4px\">a</p>"_s
                                      << u"<p style=\"color:red;padding:4px\">a</p>"_s;
        // A style element is removed with its contents whatever the tag's case, and even when its
        // rules span lines.
        QTest::newRow("style element, any case, across lines")
            << u"x<STYLE type=\"t\">p{\ncolor:red}</Style>y"_s << u"xy"_s;
        // A style attribute in single quotes is left as written.
        QTest::newRow("single quotes stay")
            << u"<p style='background-image:url(x)'>a</p>"_s << u"<p style='background-image:url(x)'>a</p>"_s;
        // The attribute name is matched in any case, and a background holding a gradient goes
        // while the colour stays.
        QTest::newRow("gradient dropped")
            << u"<span STYLE=\"background:linear-gradient(red,blue);color:#0E9F5D\">a</span>"_s
            << u"<span STYLE=\"color:#0E9F5D\">a</span>"_s;
        // Background colour and height are removed from a boxed div, which keeps only its text
        // colour; its class stays.
        QTest::newRow("boxed div loses its look")
            << u"<div class=\"the\" style=\"background-color:#000;height:9px;color:red\">a</div>"_s
            << u"<div class=\"the\" style=\"color:red\">a</div>"_s;
    }
    void sanitize()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(botpost::sanitizeHtml(html), expected);
    }

    void mediaSizes()
    {
        // Wide layouts allow pictures 320 px high whatever the width. Narrow ones depend on width:
        // 1000 gives 320, 800 gives 272 and 500 gives 200.
        QCOMPARE(botpost::mediaMaxHeight(true, 500), 320);
        QCOMPARE(botpost::mediaMaxHeight(false, 1000), 320);
        QCOMPARE(botpost::mediaMaxHeight(false, 500), 200);
        QCOMPARE(botpost::mediaMaxHeight(false, 800), 272);
        QCOMPARE(botpost::decodeWidth(1920, 1.0, 2.0), 1080);
        QCOMPARE(botpost::decodeWidth(600, 0.5, 1.5), 450);
        QCOMPARE(botpost::decodeWidth(0, 1.0, 1.0), 1);
        // With three cells in 302×200, the third sits at (152, 101) and measures 150×99. Two
        // 150-px columns with a 2-px gap account for x 152.
        QCOMPARE(botpost::gridCells(3, 302, 200).at(2), QRectF(152, 101, 150, 99));
        QCOMPARE(botpost::gridAspect(2), 2.0);
    }

    // Seven pictures: four cells, the fourth covered by "+3" and opening the fourth picture.
    void gridAndComments()
    {
        QJsonArray files;
        // Seven pictures with the same file, URL and 10×10 size; only their number matters to the
        // grid.
        for (int i = 0; i < 7; ++i)
            files.append(
                QJsonObject {{"file_name", "a.png"}, {"url", "https://x/a.png"}, {"width", 10}, {"height", 10}});
        const Message m = post(u"m7"_s, u"image"_s, QString(), {{"files", files}});
        QList<Message> comments;
        for (int i = 0; i < 5; ++i)
            comments.append(post(u"c%1"_s.arg(i), u"text"_s, u"ý kiến %1"_s.arg(i)));
        // The last comment is recalled; its line shows the recalled text instead of its content.
        comments[4].recalled = true;
        // A wide card with five comments, painted once so the layout has run before a point is
        // hit-tested.
        BotPostCard card(m, {}, env(true), comments, false, true);
        const int width = 800;
        const int h = card.heightForWidth(width);
        QVERIFY(h > 0);
        const QRectF cardBox = card.cardRect(width);
        QImage image(width, h, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        const AppTheme theme = AppTheme::light();
        card.paint(p, list::RowPaintContext {theme, theme.lists, width, h, QRect(0, 0, width, h)});
        p.end();
        // The fourth cell: bottom right of the grid under the header.
        const int gridTop = int(cardBox.top() + 12 + 26 + 10);
        const int right = int(cardBox.right() - 14 - 10);
        const int action = card.actionAt(QPoint(right, gridTop + 250), width);
        // That cell is the one covered by "+3", and it opens picture index 3, the fourth.
        QCOMPARE(bubbleActionKind(action), BubbleAction::Image);
        QCOMPARE(bubbleActionIndex(action), 3);
        // Only the last three of five comments are listed, after a line that offers the two hidden
        // ones; the last line counts all five replies and offers to add one.
        QCOMPARE(card.commentLines(),
            (QStringList {u"Xem thêm 2 phản hồi…"_s, u"Người dùng  ý kiến 2"_s, u"Người dùng  ý kiến 3"_s,
                u"Người dùng  Bình luận đã thu hồi"_s, u"5 phản hồi  ·  Thêm bình luận"_s}));
        // With no comments and the fifth argument true, the card shows a single comment entry
        // line.
        BotPostCard none(post(u"t"_s, u"text"_s, u"Chào"_s), {}, env(false), {}, true, true);
        QCOMPARE(none.commentLines(), QStringList {u"Bình luận"_s});
        BotPostCard html(
            post(u"h"_s, u"html"_s,
                u"<style>p{}</style><p style=\"background-image:url(https://x/y.png)\">Xin chào</p><img src=\"file:///etc/passwd\">"_s),
            {}, env(true), {}, false, false);
        // The HTML post loses the background-image URL, the file: link and the img element once
        // sanitised.
        QVERIFY(!html.sanitizedHtml().contains(u"url("_s));
        QVERIFY(!html.sanitizedHtml().contains(u"file:"_s));
        QVERIFY(!html.sanitizedHtml().contains(u"<img"_s));
    }

    // The post's card lays the row's search mark or jump flash on itself: its opaque surface
    // would hide the mark laid under the row.
    void cardShowsItsMark()
    {
        auto e = env(true);
        // The mark is the light theme's search highlight colour.
        const QColor mark = AppTokens::searchHighlight(false);
        QString marked;
        // The tint callback captures `marked` by reference, so changing that string between paints
        // changes which card is marked.
        e->cardTint = [&marked, mark](const QString& id) { return id == marked ? mark : QColor(); };
        BotPostCard card(post(u"p1"_s, u"text"_s, u"Chào cả nhóm"_s), {}, e, {}, false, true);
        const int width = 600, h = card.heightForWidth(width);
        const AppTheme theme = AppTheme::light();
        const auto inside = [&] {
            QImage image(width, h, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            card.paint(p, list::RowPaintContext {theme, theme.lists, width, h, QRect(0, 0, width, h)});
            p.end();
            const QRectF box = card.cardRect(width);
            // The point is 20 px left of the card's right edge and 6 px above its bottom, inside
            // the card's surface, away from its text.
            return image.pixelColor(QPoint(int(box.right() - 20), int(box.bottom() - 6))).rgb();
        };
        // Unmarked, the sample shows white, as painted on the white image; after marking p1 it
        // must differ.
        QCOMPARE(inside(), QColor(Qt::white).rgb());
        marked = u"p1"_s;
        QVERIFY(inside() != QColor(Qt::white).rgb());
    }

    // Web links in a text post and in its comments open like any message's; mentions are marked
    // but inert.
    void linksInTextAndComments()
    {
        Message comment = post(u"c1"_s, u"text"_s, u"xem https://viec.invalid/b nhé"_s);
        // The comment's author is named "Lan", the name the post mentions.
        comment.sender.displayName = u"Lan"_s;
        // The post ends with a mention followed by a zero-width space; the test expects no link to
        // come from it.
        BotPostCard card(post(u"p2"_s, u"text"_s, u"Chi tiết https://viec.invalid/a gửi @Lan\u200B"_s), {}, env(true),
            {comment}, true, true);
        const int width = 700, h = card.heightForWidth(width);
        QSet<QString> links;
        // Every third pixel across and every second down is probed, which collects every link the
        // card exposes.
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < width; x += 3)
                if (const QString link = card.linkAt(QPoint(x, y), width); !link.isEmpty())
                    links.insert(link);
        // Exactly two links are found: one from the post and one from its comment. The mention
        // gives none.
        QCOMPARE(links, (QSet<QString> {u"https://viec.invalid/a"_s, u"https://viec.invalid/b"_s}));
    }

    // A topic post's author avatar and each shown comment's avatar act; a bot's badge does not.
    // A picture's caption stands below it.
    void avatarsAndCaption()
    {
        QList<Message> comments;
        for (int i = 0; i < 4; ++i)
            comments.append(post(u"c%1"_s.arg(i), u"text"_s, u"ý kiến"_s));
        const int width = 700;
        // Four comments are given, yet only the last three show, so comment 0 has no avatar box
        // below.
        BotPostCard topic(post(u"t"_s, u"text"_s, u"Chào"_s), {}, env(true), comments, true, true);
        const QRect face = topic.avatarRect(width);
        QVERIFY(!face.isEmpty());
        // The author's avatar reports the Avatar action.
        QCOMPARE(bubbleActionKind(topic.actionAt(face.center(), width)), BubbleAction::Avatar);
        QVERIFY(topic.commentAvatarRect(0, width).isEmpty()); // not shown: only the last three are
        for (int i = 1; i < 4; ++i) {
            const QRect r = topic.commentAvatarRect(i, width);
            QVERIFY(!r.isEmpty());
            const int action = topic.actionAt(r.center(), width);
            QCOMPARE(bubbleActionKind(action), BubbleAction::Content);
            // Each shown comment's avatar reports a Content action whose index is CommentAvatar
            // plus the comment's position in the list, here 1 to 3.
            QCOMPARE(bubbleActionIndex(action), BotPostCard::CommentAvatar + i);
        }
        // Built with the fifth argument false, the card has no avatar box, so there is nothing to
        // click there.
        BotPostCard bot(post(u"b"_s, u"text"_s, u"Chào"_s), {}, env(true), {}, false, true);
        QVERIFY(bot.avatarRect(width).isEmpty());

        const QJsonObject picture {{"file_name", "a.png"}, {"url", "https://x/a.png"}, {"width", 100}, {"height", 50}};
        QJsonObject captioned = picture;
        captioned.insert("caption", u"Sơ đồ hệ thống mới"_s);
        BotPostCard plain(post(u"p"_s, u"image"_s, QString(), picture), {}, env(true), {}, false, true);
        BotPostCard withCaption(post(u"q"_s, u"image"_s, QString(), captioned), {}, env(true), {}, false, true);
        // The caption adds at least 27 px of height to the same picture, the two numbers the test
        // adds as 6 + 21.
        QVERIFY(withCaption.heightForWidth(width) >= plain.heightForWidth(width) + 6 + 21);
    }

    void commentAuthorsShowPictures()
    {
        // A comment's author shows their picture once the window's loader has it.
        QTemporaryDir cache;
        ImageLoader images;
        const QString url = u"https://pictures.invalid/author.png"_s;
        const QColor colour(200, 30, 30);
        cachePicture(images, cache.path(), url, colour);
        auto e = env(true);
        // The environment's loader is the one whose cache holds the author's picture, so the card
        // can find it there.
        e->images = &images;
        Message comment = post(u"c1"_s, u"text"_s, u"ý kiến"_s);
        comment.sender.displayName = u"Lan"_s;
        comment.sender.avatarUrl = url;
        BotPostCard card(post(u"t"_s, u"text"_s, u"Chào"_s), {}, e, {comment}, true, true);
        const int width = 600, h = card.heightForWidth(width);
        const AppTheme theme = AppTheme::light();
        const auto shows = [&] {
            QImage image(width, h, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            card.paint(p, list::RowPaintContext {theme, theme.lists, width, h, QRect(0, 0, width, h)});
            p.end();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < width; ++x)
                    if (image.pixelColor(x, y).rgb() == colour.rgb())
                        return true;
            return false;
        };
        // The first paint shows initials while the picture loads; QTRY repaints until a pixel of
        // the picture's exact colour appears.
        QVERIFY(!shows()); // initials while the picture loads
        QTRY_VERIFY(shows());
    }

    // Screenshots of an HTML post and a text post with comments over the wallpaper, light and dark,
    // wide and narrow, under build/screenshots.
    void screenshots()
    {
        // The wallpaper tile is prepared in the background, so the test waits for it before
        // painting any screenshot.
        QTRY_VERIFY(ChatWallpaper::tile().isFinished());
        // The directory sits next to the test binary's directory and is created if missing.
        const QString dir = QCoreApplication::applicationDirPath() + u"/../screenshots"_s;
        QDir().mkpath(dir);
        const QString html = u"<style>p{color:red}</style><div class=\"the\" style=\"background-image:url(x);"
                             u"height:200px\"><h3>Nhắc việc tuần này</h3><p style=\"color:#0E9F5D;font-weight:600\">"
                             u"3 công việc sắp đến hạn</p><ul><li>Báo cáo quý — <b>thứ Năm</b></li><li>Kiểm tra "
                             u"<a href=\"https://viec.invalid\">danh sách việc</a></li></ul></div>"_s;
        QList<Message> comments;
        for (int i = 0; i < 4; ++i) {
            comments.append(post(u"c%1"_s.arg(i), u"text"_s, u"Đã xem, chi tiết ở https://viec.invalid/%1"_s.arg(i)));
            comments.last().sender.displayName = u"Lan"_s;
        }
        for (const bool dark : {false, true}) {
            for (const int width : {1100, 560}) {
                auto e = env(width > 900);
                e->theme = dark ? AppTheme::dark() : AppTheme::light();
                const QString hit = u"t1"_s;
                // Only post t1 is marked, with the search colour for the theme in use, so each
                // screenshot shows one marked card.
                e->cardTint = [hit, dark](const QString& id) {
                    return id == hit ? AppTokens::searchHighlight(dark) : QColor();
                };
                Message htmlPost = post(u"h1"_s, u"html"_s, html);
                htmlPost.sender.displayName = u"Bot Thông báo"_s;
                BotPostCard a(htmlPost, {}, e, {}, false, true);
                BotPostCard b(post(u"t1"_s, u"text"_s, u"Họp giao ban lúc 9 giờ, tài liệu: https://viec.invalid/hop"_s),
                    {}, e, comments, true, true);
                const int ha = a.heightForWidth(width), hb = b.heightForWidth(width);
                // One image holds both cards stacked: the HTML post on top, the text post below
                // it.
                QImage image(width, ha + hb, QImage::Format_ARGB32_Premultiplied);
                QPainter p(&image);
                const QRect all(0, 0, width, ha + hb);
                // The wallpaper covers the whole image first; the painter is then moved down by
                // the first card's height so the second card paints below it.
                ChatWallpaper::paint(p, all, all, dark);
                a.paint(p, list::RowPaintContext {e->theme, e->theme.lists, width, ha, QRect(0, 0, width, ha)});
                p.translate(0, ha);
                b.paint(p, list::RowPaintContext {e->theme, e->theme.lists, width, hb, QRect(0, 0, width, hb)});
                p.end();
                // Four files are written: light and dark, wide (1100 px) and narrow (560 px).
                QVERIFY(image.save(u"%1/bot-posts-%2-%3.png"_s.arg(
                    dir, dark ? u"dark"_s : u"light"_s, width > 900 ? u"wide"_s : u"narrow"_s)));
            }
        }
    }

    // Text posts, HTML posts and captions select with the pointer as a bubble's text does (the
    // same selection, Ctrl+C in the list); the comments below do not.
    void cardsSelectText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<QString>("expected");
        // The selected text should be the post's plain text; HTML tags do not appear in it, and
        // for an image post the caption is what is selected.
        QTest::newRow("text post") << u"text"_s << u"Họp giao ban lúc 9 giờ tại phòng lớn"_s << QJsonObject()
                                   << u"Họp giao ban lúc 9 giờ tại phòng lớn"_s;
        QTest::newRow("html post") << u"html"_s << u"<p>Nhắc việc <b>tuần này</b></p>"_s << QJsonObject()
                                   << u"Nhắc việc tuần này"_s;
        QTest::newRow("caption") << u"image"_s << QString()
                                 << QJsonObject {{"file_name", "a.png"}, {"url", "https://x.invalid/a.png"},
                                        {"width", 100}, {"height", 50}, {"caption", u"Sơ đồ hệ thống mới"_s}}
                                 << u"Sơ đồ hệ thống mới"_s;
    }
    void cardsSelectText()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QJsonObject, meta);
        QFETCH(QString, expected);
        Message comment = post(u"c1"_s, u"text"_s, u"Đã xem kỹ rồi nhé"_s);
        comment.sender.displayName = u"Lan"_s;
        // The card has one comment and is shown in an 800×700 window, so the comment lies below
        // the selectable text.
        CardList rows(std::make_unique<BotPostCard>(post(u"p1"_s, type, content, meta), BubbleFlags {}, env(true),
                          QList<Message> {comment}, true, true),
            QSize(800, 700));
        list::ListView* view = rows.view;
        rows.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows.window));
        // The selection reads rows through the list and finds a message's row by id; only p1 maps
        // to a row, row 0.
        BubbleTextSelection selection(
            view, [&rows](int row) { return rows.rows[size_t(row)].get(); },
            [](const QString& id) { return id == u"p1"_s ? 0 : -1; });
        auto& card = static_cast<BotPostCard&>(*rows.rows[0]);
        const int w = view->viewport()->width();
        const QRect row = view->rowRect(0);
        std::optional<QPoint> start;
        // Scanning every second pixel finds the first point where the card places a text cursor,
        // which becomes the start of the drag.
        for (int y = 0; y < row.height() && !start; y += 2)
            for (int x = 0; x < w && !start; x += 2)
                if (card.textCursorAt(QPoint(x, y), w, false) >= 0)
                    start = QPoint(x, y);
        QVERIFY(start);
        // Nothing at or below the comments is selectable.
        const QRect face = card.commentAvatarRect(0, w);
        QVERIFY(!face.isEmpty());
        for (int y = face.top(); y < row.height(); y += 3)
            for (int x = 0; x < w; x += 3)
                QCOMPARE(card.textCursorAt(QPoint(x, y), w, false), -1);

        const auto paintRow = [&] {
            QImage image(w, row.height(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            const AppTheme& theme = card.environment()->theme;
            card.paint(p, list::RowPaintContext {theme, theme.lists, w, row.height(), QRect(0, 0, w, row.height())});
            return image;
        };
        const QImage plain = paintRow();
        const auto moveHeld = [&](QPoint at) {
            // A move with no button changing but the left button held, which the view reads as a
            // drag continuing.
            QMouseEvent move(
                QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(view->viewport(), &move);
        };
        int clicks = 0;
        // Counts row clicks, so the test can tell a drag from a tap.
        connect(view, &list::ListView::rowClicked, view, [&clicks](int, Qt::KeyboardModifiers) { ++clicks; });
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row.topLeft() + *start);
        moveHeld(row.topLeft() + *start + QPoint(10, 0));
        // The drag ends among the comments, yet the selection stays within the post's text and
        // reaches its end.
        moveHeld(row.topLeft() + QPoint(w - 5, face.top() + 4)); // down among the comments: held to the post
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(w - 5, face.top() + 4));
        const QString chosen = selection.selectedText();
        // The start point may fall just after the first character, so the selected text may be the
        // expected text without that character.
        QVERIFY2(expected.endsWith(chosen) && chosen.size() >= expected.size() - 1, qPrintable(chosen));
        QCOMPARE(clicks, 0); // the drag opened no thread
        // With text selected the row paints differently, which shows the selection highlight is
        // drawn.
        QVERIFY(paintRow() != plain);
        QGuiApplication::clipboard()->clear();
        // Ctrl+C on the list copies the selected text itself.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), chosen);
        // A plain click clears it and still counts as the card's tap.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.topLeft() + *start);
        QVERIFY(!selection.hasSelection());
        QCOMPARE(clicks, 1);
        QVERIFY(paintRow() == plain);
    }

    // The card's mark eases in and out over 300 ms from wherever it is; a card first seen marked
    // shows its mark at once.
    void cardMarkEases()
    {
        qint64 now = 0;
        QStringList repainted;
        // The clock is the variable `now`, so time advances only when the test sets it. Repaint
        // requests are recorded by message id.
        CardTintFade fade([&repainted](const QString& id) { repainted << id; }, [&now] { return now; });
        const QColor mark = AppTokens::searchHighlight(false);
        const auto alpha = [](const QColor& c) { return c.isValid() ? c.alpha() : 0; };
        QVERIFY(!fade.shown(u"a"_s, {}).isValid());
        // "b" is first seen marked and shows the full mark at once. "a" was first seen unmarked,
        // so marking it starts a fade from alpha 0.
        QCOMPARE(fade.shown(u"b"_s, mark), mark);
        QCOMPARE(alpha(fade.shown(u"a"_s, mark)), 0);
        now = 150;
        // 150 of the 300 ms fade gives half the mark's alpha, within 2.
        QVERIFY(qAbs(alpha(fade.shown(u"a"_s, mark)) - mark.alpha() / 2) <= 2);
        QVERIFY(fade.isFading(u"a"_s));
        now = 300;
        QCOMPARE(fade.shown(u"a"_s, mark), mark);
        QVERIFY(!fade.isFading(u"a"_s));
        // At 400 "a" is unmarked, but the fade starts from full and is half way at 550.
        now = 400;
        QCOMPARE(alpha(fade.shown(u"a"_s, {})), mark.alpha());
        now = 550;
        QVERIFY(qAbs(alpha(fade.shown(u"a"_s, {})) - mark.alpha() / 2) <= 2);
        // The repaint callback is driven from the event loop, so QTRY spins it until "a" has been
        // reported.
        QTRY_VERIFY(repainted.contains(u"a"_s)); // its row is repainted while it fades
        // Turned back half way: from where it had got to.
        QVERIFY(qAbs(alpha(fade.shown(u"a"_s, mark)) - mark.alpha() / 2) <= 2);
        now = 850;
        QCOMPARE(fade.shown(u"a"_s, mark), mark);
        // "b" was never fading, so its row never needed a repaint.
        QVERIFY(!repainted.contains(u"b"_s));
        // A jump's target fades in even when first seen marked.
        fade.startUnmarked(u"j"_s);
        QCOMPARE(alpha(fade.shown(u"j"_s, mark)), 0);
        now = 1000;
        QVERIFY(qAbs(alpha(fade.shown(u"j"_s, mark)) - mark.alpha() / 2) <= 2);
    }

    // A single picture that fails to load becomes an 80-px error box; the card knows its layout
    // is stale once the loader has given up on the picture.
    void failedPictureBox()
    {
        QTemporaryDir cache;
        ImageLoader images;
        images.setCacheDirectory(cache.path());
        const QString url = u"https://pictures.invalid/broken.png"_s;
        // The cached bytes are not an image, so decoding fails and the loader gives up on this
        // URL.
        images.insert(url, "not a picture");
        auto e = env(true);
        e->images = &images;
        const QJsonObject picture {{"file_name", "a.png"}, {"url", url}, {"width", 200}, {"height", 100}};
        const int width = 800;
        BotPostCard before(post(u"p"_s, u"image"_s, QString(), picture), {}, e, {}, false, true);
        // Before the failure the picture gets its full wide slot of 320 px, and the layout is not
        // stale.
        const int tall = before.heightForWidth(width);
        QVERIFY(!before.pictureLayoutStale());
        QImage image(width, tall, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        const AppTheme theme = AppTheme::light();
        // Painting asks the loader for the picture; only then can it fail.
        before.paint(p, list::RowPaintContext {theme, theme.lists, width, tall, QRect(0, 0, width, tall)});
        p.end();
        QTRY_VERIFY(images.hasFailed(url));
        // The card built before the failure now reports that its layout no longer fits.
        QVERIFY(before.pictureLayoutStale());
        BotPostCard after(post(u"p"_s, u"image"_s, QString(), picture), {}, e, {}, false, true);
        // A card built after the failure reserves 80 px instead of 320, so its height drops by
        // 240.
        QCOMPARE(after.heightForWidth(width), tall - (320 - 80)); // the picture was 320 high (wide)
        QVERIFY(!after.pictureLayoutStale());
    }

    // The wallpaper copied straight into an image gives the pixels the painter would draw, keeps
    // to the part of a window being repainted, and leaves the rest alone.
    void wallpaperCopyMatchesPainting_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("clip");
        // The cases cover an opaque and a translucent format, a translated painter, and a clip
        // that reaches past the area's edges.
        QTest::newRow("whole, opaque") << QImage::Format_RGB32 << QPoint() << QRect(0, 0, 600, 400);
        QTest::newRow("a row, translucent format")
            << QImage::Format_ARGB32_Premultiplied << QPoint() << QRect(0, 130, 600, 72);
        QTest::newRow("moved painter, partly outside")
            << QImage::Format_RGB32 << QPoint(30, 20) << QRect(-10, 300, 700, 300);
    }
    void wallpaperCopyMatchesPainting()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QPoint, offset);
        QFETCH(QRect, clip);
        QTRY_VERIFY(ChatWallpaper::tile().isFinished());
        const QRect area(0, 0, 600, 400);
        const auto paint = [&](bool copied, const QRegion& system) {
            QImage image(1300, 900, format);
            // A device pixel ratio of 2 on a 1300×900 image covers the 600×400 area in device
            // pixels with room for the offset. Magenta marks every pixel the wallpaper leaves
            // alone.
            image.setDevicePixelRatio(2);
            image.fill(Qt::magenta);
            // A system clip limits painting to the exposed parts of the device, as a window
            // repaint would.
            if (!system.isEmpty())
                image.paintEngine()->setSystemClip(system);
            QPainter p(&image);
            p.translate(offset);
            // Setting a clip of the painter's own makes the wallpaper draw through the painter,
            // which gives the reference image; without it, the copy path is used.
            if (!copied) // a clip of the painter's own makes it draw
                p.setClipRect(QRect(-1000, -1000, 3000, 3000));
            ChatWallpaper::paint(p, area, clip, false);
            return image;
        };
        const QImage drawn = paint(false, {});
        // Copying must produce the same pixels as painting through the painter.
        QCOMPARE(paint(true, {}), drawn);
        // Two exposed stretches of the device: only they change.
        const QRegion exposed = QRegion(0, 0, 1300, 300) + QRegion(100, 500, 400, 200);
        const QImage part = paint(true, exposed);
        for (int y = 0; y < part.height(); y += 3) {
            for (int x = 0; x < part.width(); x += 3) {
                const QPoint at(x, y);
                // Every third pixel is checked. Inside the exposed region it matches the painted
                // image, and outside it stays magenta.
                QCOMPARE(part.pixel(at), exposed.contains(at) ? drawn.pixel(at) : QColor(Qt::magenta).rgb());
            }
        }
    }

    // The list paints no background under a card's opaque surface, and all of it around the card
    // and under a card whose surface the menu's highlight makes translucent.
    void noBackgroundUnderOpaqueCards()
    {
        CardList rows(std::make_unique<BotPostCard>(post(u"p1"_s, u"text"_s, u"Họp giao ban lúc 9 giờ"_s),
                          BubbleFlags {}, env(true), QList<Message> {}, false, true),
            QSize(700, 400));
        list::ListView* view = rows.view;
        QRegion painted;
        // The background painter records each region it is asked to fill, so the test sees where
        // the list painted background.
        view->setBackgroundPainter([&painted](QPainter& p, const QRect& clip) {
            painted += clip;
            p.fillRect(clip, Qt::darkGreen);
        });
        rows.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows.window));
        const QRect all = view->viewport()->rect();
        const auto repaint = [&] {
            painted = QRegion();
            view->viewport()->repaint();
        };
        repaint();
        const AppTheme& theme = rows.rows[0]->environment()->theme;
        const list::RowPaintContext plain {theme, theme.lists, all.width(), view->rowRect(0).height(), all};
        // The card's opaque rectangle is given in row coordinates and is moved into viewport
        // coordinates using the row's position.
        const QRect opaque = rows.rows[0]->opaqueRect(plain).translated(view->rowRect(0).topLeft());
        QVERIFY(opaque.height() > 20 && opaque.width() > all.width() - 40);
        // No background is painted under the opaque surface, and together the two cover the whole
        // viewport exactly.
        QVERIFY(!painted.intersects(opaque));
        QCOMPARE(painted + opaque, QRegion(all));
        // Highlighting makes the card's surface translucent, so the whole viewport gets background
        // again.
        rows.highlighted = true;
        repaint();
        QCOMPARE(painted, QRegion(all));
    }

    void wallpaper()
    {
        QTRY_VERIFY(ChatWallpaper::tile().isFinished());
        QVERIFY(!ChatWallpaper::tile().result().isNull());
        // The tile is 240 units scaled by 1.6 and rounded up: ceil(384) = 384 px wide.
        QCOMPARE(ChatWallpaper::tile().result().width(), int(std::ceil(240 * 1.6)));
        const QImage t = ChatWallpaper::tintedTile(false, 2.0);
        QCOMPARE(t.width(), 760);
        // Only the doodle's strokes show, in the tint; the rest stays clear.
        bool opaque = false, clear = false;
        // Sampling every seventh pixel checks that each alpha stays at most one step above 0x38.
        // Both drawn and fully clear pixels must occur.
        for (int y = 0; y < t.height(); y += 7) {
            for (int x = 0; x < t.width(); x += 7) {
                const int a = qAlpha(t.pixel(x, y));
                opaque = opaque || a > 0;
                clear = clear || a == 0;
                QVERIFY(a <= 0x38 + 1);
            }
        }
        QVERIFY(opaque && clear);
    }
};

// ---------------------------------------------------------------------------------------------

// Two members on the local backend: one writes, the other's room shows the poll live.
class TestPollsE2e : public QObject {
    Q_OBJECT
    static inline const QString kPassword = u"MatKhau-Phong@2"_s;
    // The backend's address and keys come from env_, while http_ sends raw REST calls as a given
    // user. admin_ creates the two members a_ and b_.
    bt::Env env_;
    std::unique_ptr<bt::Http> http_;
    bt::Session admin_, a_, b_;

    // Each member has a separate client, provider container, window and chat room history, as two
    // app instances would. The history is owned by the window.
    struct Side {
        std::unique_ptr<supabase::SupabaseClient> client;
        std::unique_ptr<state::ProviderContainer> container;
        std::unique_ptr<QWidget> window;
        ChatRoomHistory* history = nullptr;
    };
    Side sa_, sb_;

    void openSide(Side& s, const bt::Session& who, const QString& group)
    {
        // Each side signs in with its own client before any provider reads it, so every request
        // and realtime channel runs as that member.
        supabase::ClientOptions options {.url = QUrl(env_.url), .anonKey = QString::fromLatin1(env_.anonKey)};
        s.client = std::make_unique<supabase::SupabaseClient>(options);
        tl::test::wait(s.client->auth().signInWithPassword(who.email, kPassword));
        s.container = std::make_unique<state::ProviderContainer>();
        auto* c = s.client.get();
        // The backend client, the current user and an empty profile are injected, so the room
        // reads this member's data without going through the app's sign-in flow.
        s.container->overrideWith(backendClientProvider, [c](state::Ref&) -> supabase::SupabaseClient* { return c; });
        const QString id = who.userId;
        s.container->overrideWith(currentUserIdProvider, [id](state::Ref&) { return std::optional<QString>(id); });
        s.container->overrideWith(currentProfileProvider, [](state::Ref&) { return std::optional<Profile>(); });
        s.window = std::make_unique<QWidget>();
        s.window->resize(1000, 800);
        state::attachContainer(s.window.get(), s.container.get());
        // The room's history is built for the given group on this container and owned by the
        // window.
        s.history = new ChatRoomHistory(*s.container, group, s.window.get());
        s.history->resize(1000, 800);
        s.window->show();
    }
    MessagesNotifier* notifier(Side& s, const QString& group) { return s.container->notifier(messagesProvider(group)); }
    static std::optional<PollSnapshot> snapshot(Side& s, const QString& messageId)
    {
        // Empty until this side's bubble states have loaded the poll for that message; tests poll
        // it with QTRY until it appears.
        return s.history->bubbleStates()->pollSnapshot(messageId);
    }

private slots:
    void initTestCase()
    {
        env_ = bt::Env::load();
        // Without a running backend every case would fail, so the whole class stops here with a
        // clear message.
        QVERIFY2(env_.ok, "the tlb_backend fixture did not start a backend");
        http_ = std::make_unique<bt::Http>(env_);
        // The demo admin signs in first because creating members needs its session; value()
        // expects that sign-in to have succeeded.
        admin_ = bt::signInDemoAdmin(*http_).value();
        a_ = bt::createTestUser(*http_, admin_, u"A"_s, kPassword);
        b_ = bt::createTestUser(*http_, admin_, u"B"_s, kPassword);
        QVERIFY(!a_.userId.isEmpty() && !b_.userId.isEmpty());
    }

    void voteAndOptionReachTheOtherBubble()
    {
        // A sends the RPC with its own access token and adds B as a member, so A is in the group
        // and B is the other member. The reply body is the new group's id as a JSON string.
        const bt::Reply g = http_->send("POST", u"/rest/v1/rpc/create_group"_s,
            QJsonDocument(QJsonObject {{"p_name", "Phòng bình chọn"}, {"p_type", "normal"},
                              {"p_member_ids", QJsonArray {b_.userId}}})
                .toJson(QJsonDocument::Compact),
            {}, a_.accessToken);
        const QString group = g.json().toString();
        QVERIFY(!group.isEmpty());
        openSide(sa_, a_, group);
        openSide(sb_, b_, group);
        // Both rooms must have loaded their message lists before anything is sent; each wait
        // allows up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(sa_.container->read(messagesProvider(group)).hasValue(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(sb_.container->read(messagesProvider(group)).hasValue(), 20000);
        // Both rooms must have joined their channels, or the other side misses the insert.
        const auto joined = [](Side& s) {
            const auto channels = s.client->getChannels();
            return !channels.isEmpty() && std::all_of(channels.cbegin(), channels.cend(), [](const auto& c) {
                return c->state() == supabase::RealtimeChannel::State::Joined;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(joined(sa_) && joined(sb_), 20000);

        // A sends a single-choice, non-anonymous poll with three options; the final true is passed
        // as the form tests pass it.
        QVERIFY(tl::test::wait(
            notifier(sa_, group)->sendPoll(u"Ăn gì?"_s, {u"Phở"_s, u"Bún"_s, u"Cơm"_s}, false, false, true)));
        QString messageId;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const MessageList l = sb_.container->read(messagesProvider(group)).value();
                // B scans its whole list and keeps the id of the last poll message. The wait ends
                // only when B's bubble states also hold the poll itself.
                for (qsizetype i = 0; i < l.size(); ++i) {
                    if (l.at(i).contentType == ContentType::Poll)
                        messageId = l.at(i).id;
                }
                return !messageId.isEmpty() && snapshot(sb_, messageId) && snapshot(sb_, messageId)->poll;
            }(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(snapshot(sa_, messageId) && snapshot(sa_, messageId)->poll, 20000);
        const Poll poll = *snapshot(sb_, messageId)->poll;
        // B's copy must hold all three options before anyone votes.
        QCOMPARE(poll.options.size(), 3);

        // A votes; B's bubble moves without being asked.
        tl::test::wait(notifier(sa_, group)->setMyPollVotes({0}, poll.id));
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sb_, messageId)->votes.size(), 1, 20000);
        // B adds an option and votes for it; A sees both.
        QCOMPARE(tl::test::wait(notifier(sb_, group)->addPollOption(poll.id, u"Lẩu"_s)), std::nullopt);
        tl::test::wait(notifier(sb_, group)->setMyPollVotes({3}, poll.id));
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sa_, messageId)->poll->options.size(), 4, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sa_, messageId)->votes.size(), 2, 20000);
        {
            const auto s = *snapshot(sa_, messageId);
            // One vote on option 0 and one on option 3 make 50 % each. A created the poll, so the
            // card offers A the owner menu.
            PollCardContent card(Message {}, s, a_.userId, AppTheme::light());
            QCOMPARE(card.percentText(0), u"50%"_s);
            QCOMPARE(card.percentText(3), u"50%"_s);
            QVERIFY(card.ownerMenu());
        }

        // Screenshots of B's room: the poll, a file, a zipped folder and a voice clip, in both
        // themes, wide and narrow.
        {
            FileMetadata pdf {.fileName = u"bao cao quy.pdf"_s,
                .fileSize = 245760,
                .mimeType = u"application/pdf"_s,
                .url = u"https://files.invalid/bao-cao.pdf"_s};
            FileMetadata zip {.fileName = u"tai-lieu-du-an.zip"_s,
                .fileSize = 531,
                .mimeType = u"application/zip"_s,
                .url = u"https://files.invalid/tai-lieu.zip"_s};
            zip.isFolder = true;
            zip.folderFileCount = 3;
            FileMetadata voice {.fileName = u"ghi-am.m4a"_s,
                .fileSize = 26030,
                .mimeType = u"audio/mp4"_s,
                .url = u"https://files.invalid/ghi-am.m4a"_s};
            voice.durationMs = 4000;
            // A sends a PDF, a zipped folder and a voice clip; B waits until its list holds at
            // least six messages.
            QVERIFY(tl::test::wait(notifier(sa_, group)->sendFile(u"file"_s, pdf)));
            QVERIFY(tl::test::wait(notifier(sa_, group)->sendFile(u"file"_s, zip)));
            QVERIFY(tl::test::wait(notifier(sa_, group)->sendFile(u"audio"_s, voice)));
            QTRY_VERIFY_WITH_TIMEOUT(sb_.container->read(messagesProvider(group)).value().size() >= 6, 20000);
            const QString dir = QCoreApplication::applicationDirPath() + u"/../screenshots"_s;
            QDir().mkpath(dir);
            for (const bool dark : {false, true}) {
                // Each theme is installed on B's window, and then each width is set on both the
                // window and the history.
                ThemeHost::install(sb_.window.get(), dark ? ThemeMode::Dark : ThemeMode::Light);
                for (const int width : {1100, 560}) {
                    sb_.window->resize(width, 760);
                    sb_.history->resize(width, 760);
                    // The short waits let the list lay out after the resize and after scrolling to
                    // the bottom, before the grab.
                    QTest::qWait(150);
                    sb_.history->view()->scrollToEdge(list::Edge::Bottom);
                    QTest::qWait(100);
                    sb_.history->grab().save(u"%1/chat-media-%2-%3.png"_s.arg(
                        dir, dark ? u"dark"_s : u"light"_s, width > 900 ? u"wide"_s : u"narrow"_s));
                }
            }
        }

        // An edit that renames "Bún" and keeps "Phở" and "Lẩu" in place keeps exactly their votes.
        const Poll current = *snapshot(sa_, messageId)->poll;
        // The first edit renames index 1 and keeps "Phở" at 0 and "Lẩu" at 3. A's vote on 0 and
        // B's on 3 are both kept, so B still sees two votes.
        QVERIFY(tl::test::wait(notifier(sa_, group)
                                   ->updatePoll(current, u"Ăn gì trưa nay?"_s,
                                       {u"Phở"_s, u"Bún bò"_s, u"Cơm"_s, u"Lẩu"_s}, false, false, true)));
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sb_, messageId)->poll->question, u"Ăn gì trưa nay?"_s, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sb_, messageId)->votes.size(), 2, 20000);
        // The second edit removes "Bún bò"; "Cơm" moves from 2 to 1 and "Lẩu" from 3 to 2. B's
        // vote on index 3 is lost, leaving only A's vote on option 0.
        QVERIFY(tl::test::wait(notifier(sa_, group)
                                   ->updatePoll(*snapshot(sa_, messageId)->poll, u"Ăn gì trưa nay?"_s,
                                       {u"Phở"_s, u"Cơm"_s, u"Lẩu"_s}, false, false, true)));
        // "Cơm" and "Lẩu" moved up a place: only the vote of "Phở" survives.
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(sb_, messageId)->votes.size(), 1, 20000);
        QCOMPARE(snapshot(sb_, messageId)->votes.first().optionIndex, 0);

        // Deleting removes the poll's message from the other room.
        QVERIFY(tl::test::wait(notifier(sa_, group)->deletePoll(*snapshot(sa_, messageId)->poll)));
        QTRY_COMPARE_WITH_TIMEOUT(sb_.container->read(messagesProvider(group)).value().indexOf(messageId), -1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!snapshot(sb_, messageId), 20000);
    }

    void cleanupTestCase()
    {
        // Per side the window goes first, taking the history that reads the container; then the
        // container, which holds a pointer to the client, and the client last.
        for (Side* s : {&sa_, &sb_}) {
            s->window.reset();
            s->container.reset();
            s->client.reset();
        }
    }
};

int main(int argc, char** argv)
{
    // One QApplication serves every test class, each of which needs widgets.
    QApplication app(argc, argv);
    int status = 0;
    {
        // Each test object lives in its own block, so it is destroyed before the next class runs.
        TestBubbleMediaRules t;
        // qExec returns the number of failures; OR-ing them makes the status nonzero whenever any
        // class fails.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestPollRules t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestPollForms t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestFileCards t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestBotPosts t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestPollsE2e t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_chat_bubble_media.moc"
