/*
 * Drives the chat's media features through Qt Test: the media window codec and naming rules, the
 * thumbnail rail, the image view, the chat media page, the window's actions, the main window's
 * picture viewer, video page and send preview, the image editor, the seek bar, and the channel
 * between the main and media windows. Widgets take their dependencies from a ProviderContainer
 * whose providers each test overrides with the recording classes below. The FakeVideoPlayer
 * statics, the MultiWindow factory and the modal animation switch are process-wide, so what one
 * test sets stays set for later tests. Tests point their image caches at separate subfolders of
 * cacheDir_.
 */
#include "platform/channels/method_channel.h"
#include "platform/channels/multi_window.h"
#include "platform/image_editor/image_editor_page.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "platform/supabase/supabase_client.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/backend_access.h"
#include "src/core/theme/theme_host.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/list/list_view.h"
#include "src/core/widgets/modal_route.h"
#include "src/core/widgets/state_views.h"
#include "src/core/widgets/window_context.h"
#include "src/features/chat/chat_media_page.h"
#include "src/features/chat/media/file_dialogs.h"
#include "src/features/chat/media_card_list.h"
#include "src/features/chat/media_grid.h"
#include "src/features/chat/media_viewers/image_viewer_page.h"
#include "src/features/chat/media_viewers/send_image_preview_page.h"
#include "src/features/chat/media_viewers/video_player_page.h"
#include "src/features/chat/media_window/media_image_view.h"
#include "src/features/chat/media_window/media_rail.h"
#include "src/features/chat/media_window/media_video_view.h"
#include "src/features/chat/media_window/media_window_actions.h"
#include "src/features/chat/media_window/media_window_app.h"
#include "src/features/chat/media_window/media_window_ipc.h"
#include "src/features/chat/media_window/media_window_manager.h"
#include "src/features/chat/media_window/media_window_rules.h"
#include "src/features/chat/media_window/media_window_ui.h"
#include "src/features/chat/media_window/video_seek_bar.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_media_provider.h"
#include "src/features/chat/providers/media_window_warm_up.h"
#include "src/features/chat/sheets/sheet_list.h"
#include "src/features/chat/sheets/sheet_person_row.h"
#include "src/features/chat/views/composer/composer_services.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "tests/backend/backend_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/manual_timers.h"
#include "tests/support/scripted_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Builds a media window item from the given parts with a fixed sender. Every other field keeps its
// default, which writerKeyOrderAndRoundTrip shows as file name "file", size 0 and an octet-stream
// MIME type.
MediaWindowItem item(const QString& id, const QString& createdAt, const QString& type = u"image"_s,
    const QString& url = u"https://example.invalid/a.jpg"_s)
{
    MediaWindowItem i;
    i.id = id;
    i.type = type;
    i.url = url;
    i.createdAt = createdAt;
    i.senderName = u"Lan"_s;
    return i;
}

QString localIso(const QDate& day, int hour = 10)
{
    // Converts a local wall-clock hour to a UTC string, so reading it back in local time lands on
    // `day` in any time zone; the rail tests build their day groups from these strings.
    return QDateTime(day, QTime(hour, 0)).toUTC().toString(Qt::ISODateWithMs);
}

QByteArray pngBytes(int w, int h)
{
    // A solid-colour image encoded as PNG in memory. Tests compare saved files against these
    // bytes, so equal sizes show that the file was written as served.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// HOME and XDG_CONFIG_HOME in a temporary folder while it lives, so that Downloads and Pictures
// lie there.
struct ScopedHome {
    // hadConfig is stored apart from the value because an unset variable and an empty one differ;
    // the destructor unsets XDG_CONFIG_HOME again when it was not set before.
    ScopedHome()
        : oldHome(qgetenv("HOME"))
        , hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        , oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", dir.path().toUtf8());
        // Moving the config home as well keeps the XDG user-dirs settings of the real config out
        // of play, so Downloads and Pictures resolve under the temporary HOME, as the tests then
        // check.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toUtf8());
    }
    ~ScopedHome()
    {
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
    QByteArray oldHome;
    bool hadConfig;
    QByteArray oldConfig;
};

// A player driven by hand: records what it was asked, reports what the test says.
class FakeVideoPlayer : public VideoPlayer {
public:
    // Counts shared by every instance in the process: alive is how many players exist, and last is
    // the newest one still alive, which is how a test reaches a player that a page made for
    // itself.
    static inline int alive = 0;
    static inline FakeVideoPlayer* last = nullptr;
    // The comma expression counts this player in and makes it the newest.
    FakeVideoPlayer() { ++alive, last = this; }
    ~FakeVideoPlayer() override
    {
        --alive;
        // Only the newest player clears last; destroying an older one leaves last pointing at the
        // newer player.
        if (last == this)
            last = nullptr;
    }
    void open(const QUrl& url) override
    {
        // open marks the player as playing without emitting playingChanged, so listeners learn of
        // it only through isPlaying.
        opened = url;
        playing_ = true;
    }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64 ms) override
    {
        // A seek is recorded but does not move position(); the test calls report() to say where
        // the player landed. The seek also clears the finished state, so a replay no longer counts
        // as completed.
        seeks.append(ms);
        completed_ = false;
    }
    void setVolume(int v) override { volume = v; }
    qint64 position() const override { return position_; }
    qint64 duration() const override { return duration_; }
    // buffered is a public field read here with no signal, so a change shows only when the widget
    // next asks for it.
    qint64 bufferedPosition() const override { return buffered; }
    bool isPlaying() const override { return playing_; }
    bool isBuffering() const override { return false; }
    bool isCompleted() const override { return completed_; }
    bool hasFirstFrame() const override { return first_; }
    QImage currentFrame() const override { return {}; }

    void setPlaying(bool on)
    {
        // The state changes before the signal in this and the setters below, so a handler that
        // reads the getter sees the new value.
        playing_ = on;
        emit playingChanged(on);
    }
    void report(qint64 ms)
    {
        position_ = ms;
        emit positionChanged(ms);
    }
    void setDuration(qint64 ms)
    {
        duration_ = ms;
        emit durationChanged(ms);
    }
    void showFirstFrame()
    {
        first_ = true;
        emit firstFrameShown();
    }
    void finish()
    {
        // Both fields change before either signal, so a playingChanged handler already sees
        // isCompleted as true.
        playing_ = false;
        completed_ = true;
        emit playingChanged(false);
        emit completed();
    }

    QUrl opened;
    // Every seek in call order; tests clear it to look at a single step.
    QList<qint64> seeks;
    // Starts at 100, so a value of 0 shows that a mute reached the player.
    int volume = 100;
    qint64 buffered = 0;

private:
    qint64 position_ = 0;
    qint64 duration_ = 0;
    bool playing_ = false;
    bool completed_ = false;
    bool first_ = false;
};

// Wraps a ready bundle in a coroutine, so the chatMediaProvider overrides can return the task type
// their signature requires.
QCoro::Task<ChatMediaBundle> bundleTask(ChatMediaBundle bundle)
{
    co_return bundle;
}

ChatMediaItem galleryItem(const QString& id, ContentType type, const QString& mime, const QString& url)
{
    // The file name is the id plus .bin and the size is 2048 for every item. All items share one
    // creation time, which controllerAndWindow overrides where order by time matters.
    ChatMediaItem m;
    m.id = id;
    m.contentType = type;
    m.metadata.url = url;
    m.metadata.mimeType = mime;
    m.metadata.fileName = id + u".bin"_s;
    m.metadata.fileSize = 2048;
    m.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    return m;
}

class AnsweringDialogs : public FileDialogs {
public:
    Answer answer;
    // Records the proposed file name and hands back whatever the test put in `answer`; until the
    // test sets one, a default Answer comes back.
    Answer saveFile(QWidget*, const QString&, const QString& name) override
    {
        proposed = name;
        return answer;
    }
    // Picking a folder always answers with a default Answer.
    Answer pickFolder(QWidget*, const QString&) override { return {}; }
    QString proposed;
};

class RecordingOpener : public LinkOpener {
public:
    // Collects each URL the code under test asks to open; nothing is launched.
    void open(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};

// A window as the host makes it; the factory below opens the media window in one.
struct FakeWindow {
    FakeWindow(qint64 id, QString argument)
        : widget(std::make_unique<QWidget>())
    {
        // The messenger is parented to the widget, so it is destroyed with it; registering it
        // under the id is what lets the channel tests reach this window.
        messenger = new channels::BinaryMessenger(id, widget.get());
        channels::MultiWindow::instance().registerWindow(messenger);
        definition = {.id = id, .argument = std::move(argument), .window = widget.get(), .messenger = messenger};
    }
    // The destructor body runs before the members are destroyed, so the window is unregistered
    // while its messenger still exists.
    ~FakeWindow() { channels::MultiWindow::instance().unregisterWindow(definition.id); }
    // Declared first, so it is destroyed last, after the definition that points at it.
    std::unique_ptr<QWidget> widget;
    channels::BinaryMessenger* messenger;
    channels::WindowDefinition definition;
};

} // namespace

// Makes media windows as the host would while it lives, each running the media window app with
// the fake player.
struct WindowMaker {
    explicit WindowMaker(QString cacheDir)
        : cache(std::move(cacheDir))
    {
        // The factory lambda captures this, so the maker must outlive every window creation; the
        // destructor removes the factory so that no later creation calls into a destroyed maker.
        channels::MultiWindow::instance().setFactory([this](const QString& argument, bool hidden) -> qint64 {
            ++created;
            lastHidden = hidden;
            // Ids start at 11: the first call makes created 1, so the window id is 10 + 1.
            made.push_back(std::make_unique<FakeWindow>(10 + created, argument));
            FakeWindow& w = *made.back();
            auto* context = new WindowContext(w.definition);
            // Each media window gets its own container override, so videos inside it play through
            // FakeVideoPlayer and a test can reach them through FakeVideoPlayer::last.
            context->container().overrideWith(videoPlayerFactoryProvider,
                [](state::Ref&) -> VideoPlayerFactory { return [] { return std::make_unique<FakeVideoPlayer>(); }; });
            ImageLoader::of(w.widget.get())->setCacheDirectory(cache);
            runMediaWindowApp(context);
            // A hidden request, as the warm-up makes, creates the window without showing it;
            // lastHidden keeps what the latest request asked for.
            if (!hidden)
                w.widget->show();
            return w.definition.id;
        });
    }
    ~WindowMaker() { channels::MultiWindow::instance().setFactory({}); }
    QString cache;
    // Owns every window it made, so they all live until the maker is destroyed.
    std::vector<std::unique_ptr<FakeWindow>> made;
    int created = 0;
    bool lastHidden = false;
};

// Records what the viewer's edited picture would post into the chat.
class RecordingPoster : public RoomPoster {
public:
    QStringList log;
    std::shared_ptr<void> hold() override { return std::make_shared<int>(0); }
    QCoro::Task<bool> sendText(QString, QString, std::optional<QJsonObject>, std::optional<QString>) override
    {
        // Only upload and sendFile succeed; the other sending calls answer false and record
        // nothing.
        co_return false;
    }
    QCoro::Task<bool> sendFile(QString type, FileMetadata file, std::optional<QString> caption, std::optional<QString>,
        std::optional<QJsonObject>) override
    {
        log.append(u"send:%1:%2:%3x%4:%5"_s.arg(type, file.fileName)
                       .arg(file.width.value_or(0))
                       .arg(file.height.value_or(0))
                       .arg(caption.value_or(u"-"_s)));
        co_return true;
    }
    QCoro::Task<bool> sendFiles(
        std::optional<QString>, QList<FileMetadata>, std::optional<QString>, std::optional<QJsonObject>) override
    {
        co_return false;
    }
    QCoro::Task<bool> sendPoll(PollDraft) override { co_return false; }
    QCoro::Task<> edit(QString, QString) override { co_return; }
    QCoro::Task<FileMetadata> upload(
        QByteArray bytes, QString name, QString folder, QString mime, std::function<void(double)>) override
    {
        // For an upload named with the edited prefix and .png, going to folder g1 as image/png
        // with bytes that decode, the line reads upload:1:g1:image/png:1.
        log.append(u"upload:%1:%2:%3:%4"_s.arg(name.startsWith(u"TeamLume-edited-"_s) && name.endsWith(u".png"_s))
                       .arg(folder, mime)
                       .arg(!QImage::fromData(bytes).isNull()));
        // The returned metadata names edited.png but carries no size, so the 120x80 in the
        // expected send line must come from the caller.
        FileMetadata m;
        m.fileName = u"edited.png"_s;
        m.url = u"https://store.invalid/edited.png"_s;
        co_return m;
    }
    void cacheImage(const QString&, const QByteArray&) override { }
    void markRead() override { }
};

class TestMediaWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests cache into subfolders of this one directory, so it must exist before any of them
    // runs.
    void initTestCase() { QVERIFY(cacheDir_.isValid()); }

    // ---- payload codec ----
    void decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("check"); // a field=value the decoded payload must show
        // Rows with ok true list key=value pairs that decode() compares against the first item or
        // the payload. Rows with ok false expect decoding to throw MediaPayloadError.
        QTest::newRow("defaults")
            << QByteArray(R"({"items":[{"id":"a"}]})") << true
            << u"type=image;fileName=file;mimeType=application/octet-stream;size=0;title=;index=0;avatar=-"_s;
        QTest::newRow("nulls are defaults")
            << QByteArray(R"({"title":null,"items":[{"id":"a","type":null,"fileName":null,"senderAvatarUrl":null}]})")
            << true << u"type=image;fileName=file;title=;avatar=-"_s;
        // Fractions are cut toward zero, not rounded: 1.9 gives index 1, 10.7 gives size 10 and
        // 3.5 gives width 3.
        QTest::newRow("fraction truncated")
            << QByteArray(R"({"initialIndex":1.9,"items":[{"id":"a","fileSize":10.7,"width":3.5}]})") << true
            << u"index=1;size=10;width=3"_s;
        QTest::newRow("metadata not an object")
            << QByteArray(R"({"items":[{"id":"a","metadata":5}]})") << true << u"metadata={}"_s;
        // An item whose type is file is not treated as a video, so the video key reads 0.
        QTest::newRow("type file shows as image")
            << QByteArray(R"({"items":[{"id":"a","type":"file"}]})") << true << u"video=0"_s;
        // A non-null value of the wrong JSON type, a missing id, or a top level that is not an
        // object rejects the whole payload; only nulls fall back to defaults.
        QTest::newRow("title number") << QByteArray(R"({"title":5})") << false << QString();
        QTest::newRow("item not object") << QByteArray(R"({"items":[5]})") << false << QString();
        QTest::newRow("item without id") << QByteArray(R"({"items":[{"url":"x"}]})") << false << QString();
        QTest::newRow("id number") << QByteArray(R"({"items":[{"id":1}]})") << false << QString();
        QTest::newRow("avatar number") << QByteArray(R"({"items":[{"id":"a","senderAvatarUrl":1}]})") << false
                                       << QString();
        QTest::newRow("target without group")
            << QByteArray(R"({"forwardTargets":[{"name":"x"}]})") << false << QString();
        QTest::newRow("items not array") << QByteArray(R"({"items":{}})") << false << QString();
        QTest::newRow("top level array") << QByteArray("[]") << false << QString();
        QTest::newRow("not json") << QByteArray("{") << false << QString();
        QTest::newRow("index string") << QByteArray(R"({"initialIndex":"1"})") << false << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, check);
        MediaWindowPayload p;
        // A throw ends the row and passes only if the row expected failure. A row that expected
        // failure but decoded falls through to QVERIFY(ok) and fails.
        try {
            p = MediaWindowPayload::decode(text);
        } catch (const MediaPayloadError&) {
            QVERIFY(!ok);
            return;
        }
        QVERIFY(ok);
        for (const QString& pair : check.split(u';')) {
            const QString key = pair.section(u'=', 0, 0);
            // Taking the section from field 1 onward keeps any further '=' in the value. An
            // unknown key leaves got empty, so a misspelt key fails against a non-empty value.
            const QString want = pair.section(u'=', 1);
            // value(0) yields a default item when the list is empty, so the payload-level keys can
            // still be read.
            const MediaWindowItem i = p.items.value(0);
            QString got;
            if (key == u"type"_s)
                got = i.type;
            else if (key == u"fileName"_s)
                got = i.fileName;
            else if (key == u"mimeType"_s)
                got = i.mimeType;
            else if (key == u"size"_s)
                got = QString::number(i.fileSize);
            else if (key == u"width"_s)
                got = i.width ? QString::number(*i.width) : u"-"_s;
            else if (key == u"title"_s)
                got = p.title;
            else if (key == u"index"_s)
                got = QString::number(p.initialIndex);
            else if (key == u"avatar"_s)
                got = i.senderAvatarUrl.value_or(u"-"_s);
            else if (key == u"metadata"_s)
                got = QString::fromUtf8(QJsonDocument(i.metadata).toJson(QJsonDocument::Compact));
            else if (key == u"video"_s)
                got = QString::number(int(i.isVideo()));
            QCOMPARE(got, want);
        }
    }

    void missingCreatedAtIsNow()
    {
        // A missing createdAt and one that does not parse both come back as the current time; five
        // seconds of slack cover the test's own run time.
        const auto p = MediaWindowPayload::decode(R"({"items":[{"id":"a"},{"id":"b","createdAt":"hôm qua"}]})");
        QVERIFY(qAbs(p.items[0].createdAtDate().secsTo(QDateTime::currentDateTime())) < 5);
        QVERIFY(qAbs(p.items[1].createdAtDate().secsTo(QDateTime::currentDateTime())) < 5);
    }

    void writerKeyOrderAndRoundTrip()
    {
        MediaWindowItem i = item(u"m1"_s, u"2026-01-02T03:04:05.000Z"_s);
        i.metadata = QJsonObject {{u"url"_s, i.url}};
        // Keys are written in a fixed order with nulls included, so the expected bytes can be
        // compared whole.
        QCOMPARE(i.toJson(),
            QByteArray(
                R"({"id":"m1","type":"image","url":"https://example.invalid/a.jpg","fileName":"file",)"
                R"("fileSize":0,"mimeType":"application/octet-stream","metadata":{"url":"https://example.invalid/a.jpg"},)"
                R"("senderName":"Lan","senderAvatarUrl":null,"createdAt":"2026-01-02T03:04:05.000Z"})"));
        i.width = 640;
        i.height = 480;
        // Width and height appear only once they are set, between mimeType and metadata.
        QVERIFY(i.toJson().contains(R"("mimeType":"application/octet-stream","width":640,"height":480,"metadata")"));

        MediaWindowPayload p;
        p.title = u"Nhóm A"_s;
        p.groupId = u"g"_s;
        p.initialIndex = 0;
        p.items = {i, item(u"m2"_s, u"2026-01-03T00:00:00.000Z"_s, u"video"_s)};
        p.forwardTargets = {{.groupId = u"g2"_s, .name = u"Bình"_s, .avatarUrl = std::nullopt}};
        QVERIFY(p.encode().startsWith(R"({"title":"Nhóm A","groupId":"g","initialIndex":0,"items":[{"id":"m1")"));
        QVERIFY(p.encode().endsWith(R"("forwardTargets":[{"groupId":"g2","name":"Bình","avatarUrl":null}]})"));
        // Decoding what encode wrote gives an equal payload, items and forward targets included.
        QCOMPARE(MediaWindowPayload::decode(p.encode()), p);

        MediaForwardRequest r;
        r.targetGroupId = u"g2"_s;
        r.content = u"a.jpg"_s;
        // An otherwise empty forward request still writes contentType image and an empty metadata
        // object.
        QCOMPARE(
            r.encode(), QByteArray(R"({"targetGroupId":"g2","content":"a.jpg","contentType":"image","metadata":{}})"));
        // On decode, a missing targetGroupId stays empty and a missing contentType becomes image.
        QVERIFY(!MediaForwardRequest::decode(R"({"content":"x"})")->targetGroupId);
        QCOMPARE(MediaForwardRequest::decode(R"({"targetGroupId":"g"})")->contentType, u"image"_s);
    }

    void initialIndexClamps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        // Out-of-range indexes clamp to the list: -3 shows 0, and 9 among three items shows the
        // last, index 2.
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("inside") << 1 << 1;
        QTest::newRow("past the end") << 9 << 2;
    }
    void initialIndexClamps()
    {
        QFETCH(int, index);
        QFETCH(int, shown);
        MediaWindowPayload p;
        p.items = {item(u"a"_s, {}), item(u"b"_s, {}), item(u"c"_s, {})};
        p.initialIndex = index;
        QCOMPARE(p.clampedInitialIndex(), shown);
    }

    // ---- rules ----
    void dayHeaders()
    {
        const QDate today(2026, 3, 10);
        const auto at = [](const QDate& d) { return QDateTime(d, QTime(9, 30)); };
        // The same day and the day before get the two fixed labels. Any other day, later days
        // included, shows as dd/MM/yyyy, and timeLabel puts HH:mm and a middle dot in front of the
        // day label.
        QCOMPARE(media_rules::dayHeader(at(today), today), u"Hôm nay"_s);
        QCOMPARE(media_rules::dayHeader(at(today.addDays(-1)), today), u"Hôm qua"_s);
        QCOMPARE(media_rules::dayHeader(at(today.addDays(-2)), today), u"08/03/2026"_s);
        QCOMPARE(media_rules::dayHeader(at(today.addDays(1)), today), u"11/03/2026"_s);
        QCOMPARE(media_rules::timeLabel(at(today), today), u"09:30 · Hôm nay"_s);
    }

    void outName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected"); // "media_*" for the generated name
        // A name that has an extension keeps it, and '/' and ':' become '_'. A bare name takes the
        // URL's extension, then the MIME type's (case ignored), then mp4 or jpg by type. An
        // extension as long as markdown is replaced, while the inner dots stay. A blank name
        // becomes media_<clock>.
        QTest::newRow("plain") << "anh.jpg"
                               << "https://h/x.png"
                               << "image/jpeg"
                               << "image"
                               << "anh.jpg";
        QTest::newRow("slash and colon") << "a/b:c.png"
                                         << "https://h/x"
                                         << "image/png"
                                         << "image"
                                         << "a_b_c.png";
        QTest::newRow("ext from url") << "anh"
                                      << "https://h/p/x.webp"
                                      << "image/jpeg"
                                      << "image"
                                      << "anh.webp";
        QTest::newRow("ext from mime png") << "anh"
                                           << "https://h/p/x"
                                           << "image/PNG"
                                           << "image"
                                           << "anh.png";
        QTest::newRow("ext from mime gif") << "anh"
                                           << "https://h/p/x"
                                           << "image/gif"
                                           << "image"
                                           << "anh.gif";
        QTest::newRow("video default") << "clip"
                                       << "https://h/p/x"
                                       << ""
                                       << "video"
                                       << "clip.mp4";
        QTest::newRow("image default") << "clip"
                                       << "https://h/p/x"
                                       << ""
                                       << "image"
                                       << "clip.jpg";
        QTest::newRow("long ext") << "bao.cao.markdown"
                                  << "https://h/x"
                                  << "image/png"
                                  << "image"
                                  << "bao.cao.png";
        QTest::newRow("blank") << "   "
                               << "https://h/x"
                               << "image/jpeg"
                               << "image"
                               << "media_*.jpg";
    }
    void outName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, url);
        QFETCH(QString, mime);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        MediaWindowItem i = item(u"a"_s, {}, type, url);
        i.fileName = fileName;
        i.mimeType = mime;
        // 1234 is the clock value passed in and * in the expected name stands for it, so a blank
        // name must come out as media_1234.jpg.
        const QString got = media_rules::outName(i, 1234);
        QCOMPARE(got, QString(expected).replace(u"*"_s, u"1234"_s));
    }

    void workFileExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        // The extension is lower-cased. No extension, one of eleven characters, one with a
        // non-alphanumeric character, or a path fragment all fall back to mp4.
        QTest::newRow("mov") << "a.MOV"
                             << "mov";
        QTest::newRow("none") << "a"
                              << "mp4";
        QTest::newRow("too long") << "a.abcdefghijk"
                                  << "mp4";
        QTest::newRow("not alphanumeric") << "a.m-4"
                                          << "mp4";
        QTest::newRow("path in it") << "a./../x"
                                    << "mp4";
    }
    void workFileExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(media_rules::workFileExtension(name), ext);
    }

    void freePathNeverOverwrites()
    {
        QTemporaryDir dir;
        QCOMPARE(media_actions::freePath(dir.path(), u"a.jpg"_s), dir.filePath(u"a.jpg"_s));
        // An empty file is enough to take the name; the temporary QFile closes at the end of the
        // statement.
        QFile(dir.filePath(u"a.jpg"_s)).open(QIODevice::WriteOnly);
        // A taken name gains a counter before the extension: (1) first, then (2) once that is
        // taken too.
        QCOMPARE(media_actions::freePath(dir.path(), u"a.jpg"_s), dir.filePath(u"a (1).jpg"_s));
        QFile(dir.filePath(u"a (1).jpg"_s)).open(QIODevice::WriteOnly);
        QCOMPARE(media_actions::freePath(dir.path(), u"a.jpg"_s), dir.filePath(u"a (2).jpg"_s));
    }

    // The rail's rows and the estimate of a row's top against where the list really puts it.
    void railRowsAndEstimate()
    {
        const QDate today = QDate::currentDate();
        QList<MediaWindowItem> items;
        // Day offsets are -(11 - i) / 4 with truncation: items 0-3 fall two days back, 4-7 one day
        // back and 8-11 today, each run in time order.
        for (int i = 0; i < 12; ++i)
            items.append(item(u"i%1"_s.arg(i), localIso(today.addDays(-(11 - i) / 4)), u"video"_s));
        items.append(item(u"late"_s, localIso(today.addDays(-5)), u"video"_s)); // out of order: own header
        const auto rows = media_rules::railRows(items, today);
        QVERIFY(rows.first().header);
        // Three runs of days plus the out-of-order item's own header make 4 headers; that item is
        // the last row, right after its header.
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.header; }), 4);
        QCOMPARE(rows.last().index, 12);
        QVERIFY(rows[rows.size() - 2].header);

        QWidget window;
        window.resize(150, 500);
        MediaRail rail(&window);
        rail.resize(150, 500);
        rail.setItems(items, today);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < items.size(); ++i) {
            const int row = rail.rowOfItem(i);
            const QRect r = rail.rowRect(row);
            // The estimate must match the list's real layout exactly: each row's top plus the
            // scroll offset equals the computed offset for its item.
            QCOMPARE(r.top() + rail.verticalScrollBar()->value(), media_rules::estimateRailOffset(items, i, today));
        }
        // A tap on a thumbnail selects its item; one on a day header selects nothing.
        QSignalSpy selected(&rail, &MediaRail::itemSelected);
        // Row 0 is a header, as checked above, so the second click must not add a selection.
        QTest::mouseClick(rail.viewport(), Qt::LeftButton, {}, rail.rowRect(rail.rowOfItem(2)).center());
        QTest::mouseClick(rail.viewport(), Qt::LeftButton, {}, rail.rowRect(0).center());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), 2);
    }

    // Thumbnails load a few at a time, and loads of rows scrolled more than a screen away stop
    // (without counting as failures: scrolled back, they load again).
    void railCapsAndCancelsLoads()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        // Every thumbnail request hangs, so each started load stays in flight and the counts below
        // measure the cap, not finished loads.
        server.on("GET", "/t*", [](const test::ScriptedRequest&) {
            test::ScriptedResponse r;
            r.hang = true;
            return r;
        });
        const QDate today = QDate::currentDate();
        QList<MediaWindowItem> items;
        for (int i = 0; i < 40; ++i)
            items.append(
                item(u"i%1"_s.arg(i), localIso(today), u"image"_s, server.url().toString() + u"/t%1.png"_s.arg(i)));
        QWidget window;
        window.resize(150, 420);
        MediaRail rail(&window);
        rail.resize(150, 420);
        ImageLoader* loader = ImageLoader::of(&rail);
        loader->setCacheDirectory(cacheDir_.filePath(u"rail"_s));
        rail.setItems(items, today);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto loadingItem = [&](int i) { return rail.loadingThumbs().contains(items[i].url); };
        QTRY_VERIFY(loadingItem(0));
        QVERIFY(rail.loadingThumbs().size() <= MediaRail::kMaxLoads);
        // The loader's pending downloads must equal the rail's loading set, so no download runs
        // for a row the rail no longer tracks.
        QCOMPARE(loader->pendingDownloads(), rail.loadingThumbs().size());

        rail.scrollToEdge(list::Edge::Bottom);
        QTRY_VERIFY(loadingItem(39));
        // Scrolling to the bottom stopped the load of item 0, and hasFailed shows that the stop
        // was not recorded as a failure, so scrolling back can load it again.
        QVERIFY(!loadingItem(0));
        QVERIFY(rail.loadingThumbs().size() <= MediaRail::kMaxLoads);
        QCOMPARE(loader->pendingDownloads(), rail.loadingThumbs().size());
        QVERIFY(!loader->hasFailed(items[0].url));

        rail.scrollToEdge(list::Edge::Top);
        QTRY_VERIFY(loadingItem(0));
        QVERIFY(!loadingItem(39));
    }

    // ---- viewer ----
    void zoomLimits()
    {
        const QPointF c(100, 100);
        // A factor of 10 from identity is capped at scale 6; a further 1.2 at the cap returns the
        // same transform.
        QTransform m = MediaImageView::zoomed({}, 10, c);
        QCOMPARE(MediaImageView::scaleOf(m), 6.0);
        QCOMPARE(MediaImageView::zoomed(m, 1.2, c), m); // already at the top
        QTransform panned = MediaImageView::zoomed({}, 2, QPointF(10, 10));
        QVERIFY(!qFuzzyIsNull(panned.dx()));
        // 2 times 0.4 is 0.8, which is below 1, so the result clamps to identity and the pan left
        // by zooming about (10, 10) is dropped.
        QCOMPARE(MediaImageView::zoomed(panned, 0.4, c), QTransform()); // back to 1: no leftover pan
        // The focal point stays where it was.
        const QTransform z = MediaImageView::zoomed({}, 2, QPointF(30, 40));
        QCOMPARE(z.map(QPointF(30, 40)), QPointF(30, 40));
        QCOMPARE(MediaImageView::reasonText(u"a\nb"_s), u"a b"_s);
        // Reasons are flattened to one line and cut short; a 200-character reason comes back 161
        // characters long.
        QCOMPARE(MediaImageView::reasonText(QString(200, u'x')).size(), 161);
    }

    void viewerLoadsZoomsAndRetries()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        int hits = 0;
        const QByteArray png = pngBytes(800, 600);
        // The first request answers 404 and every later one answers the PNG, so the view fails
        // once and then succeeds on retry.
        server.on("GET", "/img.png", [&](const test::ScriptedRequest&) {
            ++hits;
            if (hits == 1)
                return test::ScriptedResponse::text(404, "missing");
            test::ScriptedResponse r = test::ScriptedResponse::text(200, png);
            r.headers = {{"Content-Type", "image/png"}};
            return r;
        });
        server.on("GET", "/stall.png", [](const test::ScriptedRequest&) {
            test::ScriptedResponse r;
            r.hang = true;
            return r;
        });
        QWidget window;
        window.resize(400, 300);
        MediaImageView view(&window);
        view.resize(400, 300);
        ImageLoader::of(&view)->setCacheDirectory(cacheDir_.filePath(u"viewer"_s));
        window.show();
        view.setUrl(server.url().toString() + u"/img.png"_s);
        QTRY_COMPARE(view.phase(), MediaImageView::Phase::Failed);
        QVERIFY(view.retryButton()->isVisible());
        QVERIFY(view.failureReason().size() > 0);
        // retryRequested is wired to retry() here, so the button click leads to a second request.
        QObject::connect(&view, &MediaImageView::retryRequested, &view, &MediaImageView::retry);
        QTest::mouseClick(view.retryButton(), Qt::LeftButton);
        QTRY_COMPARE(view.phase(), MediaImageView::Phase::Ready);
        QVERIFY(!view.retryButton()->isVisible());
        // A positive decode width is recorded at first; after zooming past it the test expects 0,
        // which it reads as the full-size decode.
        const int firstWidth = view.decodeWidth();
        QVERIFY(firstWidth > 0);

        // Wheel about the pointer, then past the decoded size: one full-size decode.
        QWheelEvent wheel(QPointF(50, 60), view.mapToGlobal(QPointF(50, 60)), {}, QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        // One wheel notch of 120 zooms by 1.2 and keeps the point under the pointer fixed.
        QCOMPARE(view.scale(), 1.2);
        QCOMPARE(view.transform().map(QPointF(50, 60)), QPointF(50, 60));
        // 1.2 times 1.3 twelve times goes far past 6, so the scale stops at the cap.
        for (int i = 0; i < 12; ++i)
            view.zoomBy(1.3);
        QCOMPARE(view.scale(), 6.0);
        QTRY_COMPARE(view.decodeWidth(), 0);
        QCOMPARE(hits, 2); // the sharper decode reads the disk copy

        // Double click: reset above 1.05, else 2.4 about the centre.
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(view.scale(), 1.0);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
        // The second double click starts from scale 1, which is not above 1.05, so it zooms to 2.4
        // about the centre (200, 150) of the 400x300 view.
        QCOMPARE(view.scale(), 2.4);
        QCOMPARE(view.transform().map(QPointF(200, 150)), QPointF(200, 150));
        view.rotate();
        view.rotate();
        QCOMPARE(view.quarterTurns(), 2);
        // resetView clears rotation and zoom together.
        view.resetView();
        QCOMPARE(view.quarterTurns(), 0);
        QCOMPARE(view.scale(), 1.0);

        // With a 200 ms stall timeout the hanging request fails quickly, and the reason text is
        // still the fixed one the test expects.
        view.setStallTimeout(200);
        view.setUrl(server.url().toString() + u"/stall.png"_s);
        QTRY_COMPARE(view.phase(), MediaImageView::Phase::Failed);
        QCOMPARE(view.failureReason(), u"Mạng không phản hồi sau 12 giây."_s);
    }

    // ---- media page ----
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Widths map to column counts: 479 gives 3, 1000 gives 6 and 2000 gives 10.
        QTest::newRow("narrow") << 479 << 3;
        QTest::newRow("1000") << 1000 << 6;
        QTest::newRow("2000") << 2000 << 10;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(chat_media::gridColumns(width), columns);
    }

    void fileIcons_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("icon");
        // The older Excel type gets table, while the newer spreadsheet type gets file-text; an
        // upper-case type falls back to file, so matching is case-sensitive.
        QTest::newRow("excel") << "application/vnd.ms-excel"
                               << "table";
        QTest::newRow("sheet document") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                        << "file-text";
        QTest::newRow("word") << "application/msword"
                              << "file-text";
        QTest::newRow("octet") << "application/octet-stream"
                               << "file";
        QTest::newRow("pdf") << "application/pdf"
                             << "file-text";
        QTest::newRow("zip") << "application/zip"
                             << "file-zip";
        QTest::newRow("image") << "image/png"
                               << "image";
        QTest::newRow("audio") << "audio/mp4"
                               << "music-note";
        QTest::newRow("case kept") << "IMAGE/PNG"
                                   << "file";
    }
    void fileIcons()
    {
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        QCOMPARE(chat_media::fileIcon(mime), icon);
    }

    void linkTitles()
    {
        // A URL with a host shows the host; text that is not a URL, and a mailto address with no
        // host, are shown whole.
        QCOMPARE(chat_media::linkTitle(u"https://doc.qt.io/qt-6/index.html"_s), u"doc.qt.io"_s);
        QCOMPARE(chat_media::linkTitle(u"không phải địa chỉ"_s), u"không phải địa chỉ"_s);
        QCOMPARE(chat_media::linkTitle(u"mailto:a@b.c"_s), u"mailto:a@b.c"_s);
    }

    void mediaPage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("shown");
        // The requested tab is clamped: 7 shows tab 2 and -1 shows tab 0.
        QTest::newRow("links") << 2 << 2;
        QTest::newRow("past the end") << 7 << 2;
        QTest::newRow("negative") << -1 << 0;
    }
    void mediaPage()
    {
        QFETCH(int, tab);
        QFETCH(int, shown);
        state::ProviderContainer container;
        ChatMediaBundle bundle;
        // A video and a picture fill the grid, one file fills the files list, and there are two
        // links, one of them a javascript: URL that the page must not launch.
        bundle.media = {galleryItem(u"v1"_s, ContentType::Video, u"video/mp4"_s, u"https://h.invalid/v.mp4"_s),
            galleryItem(u"i1"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/a.png"_s)};
        bundle.files = {galleryItem(u"f1"_s, ContentType::File, u"application/pdf"_s, u"https://h.invalid/f.pdf"_s)};
        bundle.links = {{.url = u"javascript:alert(1)"_s}, {.url = u"https://doc.qt.io/x"_s}};
        // The provider ignores the group id and returns the same bundle every time.
        container.overrideWith(chatMediaProvider, [bundle](state::Ref&, const QString&) { return bundleTask(bundle); });
        auto opener = std::make_shared<RecordingOpener>();
        container.overrideWith(
            linkOpenerProvider, [opener](state::Ref&) -> std::shared_ptr<LinkOpener> { return opener; });
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(1000, 700);
        auto* page = new ChatMediaPage(container, u"g1"_s, tab, &window);
        page->resize(window.size());
        ImageLoader::of(page)->setCacheDirectory(cacheDir_.filePath(u"page"_s));
        window.show();
        QCOMPARE(page->currentTab(), shown);
        QTRY_COMPARE(page->grid()->tileCount(), 2);
        QCOMPARE(page->files()->cardCount(), 1);
        QCOMPARE(page->links()->cardCount(), 2);

        QTest::mouseClick(page->tabButton(0), Qt::LeftButton);
        QCOMPARE(page->currentTab(), 0);
        QTRY_VERIFY(page->grid()->isVisible());
        // The tile side is the viewport width divided over six columns.
        QCOMPARE(page->grid()->tileSide(), page->grid()->viewport()->width() / 6);
        // A video tile goes to the desktop's player.
        const QRect videoTile = page->grid()->tileRect(0);
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, videoTile.center());
        // The video tile goes to the link opener with its URL and is not played in the page.
        QCOMPARE(opener->opened, QList<QUrl> {QUrl(u"https://h.invalid/v.mp4"_s)});
        // Both tiles share one line; the empty rest of the line opens nothing.
        QCOMPARE(page->grid()->tileRect(1).top(), videoTile.top());
        QCOMPARE(page->grid()->tileRect(1).left(), videoTile.right() + 1);
        // Three tile widths right of the video tile's centre lies in the empty part of the grid
        // line, which must open nothing.
        QTest::mouseClick(
            page->grid()->viewport(), Qt::LeftButton, {}, videoTile.center() + QPoint(3 * videoTile.width(), 0));
        QCOMPARE(opener->opened.size(), 1);

        QTest::mouseClick(page->tabButton(2), Qt::LeftButton);
        QTRY_VERIFY(page->links()->isVisible());
        // Both link rows get a click, the javascript: row first.
        for (int row = 0; row < 2; ++row) {
            const QRect r = page->links()->rowRect(row);
            QTest::mouseClick(page->links()->viewport(), Qt::LeftButton, {}, r.center());
        }
        // Only the web address is launched.
        QCOMPARE(opener->opened.size(), 2);
        QCOMPARE(opener->opened.last(), QUrl(u"https://doc.qt.io/x"_s));
    }

    void mediaPageEmptyAndFailed()
    {
        state::ProviderContainer container;
        bool fail = true;
        // fail is captured by reference, so flipping it later changes what the next fetch does: a
        // throw first, then an empty bundle after the retry.
        container.overrideWith(chatMediaProvider, [&fail](state::Ref&, const QString&) {
            if (fail)
                throw std::runtime_error("offline");
            return bundleTask({});
        });
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(800, 600);
        auto* page = new ChatMediaPage(container, u"g1"_s, 1, &window);
        page->resize(window.size());
        window.show();
        ErrorView* error = nullptr;
        // Waits until the page has created and shown an error view for the failed fetch.
        QTRY_VERIFY((error = page->findChild<ErrorView*>()) && error->isVisible());
        fail = false;
        QTest::mouseClick(static_cast<QAbstractButton*>(error->retryButton()), Qt::LeftButton);
        QTRY_VERIFY(!error->isVisible());
        bool emptyShown = false;
        for (auto* e : page->findChildren<EmptyState*>())
            emptyShown = emptyShown || e->isVisible();
        QVERIFY(emptyShown);
        // After an empty result, the page opened on tab 1 shows an empty state and keeps the files
        // list hidden.
        QVERIFY(!page->files()->isVisible());
    }

    // The Qt player on its own thread: a local clip opens, reports its duration and a first frame.
    void qtPlayerPlaysALocalClip()
    {
        QTemporaryDir dir;
        const QString clip = dir.filePath(u"clip.mp4"_s);
        // Makes a one-second 160x120 test-pattern clip; any non-zero exit, including a failure to
        // start the tool, skips the test instead of failing it.
        const int rc = QProcess::execute(u"ffmpeg"_s,
            {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"testsrc=size=160x120:rate=10"_s, u"-t"_s, u"1"_s, u"-pix_fmt"_s, u"yuv420p"_s, clip});
        if (rc != 0)
            QSKIP("ffmpeg is not available");
        QtVideoPlayer player;
        // Volume 0 keeps the run silent.
        player.setVolume(0);
        player.open(QUrl(u"ftp://h.invalid/x.mp4"_s)); // refused without touching the engine
        player.open(QUrl::fromLocalFile(clip));
        // The player works on its own thread, so the first frame and the duration are waited for
        // with long timeouts.
        QTRY_VERIFY_WITH_TIMEOUT(player.hasFirstFrame(), 15000);
        QVERIFY(!player.currentFrame().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 5000);
    }

    // The window's actions and their toasts, against a scripted server.
    void actionsAndToasts()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray png = pngBytes(40, 30);
        // Only /ok.png is routed; the missing item's path has no handler, so its download fails.
        server.on("GET", "/ok.png", [&](const test::ScriptedRequest&) {
            test::ScriptedResponse r = test::ScriptedResponse::text(200, png);
            r.headers = {{"Content-Type", "image/png"}};
            return r;
        });
        state::ProviderContainer container;
        // Held through a shared pointer, so the test can change the answer between downloads after
        // the container has taken it.
        auto dialogs = std::make_shared<AnsweringDialogs>();
        container.overrideWith(
            fileDialogsProvider, [dialogs](state::Ref&) -> std::shared_ptr<FileDialogs> { return dialogs; });
        QStringList shared;
        // The hook records each path it is handed and reports success, so the test can inspect the
        // file the action prepared.
        container.overrideWith(mediaShareHookProvider, [&shared](state::Ref&) -> MediaShareHook {
            return [&shared](const QString& path) {
                shared << path;
                return true;
            };
        });
        QWidget window;
        window.resize(600, 400);
        state::attachContainer(&window, &container);
        auto* body = new QWidget(&window);
        ImageLoader::of(body)->setCacheDirectory(cacheDir_.filePath(u"actions"_s));
        window.show();
        const auto toastText = [&] {
            auto* banner = AppToastBanner::current(&window);
            return banner ? banner->message() : QString();
        };
        // The actions receive a guarded pointer to a widget that sits under the window holding the
        // container.
        QPointer<QWidget> b(body);
        MediaWindowItem good = item(u"a"_s, {}, u"image"_s, server.url().toString() + u"/ok.png"_s);
        // A name with a slash and a colon; each action that names a file turns them into
        // underscores.
        good.fileName = u"ảnh/1:2.png"_s;
        MediaWindowItem missing = item(u"b"_s, {}, u"image"_s, server.url().toString() + u"/missing.png"_s);

        test::wait(media_actions::copy(b, missing));
        QCOMPARE(toastText(), u"Không tải được ảnh để sao chép"_s);
        test::wait(media_actions::copy(b, good));
        QCOMPARE(toastText(), u"Đã sao chép ảnh"_s);
        test::wait(media_actions::share(b, good));
        QCOMPARE(shared.size(), 1);
        // The shared copy lies in a share folder under the sanitised name and holds the served
        // bytes.
        QVERIFY(shared[0].endsWith(u"/share/ảnh_1_2.png"_s));
        QCOMPARE(QFile(shared[0]).size(), png.size());
        test::wait(media_actions::share(b, missing));
        QCOMPARE(toastText(), u"Không chuẩn bị được tệp để chia sẻ"_s);
        test::wait(media_actions::forward(b, good, {}));
        QCOMPARE(toastText(), u"Không có cuộc trò chuyện nào để chuyển tiếp"_s);
        // The chooser lists the targets as painted rows; a click on one forwards to it (this
        // window has no channel to the main window, so the call fails).
        const QList<MediaWindowForwardTarget> targets {{.groupId = u"g1"_s, .name = u"Nhóm 1"_s, .avatarUrl = {}},
            {.groupId = u"g2"_s, .name = u"Bình"_s, .avatarUrl = {}}};
        // The task starts now and waits on the chooser; the test finds and clicks the sheet before
        // waiting for the result.
        QCoro::Task<> forwarding = media_actions::forward(b, good, targets);
        SheetList* chooser = nullptr;
        QTRY_VERIFY((chooser = window.findChild<SheetList*>(u"mediaForwardTargets"_s)) != nullptr);
        QCOMPARE(chooser->rowCount(), 2);
        // Rows keep the order of the targets, so row 1 is the second target.
        QCOMPARE(static_cast<const SheetPersonRow&>(chooser->rowAt(1)).data().name, u"Bình"_s);
        // Waits for layout to give the row a height, so that the click lands on it.
        QTRY_VERIFY(chooser->view()->isVisible() && chooser->view()->rowRect(1).height() > 0);
        QTest::mouseClick(chooser->view()->viewport(), Qt::LeftButton, {}, chooser->view()->rowRect(1).center());
        test::wait(std::move(forwarding));
        QCOMPARE(toastText(), u"Chuyển tiếp thất bại"_s);

        // Download: cancelling does nothing; a chosen place gets the file.
        dialogs->answer = {FileDialogs::Outcome::Cancelled, {}};
        // Deleting the old banner makes an absent toast read as empty, which is how the check sees
        // that a cancelled download said nothing.
        if (auto* banner = AppToastBanner::current(&window))
            delete banner;
        test::wait(media_actions::download(b, good));
        // The dialog is offered the sanitised name even though its answer cancels.
        QCOMPARE(dialogs->proposed, u"ảnh_1_2.png"_s);
        QCOMPARE(toastText(), QString());
        QTemporaryDir target;
        dialogs->answer = {FileDialogs::Outcome::Chosen, target.filePath(u"chosen.png"_s)};
        test::wait(media_actions::download(b, good));
        QCOMPARE(toastText(), u"Đã lưu: "_s + target.filePath(u"chosen.png"_s));
        QCOMPARE(QFile(target.filePath(u"chosen.png"_s)).size(), png.size());
        test::wait(media_actions::download(b, missing));
        QCOMPARE(toastText(), u"Không tải được nội dung (kiểm tra kết nối)"_s);
        // A place that cannot be written (below a file) says so, not that the network failed.
        dialogs->answer = {FileDialogs::Outcome::Chosen, target.filePath(u"chosen.png/inner.png"_s)};
        test::wait(media_actions::download(b, good));
        // QVERIFY2 prints the actual toast if the prefix does not match.
        QVERIFY2(toastText().startsWith(u"Không lưu được: "_s), qPrintable(toastText()));
    }

    // ---- the main window's picture viewer ----
    // Keys as typed: L and R arrows, E Escape.
    void galleryViewerKeys_data()
    {
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("closed");
        // tapped is a media id, and opened is the viewer index it starts at among the three
        // pictures with the video left out, so i2 opens at 1 and i3 at 2; index is where the keys
        // leave it.
        QTest::newRow("opens at the tapped picture") << u"i2"_s << u""_s << 1 << 1 << false;
        QTest::newRow("right shows the older one") << u"i2"_s << u"R"_s << 1 << 2 << false;
        // From i3, the last picture at index 2, Right twice stays at 2 and Left goes to 1.
        QTest::newRow("arrows stop at the ends") << u"i3"_s << u"RRL"_s << 2 << 1 << false;
        QTest::newRow("left at the first stays") << u"i1"_s << u"LL"_s << 0 << 0 << false;
        // Escape after Right closes the viewer; the index is not checked once it has closed.
        QTest::newRow("escape closes") << u"i1"_s << u"RE"_s << 0 << 1 << true;
    }
    void galleryViewerKeys()
    {
        QFETCH(QString, tapped);
        QFETCH(QString, keys);
        QFETCH(int, opened);
        QFETCH(int, index);
        QFETCH(bool, closed);
        // The switch is process-wide, so it stays off for the tests that follow.
        ModalRoute::setAnimationsEnabled(false);
        state::ProviderContainer container;
        ChatMediaBundle bundle;
        // Newest first, as the gallery gives them; the video is not one of the viewer's pictures.
        bundle.media = {galleryItem(u"i1"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/1.png"_s),
            galleryItem(u"v1"_s, ContentType::Video, u"video/mp4"_s, u"https://h.invalid/v.mp4"_s),
            galleryItem(u"i2"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/2.png"_s),
            galleryItem(u"i3"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/3.png"_s)};
        container.overrideWith(chatMediaProvider, [bundle](state::Ref&, const QString&) { return bundleTask(bundle); });
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(1000, 700);
        auto* page = new ChatMediaPage(container, u"g1"_s, 0, &window);
        page->resize(window.size());
        ImageLoader::of(page)->setCacheDirectory(cacheDir_.filePath(u"overlay"_s));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(page->grid()->tileCount(), 4);
        int row = 0;
        // The grid lists tiles in bundle order, video included, so the row comes from the bundle
        // index, which differs from the viewer's index.
        while (bundle.media[row].id != tapped)
            ++row;
        const QRect tile = page->grid()->tileRect(row);
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, tile.center());
        ImageViewerPage* viewer = nullptr;
        QTRY_VERIFY((viewer = window.findChild<ImageViewerPage*>()) && viewer->isVisible());
        // It covers the whole window, over the page.
        QTRY_COMPARE(viewer->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(viewer->size(), window.size());
        QCOMPARE(viewer->images().size(), 3);
        QCOMPARE(viewer->currentIndex(), opened);
        QCOMPARE(viewer->imageView()->url(), bundle.media[row].metadata.url);
        // Escape may destroy the viewer, and the guarded pointer lets the loop stop before using
        // it.
        QPointer<ImageViewerPage> alive(viewer);
        QTRY_VERIFY(viewer->hasFocus());
        for (const QChar k : keys) {
            const Qt::Key key = k == u'L' ? Qt::Key_Left : k == u'R' ? Qt::Key_Right : Qt::Key_Escape;
            // Keys go to whichever widget holds focus, as typed keys would, rather than straight
            // to the viewer.
            QTest::keyClick(QApplication::focusWidget(), key);
            if (!alive)
                break;
            // After each arrow, the image view must show the URL of the picture that is now
            // current.
            if (key != Qt::Key_Escape)
                QCOMPARE(viewer->imageView()->url(), viewer->images()[viewer->currentIndex()].metadata.url);
        }
        if (closed) {
            QTRY_VERIFY(!alive);
        } else {
            QCOMPARE(viewer->currentIndex(), index);
            QVERIFY(viewer->isVisible());
        }
    }

    // A zoomed picture keeps its place: the arrows page only at rest; the close button closes.
    void galleryViewerZoomedArrows()
    {
        ModalRoute::setAnimationsEnabled(false);
        QWidget window;
        window.resize(900, 600);
        window.show();
        QList<ChatMediaItem> images {
            galleryItem(u"a"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/a.png"_s),
            galleryItem(u"b"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/b.png"_s)};
        ImageLoader::of(&window)->setCacheDirectory(cacheDir_.filePath(u"overlay2"_s));
        openImageViewer(&window, u"g1"_s, images, u"missing"_s);
        ImageViewerPage* viewer = nullptr;
        QTRY_VERIFY((viewer = window.findChild<ImageViewerPage*>()) && viewer->isVisible());
        QCOMPARE(viewer->currentIndex(), 0); // an unknown id opens at the first picture
        // A double click magnifies 2.6 times about the clicked point; a second one goes back.
        MediaImageView* view = viewer->imageView();
        // A point off the centre, so that keeping it fixed under the zoom is a real check.
        const QPoint tap(view->width() / 4, view->height() / 3);
        QTest::mouseDClick(view, Qt::LeftButton, {}, tap);
        QCOMPARE(view->scale(), 2.6);
        const QPointF kept = view->transform().map(QPointF(tap));
        // The tapped point maps to itself within 0.01 px.
        QVERIFY(qAbs(kept.x() - tap.x()) < 0.01 && qAbs(kept.y() - tap.y()) < 0.01);
        QTest::mouseDClick(view, Qt::LeftButton, {}, tap);
        QCOMPARE(view->scale(), 1.0);
        // While zoomed, Right does nothing; after resetView it pages to the second picture.
        viewer->imageView()->zoomBy(2.0);
        QTest::keyClick(viewer, Qt::Key_Right);
        QCOMPARE(viewer->currentIndex(), 0);
        viewer->imageView()->resetView();
        QTest::keyClick(viewer, Qt::Key_Right);
        QCOMPARE(viewer->currentIndex(), 1);
        QPointer<ImageViewerPage> alive(viewer);
        QTest::mouseClick(viewer->button(u"close"_s), Qt::LeftButton);
        QTRY_VERIFY(!alive);
    }

    // Dragging the picture at rest closes the viewer past 110 px, or flicked past 16 px; shorter
    // or upward drags glide back; a zoomed picture pans instead. The background and the top bar
    // fade with the distance.
    void galleryViewerDragToClose_data()
    {
        QTest::addColumn<qreal>("dy");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("closes");
        // 100 px at low speed passes neither limit and glides back; 111 px passes the distance
        // limit; 20 px at 800 closes on speed; an upward drag glides back; a zoomed picture pans
        // and leaves dragOffset at 0.
        QTest::newRow("100 slow glides back") << 100.0 << 50.0 << false << false;
        QTest::newRow("111 closes") << 111.0 << 0.0 << false << true;
        QTest::newRow("20 flicked closes") << 20.0 << 800.0 << false << true;
        QTest::newRow("upwards glides back") << -300.0 << -2000.0 << false << false;
        QTest::newRow("zoomed pans") << 200.0 << 0.0 << true << false;
    }
    void galleryViewerDragToClose()
    {
        QFETCH(qreal, dy);
        QFETCH(qreal, velocity);
        QFETCH(bool, zoomed);
        QFETCH(bool, closes);
        ModalRoute::setAnimationsEnabled(false);
        QWidget window;
        window.resize(900, 600);
        window.show();
        ImageLoader::of(&window)->setCacheDirectory(cacheDir_.filePath(u"drag"_s));
        openImageViewer(&window, u"g1"_s,
            {galleryItem(u"a"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/a.png"_s)}, u"a"_s);
        ImageViewerPage* viewer = nullptr;
        QTRY_VERIFY((viewer = window.findChild<ImageViewerPage*>()) && viewer->isVisible());
        QPointer<ImageViewerPage> alive(viewer);
        MediaImageView* view = viewer->imageView();
        if (zoomed)
            view->zoomBy(2.0);
        // The pointer, as a user drags: a press, moves 10 ms apart, a release.
        const QPoint from = view->rect().center();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        const int steps = 10;
        // Moves in ten equal steps 10 ms apart, the last one landing on qRound(dy).
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(view, from + QPoint(0, qRound(dy * i / steps)), 10);
        if (zoomed) {
            QCOMPARE(viewer->dragOffset(), 0.0);
            QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(0, qRound(dy)));
            // A short wait gives any close the time to run before the check that the viewer
            // survived.
            QTest::qWait(50);
            QVERIFY(alive);
            return;
        }
        QCOMPARE(viewer->dragOffset(), qreal(qRound(dy)));
        // Background opacity is 1 - |offset| / 420, clamped to 0..1: about 0.76 at 100 px and
        // about 0.29 at -300 px.
        QCOMPARE(viewer->backgroundOpacity(), qBound<qreal>(0, 1 - qAbs(viewer->dragOffset()) / 420, 1));
        // The release speed as the page measured it would depend on the test's timing: the
        // drag ends with the table's.
        viewer->endDrag(velocity);
        // The real release follows endDrag, 200 ms later.
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(0, qRound(dy)), 200);
        if (closes) {
            QTRY_VERIFY(!alive);
        } else {
            QTRY_COMPARE(viewer->dragOffset(), 0.0);
            QCOMPARE(viewer->backgroundOpacity(), 1.0);
            QVERIFY(alive);
        }
    }

    // Editing the picture on screen: "Xong", then the sheet's choice; "Huỷ" or a dismissed
    // sheet post nothing.
    void galleryViewerEdit_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("posted");
        QTest::addColumn<QString>("toast");
        // When sent, the edited picture is uploaded to the chat's folder as PNG, then sent at the
        // picture's 120x80 with no caption, and a toast confirms. A dismissed sheet or a cancelled
        // editor posts nothing and shows no toast.
        QTest::newRow("sent") << u"done"_s << u"send"_s
                              << QStringList {u"upload:1:g1:image/png:1"_s, u"send:image:edited.png:120x80:-"_s}
                              << u"Đã gửi ảnh đã chỉnh sửa"_s;
        QTest::newRow("sheet dismissed") << u"done"_s << u""_s << QStringList {} << u""_s;
        QTest::newRow("editor cancelled") << u"cancel"_s << u""_s << QStringList {} << u""_s;
    }
    void galleryViewerEdit()
    {
        QFETCH(QString, editor);
        QFETCH(QString, sheet);
        QFETCH(QStringList, posted);
        QFETCH(QString, toast);
        ModalRoute::setAnimationsEnabled(false);
        state::ProviderContainer container;
        auto poster = std::make_shared<RecordingPoster>();
        // Only the poster is replaced; the other composer services keep their defaults.
        container.overrideWith(composerServicesProvider, [poster](state::Ref&) {
            ComposerServices s = defaultComposerServices();
            s.poster = [poster](state::ProviderContainer&, QString, QWidget*) -> std::shared_ptr<RoomPoster> {
                return poster;
            };
            return s;
        });
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(1000, 700);
        window.show();
        ImageLoader* loader = ImageLoader::of(&window);
        loader->setCacheDirectory(cacheDir_.filePath(u"edit"_s));
        const QString url = u"https://h.invalid/edit.png"_s;
        // The picture goes straight into the loader's cache, so no server is needed for it.
        loader->insert(url, pngBytes(120, 80));
        openImageViewer(&window, u"g1"_s, {galleryItem(u"e"_s, ContentType::Image, u"image/png"_s, url)}, u"e"_s);
        ImageViewerPage* viewer = nullptr;
        QTRY_VERIFY((viewer = window.findChild<ImageViewerPage*>()));
        // runMenu picks the edit entry as the viewer's menu would.
        viewer->runMenu(u"edit"_s);
        QTRY_VERIFY(viewer->editor());
        QTest::mouseClick(viewer->editor()->button(editor), Qt::LeftButton);
        if (editor == u"done"_s) {
            QPushButton* choice = nullptr;
            // The sheet's send button appearing shows that the sheet is open.
            QTRY_VERIFY((choice = window.findChild<QPushButton*>(u"send"_s)));
            // With no choice in the row, popping the topmost route dismisses the sheet unanswered.
            if (sheet.isEmpty())
                ModalRoute::topmost(&window)->pop();
            else
                QTest::mouseClick(window.findChild<QPushButton*>(sheet), Qt::LeftButton);
        }
        QTest::qWait(50); // the sheet's answer arrives a turn later
        QTRY_COMPARE(poster->log, posted);
        QTRY_VERIFY(!viewer->isBusy());
        const auto toastText = [&] {
            auto* banner = AppToastBanner::current(&window);
            return banner ? banner->message() : QString();
        };
        QTRY_COMPARE(toastText(), toast);
        // Whatever the outcome, the editor has closed once the viewer is no longer busy.
        QVERIFY(!viewer->editor());
    }

    // Saving from the viewer puts the picture in the Pictures folder, never over a file there.
    void galleryViewerSavesToPictures()
    {
        ModalRoute::setAnimationsEnabled(false);
        // Pictures resolves inside the temporary home for as long as `home` lives.
        const ScopedHome home;
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(pictures.startsWith(home.path()));
        state::ProviderContainer container;
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(1000, 700);
        window.show();
        ImageLoader* loader = ImageLoader::of(&window);
        loader->setCacheDirectory(cacheDir_.filePath(u"save"_s));
        const QString url = u"https://h.invalid/saved.png"_s;
        const QByteArray png = pngBytes(30, 20);
        loader->insert(url, png);
        ChatMediaItem picture = galleryItem(u"s"_s, ContentType::Image, u"image/png"_s, url);
        picture.metadata.fileName = u"ảnh.png"_s;
        openImageViewer(&window, u"g1"_s, {picture}, u"s"_s);
        ImageViewerPage* viewer = nullptr;
        QTRY_VERIFY((viewer = window.findChild<ImageViewerPage*>()));
        const auto toastText = [&] {
            auto* banner = AppToastBanner::current(&window);
            return banner ? banner->message() : QString();
        };
        // The first save takes the plain name and the second gets (1), as freePath numbers taken
        // names.
        for (const QString& name : {u"ảnh.png"_s, u"ảnh (1).png"_s}) {
            // The old toast is removed first; both saves show the same text, so the wait would
            // otherwise pass on the previous one.
            if (auto* banner = AppToastBanner::current(&window))
                delete banner;
            viewer->runMenu(u"save"_s);
            QTRY_COMPARE(toastText(), u"Đã lưu ảnh vào máy"_s);
            QTRY_VERIFY(!viewer->isBusy());
            QFile saved(QDir(pictures).filePath(name));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), png);
        }
    }

    // ---- the full-window video page ----
    // Keys, seek limits, the hide timer, mute, drag to close and the download, over the fake
    // player with the hide timer fired by hand.
    void videoPlayerPage()
    {
        ModalRoute::setAnimationsEnabled(false);
        const ScopedHome home;
        test::ScriptedServer server;
        QVERIFY(server.listen());
        // 64 KiB of filler served as the clip; each saved file must match this size.
        const QByteArray clip(64 * 1024, 'v');
        server.on(
            "GET", "/clip.mp4", [&](const test::ScriptedRequest&) { return test::ScriptedResponse::text(200, clip); });
        state::ProviderContainer container;
        container.overrideWith(videoPlayerFactoryProvider,
            [](state::Ref&) -> VideoPlayerFactory { return [] { return std::make_unique<FakeVideoPlayer>(); }; });
        QWidget window;
        state::attachContainer(&window, &container);
        window.resize(900, 600);
        window.show();
        const auto toastText = [&] {
            auto* banner = AppToastBanner::current(&window);
            return banner ? banner->message() : QString();
        };
        const QString base = server.url().toString();

        // A size of 0 shows no size line.
        {
            // A page of size 0, deleted again at once.
            auto* bare = new VideoPlayerPage(u"a.mp4"_s, 0, base + u"/clip.mp4"_s, &window);
            bare->show();
            QVERIFY(!bare->sizeLabel()->isVisibleTo(bare));
            delete bare;
        }
        test::ManualTimers timers;
        auto* page = new VideoPlayerPage(u"thư mục/buổi họp.mp4"_s, 2048, base + u"/clip.mp4"_s, &window);
        // Hide timers go through ManualTimers, so they run only when fire() is called.
        page->setTimerStarter(timers.starter());
        page->setGeometry(window.rect());
        page->show();
        page->setFocus();
        QVERIFY(page->sizeLabel()->isVisibleTo(page));
        // The size line uses the shared file-size formatter for 2048 bytes.
        QCOMPARE(page->sizeLabel()->text(), Formatters::fileSize(2048));
        auto* player = static_cast<FakeVideoPlayer*>(page->player());
        QCOMPARE(player->opened, QUrl(base + u"/clip.mp4"_s));

        // Seeks by the arrows: not below 0, not past a known duration, unclamped before it is known.
        player->report(3000);
        // The arrows step 5 s: 3000 - 5000 clamps to 0; 2000 + 5000 gives 7000 while the duration
        // is unknown; 8000 + 5000 clamps to the known 10000.
        QTest::keyClick(page, Qt::Key_Left);
        player->report(2000);
        QTest::keyClick(page, Qt::Key_Right);
        player->setDuration(10000);
        player->report(8000);
        QTest::keyClick(page, Qt::Key_Right);
        QCOMPARE(player->seeks, (QList<qint64> {0, 7000, 10000}));

        // Playing, the controls hide after 3 s; a tap brings them back; a pause keeps them.
        player->setPlaying(true);
        QVERIFY(page->controlsVisible());
        // fire returns how many timers ran; at least one of them was the hide timer that playing
        // started.
        QVERIFY(timers.fire(VideoPlayerPage::kHideAfter) >= 1);
        QVERIFY(!page->controlsVisible());
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(40, page->height() / 2));
        QVERIFY(page->controlsVisible());
        QTest::keyClick(page, Qt::Key_Space);
        QVERIFY(!player->isPlaying());
        // Pausing stops the hide timer, so no timer is left and firing again keeps the controls
        // shown.
        QCOMPARE(timers.live(), 0);
        timers.fire(VideoPlayerPage::kHideAfter);
        QVERIFY(page->controlsVisible());
        // Space on a finished video starts it again from 0; the end shows the controls.
        player->finish();
        QVERIFY(page->controlsVisible());
        player->seeks.clear();
        QTest::keyClick(page, Qt::Key_Space);
        // After finish, Space seeks to 0 before playing.
        QCOMPARE(player->seeks, QList<qint64> {0});
        QVERIFY(player->isPlaying());

        // Mute: the tooltip says what a press does.
        QCOMPARE(page->button(u"mute"_s)->toolTip(), u"Tắt tiếng"_s);
        QTest::mouseClick(page->button(u"mute"_s), Qt::LeftButton);
        // Muting sets the player's volume to 0.
        QCOMPARE(player->volume, 0);
        QCOMPARE(page->button(u"mute"_s)->toolTip(), u"Bật tiếng"_s);

        // Dragging: the controls go while dragged and come back after the glide; upwards the
        // video resists and never closes; past 120 px, or flicked, the page closes.
        int closes = 0;
        // closeRequested is only counted here; nothing closes the page, so the same page is
        // dragged again.
        connect(page, &VideoPlayerPage::closeRequested, page, [&closes] { ++closes; });
        page->dragStart();
        page->dragUpdate(100);
        QVERIFY(page->isDragged());
        QVERIFY(!page->controlsShown());
        // The video view follows the drag, so its top sits below 90 after a 100 px drag.
        QVERIFY(page->videoView()->geometry().top() > 90);
        // 100 px at a speed of 100 is not enough to close, so the page glides back and the
        // controls return.
        page->dragEnd(100);
        QCOMPARE(closes, 0);
        QTRY_VERIFY(!page->isDragged());
        QVERIFY(page->controlsShown());
        page->dragStart();
        page->dragUpdate(-100);
        // An upward pull of 100 px moves the video by only about 40 px.
        QVERIFY(qAbs(page->dragOffset() + 40) < 0.5);
        page->dragEnd(-2000);
        QCOMPARE(closes, 0);
        QTRY_VERIFY(!page->isDragged());
        page->dragStart();
        // 121 px with no speed passes the 120 px limit; the next drag of 20 px at 950 closes as a
        // flick.
        page->dragUpdate(121);
        page->dragEnd(0);
        QCOMPARE(closes, 1);
        page->dragStart();
        page->dragUpdate(20);
        page->dragEnd(950);
        QCOMPARE(closes, 2);

        // The download: a 404 says so and leaves the button usable; then the file lands in
        // Downloads under the title's last part, never over a file already there.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(downloads.startsWith(home.path()));
        // The none.mp4 path has no route, so the save fails and the page must recover.
        auto* missing = new VideoPlayerPage(u"x.mp4"_s, 1, base + u"/none.mp4"_s, &window);
        missing->show();
        test::wait(missing->save());
        QCOMPARE(toastText(), u"Không lưu được video"_s);
        QVERIFY(!missing->isSaving());
        QVERIFY(missing->button(u"download"_s)->isVisibleTo(missing));
        for (const QString& name : {u"buổi họp.mp4"_s, u"buổi họp (1).mp4"_s}) {
            // The save is under way as soon as the task is created: isSaving is set and the
            // download button is hidden until it ends.
            QCoro::Task<> saving = page->save();
            QVERIFY(page->isSaving());
            QVERIFY(!page->button(u"download"_s)->isVisibleTo(page));
            test::wait(std::move(saving));
            // The file takes the last path part of the title, with (1) added for the second save.
            const QString path = QDir(downloads).filePath(name);
            QCOMPARE(toastText(), u"Đã lưu: "_s + path);
            QCOMPARE(QFile(path).size(), clip.size());
        }
        // No partial file is left beside the saved one.
        QVERIFY(!QFile::exists(QDir(downloads).filePath(u"buổi họp.mp4.part"_s)));
    }

    // ---- the send preview ----
    void sendPreviewEditsAndSends()
    {
        ModalRoute::setAnimationsEnabled(false);
        QTemporaryDir dir;
        QStringList paths;
        for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pngBytes(120, 80));
            paths.append(f.fileName());
        }
        QWidget window;
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The returned task yields the chosen pictures and caption on send, or an empty result
        // when the user backs out.
        auto task = showSendImagePreview(&window, paths, u"  xin chào  "_s);
        SendImagePreviewPage* page = nullptr;
        QTRY_VERIFY((page = window.findChild<SendImagePreviewPage*>()) && page->isVisible());
        QCOMPARE(page->counter()->text(), u"1 / 3"_s);
        QVERIFY(page->strip()->isVisible());
        // The caption shows as given, spaces included; it is trimmed only on send.
        QCOMPARE(page->captionInput()->toPlainText(), u"  xin chào  "_s);
        // The pictures are read off the UI thread and then shown.
        QTRY_VERIFY(!page->imageAt(0).isNull());

        // Swiping pages: past a quarter of the width to the neighbour, a short pull glides back,
        // and nothing lies before the first picture.
        QWidget* canvas = page->canvas();
        const QPoint mid = canvas->rect().center();
        // A swipe is a press, four equal moves 30 ms apart, and a release 200 ms later.
        const auto swipe = [&](int dx) {
            QTest::mousePress(canvas, Qt::LeftButton, {}, mid);
            for (int step = 1; step <= 4; ++step)
                QTest::mouseMove(canvas, mid + QPoint(dx * step / 4, 0), 30);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, mid + QPoint(dx, 0), 200);
        };
        // Half the canvas width passes the quarter-width limit, so the page moves to the
        // neighbour.
        swipe(-canvas->width() / 2);
        QTRY_COMPARE(page->currentIndex(), 1);
        QCOMPARE(page->counter()->text(), u"2 / 3"_s);
        // 20 px falls short of a quarter width; the wait lets the glide back finish.
        swipe(-20);
        QTest::qWait(300);
        QCOMPARE(page->currentIndex(), 1);
        swipe(canvas->width() / 2);
        QTRY_COMPARE(page->currentIndex(), 0);
        // Swiping right on the first picture finds no neighbour to move to.
        swipe(canvas->width() / 2);
        QTest::qWait(300);
        QCOMPARE(page->currentIndex(), 0);

        // Removing the last picture while it is current makes the second current: 2 / 2.
        QTest::mouseClick(page->strip(), Qt::LeftButton, {}, page->thumbRect(2).center());
        QCOMPARE(page->currentIndex(), 2);
        QTest::mouseClick(page->strip(), Qt::LeftButton, {}, page->thumbRemoveRect(2).center());
        QCOMPARE(page->images().size(), 2);
        QCOMPARE(page->counter()->text(), u"2 / 2"_s);

        // "Huỷ" in the editor leaves the picture as it was (the editor opens once the picture
        // is read and decoded on a worker).
        QTest::mouseClick(page->button(u"edit"_s), Qt::LeftButton);
        QTRY_VERIFY(page->editor());
        QTest::mouseClick(page->editor()->button(u"cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        // Cancelling keeps the original file path, so the picture is still the file on disk.
        QCOMPARE(page->images()[1].path, paths[1]);

        // "Xong" puts the edited picture in its place, in memory, as PNG.
        page->setClock([] { return qint64(1700000000123); });
        QTest::mouseClick(page->button(u"edit"_s), Qt::LeftButton);
        QTRY_VERIFY(page->editor());
        QTest::mouseClick(page->editor()->button(u"done"_s), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QCOMPARE(page->images()[1].name, u"edited_1700000000123.png"_s);
        QCOMPARE(page->images()[1].mimeType, u"image/png"_s);
        // An edited picture has no path; its PNG bytes travel in the item instead.
        QVERIFY(page->images()[1].path.isEmpty());
        QVERIFY(!QImage::fromData(page->images()[1].bytes).isNull());

        // The leading and trailing spaces and the newline are trimmed from the sent caption.
        page->captionInput()->setPlainText(u"  ảnh mới \n"_s);
        QTest::mouseClick(page->button(u"send"_s), Qt::LeftButton);
        // Waiting on the task after the send click yields the result the preview answered with.
        const std::optional<ImagePreviewResult> result = test::wait(std::move(task));
        QVERIFY(result.has_value());
        QCOMPARE(result->caption, u"ảnh mới"_s);
        QCOMPARE(result->images.size(), 2);
        QCOMPARE(result->images[0].path, paths[0]);
        QCOMPARE(result->images[1].name, u"edited_1700000000123.png"_s);
    }

    // Backing out answers nothing, so nothing is sent: the close button, Escape, removing the only picture.
    void sendPreviewBacksOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << u"close"_s;
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("remove the only picture") << u"remove"_s;
    }
    void sendPreviewBacksOut()
    {
        QFETCH(QString, how);
        ModalRoute::setAnimationsEnabled(false);
        QTemporaryDir dir;
        QFile f(dir.filePath(u"only.png"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(64, 64));
        f.close();
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto task = showSendImagePreview(&window, {f.fileName()}, QString());
        SendImagePreviewPage* page = nullptr;
        QTRY_VERIFY((page = window.findChild<SendImagePreviewPage*>()) && page->isVisible());
        // One picture: no counter, no strip.
        QVERIFY(!page->counter()->isVisible());
        QVERIFY(!page->strip()->isVisible());
        // Each of the three ways ends the preview with no result; removing the only picture acts
        // like the close button.
        if (how == u"close"_s)
            QTest::mouseClick(page->button(u"close"_s), Qt::LeftButton);
        else if (how == u"escape"_s)
            QTest::keyClick(page, Qt::Key_Escape);
        else
            page->remove(0);
        QVERIFY(!test::wait(std::move(task)).has_value());
    }

    // ---- image editor ----
    void editorDocument()
    {
        using namespace tl::image_editor;
        QImage white(200, 100, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        ImageEditDocument doc(white);
        Annotation rect;
        rect.kind = Annotation::Kind::Rectangle;
        // A rectangle given by two corner points, (10, 10) and (60, 40).
        rect.points = {QPointF(10, 10), QPointF(60, 40)};
        doc.add(rect);
        QCOMPARE(doc.render().pixelColor(10, 25).red(), 0xDC); // the frame is drawn
        QCOMPARE(doc.render().pixelColor(35, 25), QColor(Qt::white)); // inside stays
        // Rotation swaps width and height and draws the annotations into the picture, emptying
        // their list.
        doc.rotateClockwise();
        QCOMPARE(doc.size(), QSize(100, 200));
        QVERIFY(doc.annotations().isEmpty()); // baked into the picture
        doc.crop(QRect(-20, 0, 60, 80)); // clipped to the picture
        // -20 to 40, clipped to the 100-wide picture, leaves 0 to 40, so the size is 40 by 80.
        QCOMPARE(doc.size(), QSize(40, 80));
        doc.crop(QRect(500, 500, 10, 10)); // outside: nothing
        QCOMPARE(doc.size(), QSize(40, 80));
        // Two undos reach back past the rotation, so the empty crop added no undo step, and the
        // rectangle returns with the original size.
        doc.undo();
        doc.undo();
        QCOMPARE(doc.size(), QSize(200, 100));
        QCOMPARE(doc.annotations().size(), 1);
        // The third undo removes the rectangle, and nothing is left to undo.
        doc.undo();
        QVERIFY(!doc.canUndo());
        QVERIFY(doc.annotations().isEmpty());
        QImage back;
        // toPng encodes at the current size, which is back at 200 by 100.
        QVERIFY(back.loadFromData(doc.toPng(), "PNG"));
        QCOMPARE(back.size(), QSize(200, 100));
    }

    void editorPage()
    {
        using namespace tl::image_editor;
        QImage white(400, 200, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        ImageEditorPage page(white);
        page.resize(848, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QByteArray out;
        bool cancelled = false;
        // finished carries the PNG of the edited picture; cancelled carries nothing.
        connect(&page, &ImageEditorPage::finished, this, [&](const QByteArray& png) { out = png; });
        connect(&page, &ImageEditorPage::cancelled, this, [&] { cancelled = true; });
        // `at` maps image coordinates to canvas points, so drags are given in picture pixels.
        const auto at = [&](qreal x, qreal y) { return page.toCanvas(QPointF(x, y)).toPoint(); };
        // toImage undoes toCanvas exactly for this point.
        QCOMPARE(page.toImage(page.toCanvas(QPointF(100, 50))), QPointF(100, 50));

        QTest::mouseClick(page.button(u"arrow"_s), Qt::LeftButton);
        QCOMPARE(page.tool(), ImageEditorPage::Tool::Arrow);
        QTest::mousePress(page.canvas(), Qt::LeftButton, {}, at(20, 20));
        QTest::mouseMove(page.canvas(), at(200, 100));
        // A press, one move and a release with the arrow tool add one arrow annotation.
        QTest::mouseRelease(page.canvas(), Qt::LeftButton, {}, at(200, 100));
        QCOMPARE(page.document().annotations().size(), 1);
        QCOMPARE(page.document().annotations()[0].kind, Annotation::Kind::Arrow);

        QTest::mouseClick(page.button(u"text"_s), Qt::LeftButton);
        QTest::mouseClick(page.canvas(), Qt::LeftButton, {}, at(50, 150));
        QVERIFY(page.textInput()->isVisible());
        page.textInput()->insert(u"Lỗi ở đây"_s); // typed text (keyClicks takes ASCII only)
        // Return commits the typed text as the second annotation.
        QTest::keyClick(page.textInput(), Qt::Key_Return);
        QCOMPARE(page.document().annotations().size(), 2);
        QCOMPARE(page.document().annotations()[1].text, u"Lỗi ở đây"_s);

        QTest::mouseClick(page.button(u"crop"_s), Qt::LeftButton);
        QTest::mousePress(page.canvas(), Qt::LeftButton, {}, at(0, 0));
        QTest::mouseMove(page.canvas(), at(200, 200));
        // Cropping from (0, 0) to (200, 200) on a 400 by 200 picture leaves about 200 wide; two
        // pixels of slack cover rounding through canvas coordinates.
        QTest::mouseRelease(page.canvas(), Qt::LeftButton, {}, at(200, 200));
        QVERIFY(qAbs(page.document().size().width() - 200) <= 2);

        // undo restores the size that the crop changed.
        QTest::mouseClick(page.button(u"undo"_s), Qt::LeftButton);
        QCOMPARE(page.document().size(), QSize(400, 200));
        // done emits finished with the full-size picture.
        QTest::mouseClick(page.button(u"done"_s), Qt::LeftButton);
        QImage result;
        QVERIFY(result.loadFromData(out, "PNG"));
        QCOMPARE(result.size(), QSize(400, 200));
        // cancel still emits cancelled after done.
        QTest::mouseClick(page.button(u"cancel"_s), Qt::LeftButton);
        QVERIFY(cancelled);
    }

    // Pictures of the window and the page for review, under the build folder.
    void screenshots()
    {
        const QString buildDir = qEnvironmentVariable("TEAMLUME_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("no build folder");
        QDir out(buildDir);
        out.mkpath(u"screenshots/media"_s);
        out.cd(u"screenshots/media"_s);
        const auto save = [&](QWidget* w, const QString& name) {
            // Renders into an image filled with black, so transparent parts come out black.
            QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            w->render(&img);
            QVERIFY(img.save(out.filePath(name + u".png"_s)));
        };
        // A media window set up by hand, as the maker would set one up, with id 50 and the media
        // window argument.
        FakeWindow media(50, media_ipc::windowArgument());
        auto* context = new WindowContext(media.definition);
        context->container().overrideWith(videoPlayerFactoryProvider,
            [](state::Ref&) -> VideoPlayerFactory { return [] { return std::make_unique<FakeVideoPlayer>(); }; });
        ImageLoader* loader = ImageLoader::of(media.widget.get());
        loader->setCacheDirectory(cacheDir_.filePath(u"shots"_s));
        const QDate today = QDate::currentDate();
        MediaWindowPayload payload;
        payload.title = u"Phòng Kỹ thuật"_s;
        // Items are prepended, so p8 comes first and p0, today at nine, comes last. Payload index
        // 4 holds p4, the only video, which goTo(4) shows; p0-2 fall today, p3-5 one day back and
        // p6-8 two days back.
        for (int i = 0; i < 9; ++i) {
            MediaWindowItem it = item(u"p%1"_s.arg(i), localIso(today.addDays(-(i / 3)), 9 + i),
                i == 4 ? u"video"_s : u"image"_s, u"https://shots.invalid/p%1.png"_s.arg(i));
            it.senderName = u"Lê Quang Cường"_s;
            QImage pic(800, 520, QImage::Format_RGB32);
            // Hue steps of 40 degrees give each picture a different colour.
            pic.fill(QColor::fromHsv(i * 40 % 360, 140, 200));
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            pic.save(&b, "PNG");
            // Pictures go straight into the cache, so the window loads them without a server.
            loader->insert(it.url, b.data());
            payload.items.prepend(it);
        }
        // Index 8 opens the last item, p0.
        payload.initialIndex = 8;
        runMediaWindowApp(context);
        const channels::WindowChannel channel(media_ipc::channelName(), media.messenger);
        // The payload goes over the same channel method the main window uses to open the window.
        test::wait(channel.invokeMethod(50, u"open"_s, QString::fromUtf8(payload.encode())));
        auto* body = media.widget->findChild<MediaWindowBody*>();
        QTRY_COMPARE(body->imageView()->phase(), MediaImageView::Phase::Ready);
        // A short extra wait after Ready lets painting settle before the capture.
        QTest::qWait(100);
        save(media.widget.get(), u"media-window-picture"_s);
        body->goTo(4);
        save(media.widget.get(), u"media-window-video"_s);
        body->goTo(8);
        body->toggleRail();
        QTRY_COMPARE(body->imageView()->phase(), MediaImageView::Phase::Ready);
        body->imageView()->zoomBy(2);
        save(media.widget.get(), u"media-window-no-rail-zoomed"_s);

        QImage white(640, 400, QImage::Format_ARGB32_Premultiplied);
        white.fill(QColor(0xf4, 0xf4, 0xf5));
        image_editor::ImageEditorPage editor(white);
        editor.resize(900, 560);
        editor.show();
        image_editor::Annotation arrow;
        arrow.kind = image_editor::Annotation::Kind::Arrow;
        arrow.points = {QPointF(80, 80), QPointF(300, 220)};
        editor.document().add(arrow);
        save(&editor, u"image-editor"_s);

        // The main window's viewer and send preview, wide and narrow.
        ModalRoute::setAnimationsEnabled(false);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            QImage pic(900, 600, QImage::Format_RGB32);
            pic.fill(QColor::fromHsv(i * 90, 150, 210));
            paths.append(dir.filePath(u"p%1.png"_s.arg(i)));
            QVERIFY(pic.save(paths.last()));
        }
        // One pass per size; widths over 900 are labelled wide.
        for (const QSize size : {QSize(1100, 720), QSize(420, 760)}) {
            const QString form = size.width() > 900 ? u"wide"_s : u"narrow"_s;
            state::ProviderContainer hostContainer;
            hostContainer.overrideWith(videoPlayerFactoryProvider,
                [](state::Ref&) -> VideoPlayerFactory { return [] { return std::make_unique<FakeVideoPlayer>(); }; });
            QWidget host;
            state::attachContainer(&host, &hostContainer);
            // Dark theme, on this window only.
            ThemeHost::install(&host, ThemeMode::Dark, 1.0, ThemeReach::WindowOnly);
            host.resize(size);
            host.show();
            ImageLoader* hostLoader = ImageLoader::of(&host);
            hostLoader->setCacheDirectory(cacheDir_.filePath(u"shots-host"_s));
            QList<ChatMediaItem> images;
            for (int i = 0; i < 3; ++i) {
                images.append(galleryItem(
                    u"s%1"_s.arg(i), ContentType::Image, u"image/png"_s, u"https://shots.invalid/s%1.png"_s.arg(i)));
                QFile f(paths[i]);
                QVERIFY(f.open(QIODevice::ReadOnly));
                hostLoader->insert(images.last().metadata.url, f.readAll());
            }
            openImageViewer(&host, u"g1"_s, images, u"s1"_s);
            ImageViewerPage* viewer = nullptr;
            QTRY_VERIFY((viewer = host.findChild<ImageViewerPage*>()));
            QTRY_VERIFY2(viewer->imageView()->phase() == MediaImageView::Phase::Ready,
                qPrintable(viewer->imageView()->failureReason()));
            save(&host, u"image-viewer-"_s + form);
            // dragBy moves the viewer 150 px as a drag would, for the dragged capture.
            viewer->dragBy(150);
            save(&host, u"image-viewer-dragged-"_s + form);
            QTest::keyClick(viewer, Qt::Key_Escape);
            QTRY_VERIFY(!host.findChild<ImageViewerPage*>());
            auto task = showSendImagePreview(&host, paths, u"Ảnh hiện trường"_s);
            SendImagePreviewPage* preview = nullptr;
            QTRY_VERIFY((preview = host.findChild<SendImagePreviewPage*>()));
            QTRY_VERIFY(!preview->imageAt(0).isNull() && !preview->imageAt(2).isNull());
            save(&host, u"send-preview-"_s + form);
            QTest::mouseClick(preview->button(u"close"_s), Qt::LeftButton);
            // Closing the preview answers with an empty result.
            QVERIFY(!test::wait(std::move(task)));

            VideoPlayerPage::open(
                &host, u"Buổi họp giao ban tháng 3.mp4"_s, 12'345'678, u"https://shots.invalid/v.mp4"_s);
            VideoPlayerPage* video = nullptr;
            QTRY_VERIFY((video = host.findChild<VideoPlayerPage*>()));
            auto* player = static_cast<FakeVideoPlayer*>(video->player());
            // Duration 95 s, position 31 s, buffered to 52 s, first frame shown and paused, so the
            // capture shows a filled bar.
            player->setDuration(95'000);
            player->report(31'000);
            player->buffered = 52'000;
            player->showFirstFrame();
            player->setPlaying(false);
            QTest::qWait(250);
            save(&host, u"video-page-"_s + form);
            // A 140 px drag is left open for the capture; Escape then closes the page.
            video->dragStart();
            video->dragUpdate(140);
            QTest::qWait(250);
            save(&host, u"video-page-dragged-"_s + form);
            QTest::keyClick(video, Qt::Key_Escape);
            QTRY_VERIFY(!host.findChild<VideoPlayerPage*>());
        }
    }

    // ---- seek bar ----
    void seekBarFormat_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Minutes and seconds below an hour; 3723000 ms is 1 h 2 min 3 s and shows as 1:02:03;
        // negative values show as zero.
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under an hour") << qint64(3599'000) << "59:59";
        QTest::newRow("hours") << qint64(3723'000) << "1:02:03";
        QTest::newRow("negative") << qint64(-5) << "00:00";
    }
    void seekBarFormat()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(VideoSeekBar::fmt(ms), text);
    }

    void seekBarDragAndSettle()
    {
        FakeVideoPlayer player;
        int starts = 0;
        int ends = 0;
        // The two callbacks count drag starts and ends.
        VideoSeekBar bar(
            &player, [&] { ++starts; }, [&] { ++ends; });
        qint64 now = 1000;
        // The bar's clock is this local, so moving `now` steers its timeouts.
        bar.setClock([&] { return now; });
        // With no known duration the maximum is 1.
        QCOMPARE(bar.maximum(), qint64(1)); // duration unknown
        player.setDuration(60'000);
        player.report(5'000);
        player.buffered = 3'000; // behind the playhead: no buffered segment
        QCOMPARE(bar.bufferedValue(), bar.shownValue());

        bar.dragStart(10'000);
        QCOMPARE(starts, 1);
        // Twenty drag values from 10000 to 29000; while the first seek is in flight, each later
        // value replaces the one waiting.
        for (int v = 10'000; v < 30'000; v += 1'000)
            bar.dragChange(v);
        QCOMPARE(bar.scrubSeeks(), 1); // one in flight, the rest collapsed
        player.report(10'000); // it landed: the newest waiting value goes
        QCOMPARE(bar.scrubSeeks(), 2);
        QCOMPARE(player.seeks.last(), qint64(29'000));
        QCOMPARE(bar.shownValue(), qint64(29'000));

        bar.dragEnd(40'000);
        QCOMPARE(ends, 1);
        QCOMPARE(player.seeks.last(), qint64(40'000));
        player.report(29'500); // a late report far away: the thumb stays
        QCOMPARE(bar.shownValue(), qint64(40'000));
        // 39600 is 400 ms from the 40000 target, inside 700, so the thumb now follows the player.
        player.report(39'600); // within 700 ms: settled
        QCOMPARE(bar.shownValue(), qint64(39'600));

        bar.dragStart(0);
        bar.dragEnd(50'000);
        // 1600 ms passes the 1.5 s limit, so a report far from 50000 is shown anyway.
        now += 1'600; // the player never got there: after 1.5 s the report wins
        player.report(12'000);
        QCOMPARE(bar.shownValue(), qint64(12'000));
    }

    // ---- the two ends over the real window channels ----
    void controllerAndWindow()
    {
        // The main window's end: a FakeWindow with the main window id and its own context.
        FakeWindow main(channels::kMainWindowId, QString());
        WindowContext* mainContext = new WindowContext(main.definition);
        state::ProviderContainer& mc = mainContext->container();
        // The current user id, which shows up as the sender of forwarded rows.
        mc.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>(u"me"_s); });
        // The chat list: a direct chat without a peer name and a group.
        GroupWithPreview dm;
        dm.group.id = u"dm1"_s;
        dm.group.type = GroupType::Dm;
        GroupWithPreview team;
        team.group.id = u"g1"_s;
        team.group.name = u"Nhóm 1"_s;
        const QList<GroupWithPreview> chats {dm, team};
        mc.overrideWith(chatGroupsProvider,
            [chats](state::Ref&) { return state::AsyncValue<QList<GroupWithPreview>>::data(chats); });
        // Installs the media window setup into the main container for this messenger;
        // mediaWindowControllerProvider is read from it below.
        provideMediaWindow(mc, main.messenger);

        WindowMaker maker(cacheDir_.filePath(u"window"_s));
        // References into the maker, so the later checks see the counts as they change.
        std::vector<std::unique_ptr<FakeWindow>>& made = maker.made;
        int& created = maker.created;
        bool& lastHidden = maker.lastHidden;

        auto controller = mc.read(mediaWindowControllerProvider);
        QVERIFY(controller);
        // Warm-up: hidden, once.
        warmUpMediaWindow(main.widget.get());
        QTRY_VERIFY(controller->windowId().has_value());
        QCOMPARE(created, 1);
        QVERIFY(lastHidden);
        QWidget* mediaWidget = made.back()->widget.get();
        QVERIFY(!mediaWidget->isVisible());
        auto* mediaContainer = state::containerOf(mediaWidget);
        QVERIFY(mediaContainer);
        QVERIFY(!mediaContainer->read(mediaWindowPayloadProvider));

        // Open task media at the second item.
        const QDate today = QDate::currentDate();
        QList<MediaWindowItem> items {item(u"task-0"_s, localIso(today)), item(u"task-1"_s, localIso(today)),
            item(u"task-2"_s, localIso(today), u"video"_s)};
        // Task media has no group id, and its targets are every chat in the list.
        test::wait(openMediaWindowForItems(main.widget.get(), items, 1, u"Việc A"_s));
        QTRY_VERIFY(mediaWidget->isVisible());
        auto payload = mediaContainer->read(mediaWindowPayloadProvider);
        QVERIFY(payload);
        QCOMPARE(payload->title, u"Việc A"_s);
        QCOMPARE(payload->groupId, QString());
        QCOMPARE(payload->initialIndex, 1);
        QCOMPARE(payload->forwardTargets.size(), 2); // task media: every chat
        // The direct chat has no name, so it shows the fixed label.
        QCOMPARE(payload->forwardTargets[0].name, u"Tin nhắn riêng"_s);
        QCOMPARE(payload->forwardTargets[1].name, u"Nhóm 1"_s);
        auto* root = mediaWidget->findChild<MediaWindowRoot*>();
        QVERIFY(root);
        MediaWindowBody* body = root->body();
        QCOMPARE(body->currentIndex(), 1);
        QCOMPARE(root->titleBar()->title(), u"Việc A"_s);

        // Space without a player is not handled.
        QVERIFY(!body->player());
        QVERIFY(body->button(u"play"_s)->isHidden());
        // Keys: Right to the video (no copy, rotate or zoom), Right again stays, Left back.
        QTest::keyClick(body, Qt::Key_Right);
        QCOMPARE(body->currentIndex(), 2);
        QVERIFY(body->player());
        FakeVideoPlayer* video = FakeVideoPlayer::last;
        QCOMPARE(video->opened, QUrl(items[2].url));
        QVERIFY(body->seekBar());
        // The centre mark tracks the player: a spinner before the first frame, nothing while
        // playing, play when paused, replay when finished.
        QCOMPARE(body->videoView()->centreMark(), u"spinner"_s); // until the first frame
        video->showFirstFrame();
        QCOMPARE(body->videoView()->centreMark(), QString());
        QTest::keyClick(body, Qt::Key_Space);
        QVERIFY(!video->isPlaying());
        QCOMPARE(body->videoView()->centreMark(), u"play"_s);
        QCOMPARE(body->button(u"play"_s)->toolTip(), u"Phát (Space)"_s);
        video->finish();
        QCOMPARE(body->videoView()->centreMark(), u"replay"_s);
        // A click on a finished video seeks to 0 and plays again.
        QTest::mouseClick(body->videoView(), Qt::LeftButton);
        QCOMPARE(video->seeks.last(), qint64(0));
        QVERIFY(video->isPlaying());
        QCOMPARE(body->button(u"play"_s)->toolTip(), u"Tạm dừng (Space)"_s);
        QTest::mouseClick(body->button(u"mute"_s), Qt::LeftButton);
        QCOMPARE(video->volume, 0);
        QCOMPARE(body->button(u"mute"_s)->toolTip(), u"Bật tiếng"_s);
        QVERIFY(body->button(u"copy"_s)->isHidden());
        QVERIFY(body->button(u"zoomIn"_s)->isHidden());
        // At the last item the next button is disabled and Right does nothing.
        QVERIFY(!body->button(u"next"_s)->isEnabled());
        QTest::keyClick(body, Qt::Key_Right);
        QCOMPARE(body->currentIndex(), 2);
        // Up goes back, as Left does.
        QTest::keyClick(body, Qt::Key_Up);
        QCOMPARE(body->currentIndex(), 1);
        QCOMPARE(FakeVideoPlayer::alive, 0); // leaving the video releases its player
        QVERIFY(!body->seekBar());
        QVERIFY(!body->button(u"copy"_s)->isHidden());
        // Zoom and rotation are reset when moving to another item.
        body->imageView()->zoomBy(2);
        body->imageView()->rotate();
        QTest::keyClick(body, Qt::Key_Left);
        QCOMPARE(body->currentIndex(), 0);
        QCOMPARE(body->imageView()->scale(), 1.0);
        QCOMPARE(body->imageView()->quarterTurns(), 0);
        // Rail: a tap on a thumbnail selects it; hiding it flips the tooltip.
        QTest::mouseClick(body->button(u"rail"_s), Qt::LeftButton);
        QVERIFY(!body->railShown());
        QCOMPARE(body->button(u"rail"_s)->toolTip(), u"Hiện dải thu nhỏ"_s);

        // The same payload again starts over at its initial index.
        test::wait(openMediaWindowForItems(main.widget.get(), items, 1, u"Việc A"_s));
        QTRY_COMPARE(body->currentIndex(), 1);
        QTest::keyClick(body, Qt::Key_Right);
        QCOMPARE(FakeVideoPlayer::last->volume, 0); // still muted: the next video starts silent

        // A chat's gallery (newest first) opened at a tapped picture it does not hold yet: the
        // fallback takes its place in time; the title and targets come from the chat list.
        ChatMediaBundle gallery;
        gallery.media = {galleryItem(u"m3"_s, ContentType::Image, u"image/png"_s, u"https://h.invalid/3.png"_s),
            galleryItem(u"m1"_s, ContentType::Video, u"video/mp4"_s, u"https://h.invalid/1.mp4"_s)};
        // m3 is at noon and m1 at eight; the item for m2_img0 at ten falls between them.
        gallery.media[0].createdAt = QDateTime(today, QTime(12, 0));
        gallery.media[1].createdAt = QDateTime(today, QTime(8, 0));
        mc.overrideWith(chatMediaProvider, [gallery](state::Ref&, const QString&) { return bundleTask(gallery); });
        FileMetadata tapped;
        tapped.url = u"https://h.invalid/2.png"_s;
        // mediaWindowFallbackItem builds an item for the tapped picture from its time, file, id,
        // sender and type.
        const MediaWindowItem fallback = mediaWindowFallbackItem(
            QDateTime(today, QTime(10, 0)), tapped, u"m2_img0"_s, std::nullopt, u"Lan"_s, u"image"_s);
        test::wait(openChatMediaWindow(main.widget.get(), u"g1"_s, u"m2_img0"_s, fallback));
        // groupId turning to g1 shows that the new payload has arrived.
        QTRY_COMPARE(mediaContainer->read(mediaWindowPayloadProvider)->groupId, u"g1"_s);
        payload = mediaContainer->read(mediaWindowPayloadProvider);
        QCOMPARE(payload->title, u"Nhóm 1"_s);
        QCOMPARE(payload->items.size(), 3);
        QCOMPARE(payload->items[0].id, u"m1"_s); // oldest first
        QCOMPARE(payload->items[0].type, u"video"_s);
        QCOMPARE(payload->items[1].id, u"m2_img0"_s);
        QCOMPARE(payload->initialIndex, 1);
        QCOMPARE(payload->forwardTargets.size(), 1); // the chat itself is left out
        QCOMPARE(payload->forwardTargets[0].groupId, u"dm1"_s);
        // A fallback with another id is ignored: the oldest item opens.
        test::wait(openChatMediaWindow(main.widget.get(), u"g1"_s, u"zzz"_s, fallback));
        // With the fallback ignored, only the gallery's two items remain and the oldest one opens.
        QTRY_COMPARE(mediaContainer->read(mediaWindowPayloadProvider)->items.size(), 2);
        QCOMPARE(mediaContainer->read(mediaWindowPayloadProvider)->initialIndex, 0);

        // Escape hides and forgets; the next opening reuses the window.
        QTest::keyClick(body, Qt::Key_Escape);
        // Escape hides the window, releases the player and clears the payload.
        QVERIFY(!mediaWidget->isVisible());
        QCOMPARE(FakeVideoPlayer::alive, 0); // hiding ends playback
        QVERIFY(!mediaContainer->read(mediaWindowPayloadProvider));
        test::wait(openMediaWindowForItems(main.widget.get(), {items[0]}, 0, u"Một"_s));
        QTRY_VERIFY(mediaWidget->isVisible());
        QCOMPARE(created, 1);
        QVERIFY(body->button(u"next"_s)->isHidden()); // one item: no arrows

        // "ready" makes the main window send the remembered payload again.
        mediaContainer->notifier(mediaWindowPayloadProvider)->set(nullptr);
        const channels::WindowChannel fromWindow(media_ipc::channelName(), made.back()->messenger);
        // The window sends ready; the main window answers by sending its last payload again.
        test::wait(fromWindow.invokeMethod(channels::kMainWindowId, u"ready"_s));
        QTRY_VERIFY(mediaContainer->read(mediaWindowPayloadProvider));
        QCOMPARE(mediaContainer->read(mediaWindowPayloadProvider)->title, u"Một"_s);

        // "closed" hides; a payload that does not decode fails "open" and changes nothing.
        const channels::WindowChannel toWindow(media_ipc::channelName(), main.messenger);
        // closed, sent toward the window, hides it.
        test::wait(toWindow.invokeMethod(*controller->windowId(), u"closed"_s));
        QVERIFY(!mediaWidget->isVisible());
        bool failed = false;
        try {
            // This payload fails to decode, so the call throws PlatformError and the window stays
            // hidden.
            test::wait(toWindow.invokeMethod(*controller->windowId(), u"open"_s, u"{\"items\":[5]}"_s));
        } catch (const channels::PlatformError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(!mediaWidget->isVisible());

        // Forward: only to a chat the payload offered, and a refused insert fails the call.
        test::ScriptedServer server;
        QVERIFY(server.listen());
        int inserts = 0;
        bool refuse = false;
        // Counts each insert and keeps its body; with refuse set it answers 403 with an error
        // code.
        server.on("POST", "/rest/v1/messages", [&](const test::ScriptedRequest& r) {
            ++inserts;
            lastInsert_ = r.json().toObject();
            return refuse ? test::ScriptedResponse::json(403, QJsonObject {{u"code"_s, u"42501"_s}})
                          : test::ScriptedResponse::text(201, "");
        });
        supabase::ClientOptions o;
        o.url = server.url();
        o.anonKey = u"anon"_s;
        auto client = std::make_unique<supabase::SupabaseClient>(o);
        supabase::SupabaseClient* c = client.get();
        // The main container's backend client points at the scripted server.
        mc.overrideWith(backendClientProvider, [c](state::Ref&) { return c; });
        const QList<MediaWindowItem> one {items[0]};
        // Task media again, so every chat, g1 included, is a forward target.
        test::wait(controller->openForItems(one, u"task-0"_s, u"x"_s));
        QVERIFY(controller->lastPayload());
        // Any exception from the channel call counts as a failed forward.
        const auto forwardTo = [&](const QString& group) {
            MediaForwardRequest r;
            r.targetGroupId = group;
            r.content = u"a.jpg"_s;
            r.metadata = QJsonObject {{u"url"_s, u"https://example.invalid/a.jpg"_s}};
            try {
                test::wait(
                    fromWindow.invokeMethod(channels::kMainWindowId, u"forward"_s, QString::fromUtf8(r.encode())));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        QVERIFY(!forwardTo(u"elsewhere"_s)); // not offered: nothing inserted
        QCOMPARE(inserts, 0);
        QVERIFY(forwardTo(u"g1"_s));
        QCOMPARE(inserts, 1);
        QCOMPARE(lastInsert_.value(u"group_id"_s).toString(), u"g1"_s);
        QCOMPARE(lastInsert_.value(u"sender_id"_s).toString(), u"me"_s);
        QCOMPARE(lastInsert_.value(u"content_type"_s).toString(), u"image"_s);
        QCOMPARE(
            lastInsert_.value(u"metadata"_s).toObject().value(u"url"_s).toString(), u"https://example.invalid/a.jpg"_s);
        refuse = true;
        QVERIFY(!forwardTo(u"g1"_s)); // a refused insert reaches the window as a failure
        QCOMPARE(inserts, 2);
        // The factory is cleared before the main context is deleted.
        channels::MultiWindow::instance().setFactory({});
        delete mainContext;
    }

    // Forward on the local backend: into a chat of mine the row is stored with me as its sender;
    // into a chat I am not in the database refuses it, and the window hears a failure.
    void forwardOnLocalBackend()
    {
        namespace bt = tl::backend::test;
        const bt::Env env = bt::Env::load();
        // Needs the backend test fixture; without it the test fails with this message.
        QVERIFY2(env.ok, "the tlb_backend fixture did not start a backend");
        bt::Http http(env);
        const std::optional<bt::Session> admin = bt::signInDemoAdmin(http);
        QVERIFY(admin);
        const QString password = u"MatKhau-Media@7"_s;
        const bt::Session me = bt::createTestUser(http, *admin, u"chuyentiep"_s, password);
        const bt::Session other = bt::createTestUser(http, *admin, u"ngoai"_s, password);
        QVERIFY(!me.userId.isEmpty() && !other.userId.isEmpty());
        // The create_group call answers with the new group's id as a JSON string.
        const auto createGroup = [&](const bt::Session& owner, const QString& name) {
            const QJsonObject args {
                {u"p_name"_s, name}, {u"p_type"_s, u"normal"_s}, {u"p_member_ids"_s, QJsonArray {}}};
            const bt::Reply r = http.send("POST", u"/rest/v1/rpc/create_group"_s,
                QJsonDocument(args).toJson(QJsonDocument::Compact), {}, owner.accessToken);
            return r.json().toString();
        };
        const QString mine = createGroup(me, u"Phòng chuyển tiếp"_s);
        const QString theirs = createGroup(other, u"Phòng người khác"_s);
        QVERIFY(!mine.isEmpty() && !theirs.isEmpty());

        supabase::ClientOptions options {.url = QUrl(env.url), .anonKey = QString::fromLatin1(env.anonKey)};
        auto client = std::make_unique<supabase::SupabaseClient>(options);
        // The client signs in as `me`, so its inserts are made as that user.
        test::wait(client->auth().signInWithPassword(me.email, password));
        FakeWindow main(channels::kMainWindowId, QString());
        WindowContext* mainContext = new WindowContext(main.definition);
        // The guard deletes the main context on any return, including an early one after a failed
        // check. Declared after main and before maker, it runs once the maker's windows are gone
        // and before main's window is destroyed.
        const auto cleanup = qScopeGuard([mainContext] { delete mainContext; });
        state::ProviderContainer& mc = mainContext->container();
        supabase::SupabaseClient* c = client.get();
        mc.overrideWith(backendClientProvider, [c](state::Ref&) { return c; });
        const QString myId = me.userId;
        mc.overrideWith(currentUserIdProvider, [myId](state::Ref&) { return std::optional<QString>(myId); });
        QList<GroupWithPreview> chats;
        // Both groups are offered, each named by its id.
        for (const QString& id : {mine, theirs}) {
            GroupWithPreview g;
            g.group.id = id;
            g.group.name = id;
            chats.append(g);
        }
        mc.overrideWith(chatGroupsProvider,
            [chats](state::Ref&) { return state::AsyncValue<QList<GroupWithPreview>>::data(chats); });
        provideMediaWindow(mc, main.messenger);
        WindowMaker maker(cacheDir_.filePath(u"forward"_s));
        auto controller = mc.read(mediaWindowControllerProvider);
        const QList<MediaWindowItem> one {item(u"task-0"_s, localIso(QDate::currentDate()))};
        test::wait(openMediaWindowForItems(main.widget.get(), one, 0, u"Việc"_s));
        QTRY_VERIFY(!maker.made.empty() && controller->lastPayload());
        QCOMPARE(controller->lastPayload()->forwardTargets.size(), 2); // task media: every chat

        const channels::WindowChannel fromWindow(media_ipc::channelName(), maker.made.back()->messenger);
        const auto forwardTo = [&](const QString& group) {
            MediaForwardRequest r;
            r.targetGroupId = group;
            r.content = u"a.jpg"_s;
            r.contentType = u"image"_s;
            r.metadata = QJsonObject {{u"url"_s, u"https://example.invalid/a.jpg"_s}, {u"file_name"_s, u"a.jpg"_s}};
            try {
                test::wait(
                    fromWindow.invokeMethod(channels::kMainWindowId, u"forward"_s, QString::fromUtf8(r.encode())));
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        QVERIFY(forwardTo(mine));
        // Read back with my token: the stored row names me as its sender.
        const bt::Reply rows = http.send("GET",
            u"/rest/v1/messages?select=sender_id,content_type,content&group_id=eq."_s + mine, {}, {}, me.accessToken);
        const QJsonArray stored = rows.json().toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value(u"sender_id"_s).toString(), me.userId);
        QCOMPARE(stored[0].toObject().value(u"content_type"_s).toString(), u"image"_s);
        QVERIFY(!forwardTo(theirs));
    }

private:
    // One temporary folder for the whole run, removed when the test object is destroyed.
    QTemporaryDir cacheDir_;
    // Body of the latest messages insert that the scripted server received in controllerAndWindow.
    QJsonObject lastInsert_;
};

// Creates the application and runs the private slots in order, each _data slot feeding its test
// row by row.
QTEST_MAIN(TestMediaWindow)
#include "test_media_window.moc"
