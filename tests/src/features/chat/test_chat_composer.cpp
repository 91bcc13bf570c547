// The chat composer: mention ranges through edits, the styling scanners against the regular
// expressions they replace, the "@" query and the member filter, the attachment tables and
// limits (sparse files, never read), the key table on the real widget offscreen, and every send
// path against a fake room that logs what it was asked to post.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/modal_route.h"
#include "src/features/chat/polls/create_poll_dialog.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/providers/chat_drafts_controller.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/composer/composer_rules.h"
#include "src/features/chat/views/composer/mention_suggestions.h"
#include "support/coro_wait.h"

using namespace tl;

// QTest keeps data-column values in QVariant, so the list type has to be registered before the
// _data slots can add a QList<TextRange> column and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<tl::TextRange>)

namespace {

// Turns an absent optional into "-", so every log line has the same fields. For example, a text
// with no reply logs as "text:hi:text:-", and a caption-less batch logs "files:2:-:r1".
QString opt(const std::optional<QString>& v)
{
    return v.value_or(QStringLiteral("-"));
}

// The room as the composer sees it: every write is logged as one line.
class FakePoster : public RoomPoster {
public:
    // Gets one entry per call, in call order. Tests compare the whole list, which checks the order
    // of posts and each post's reply target in one step.
    QStringList log;
    // Runs parallel to the text lines of log: one object per sendText call, or an empty object
    // when the composer passed no metadata.
    QList<QJsonObject> metadata;
    QList<QJsonObject> fileExtras; // beside the file metadata of file sends
    QList<FileMetadata> files;
    // Raised by hold() and lowered by the deleter of the pointer it returns. Zero therefore means
    // every hold handed out has been released.
    int liveHolds = 0;
    // Counts upload calls that got past the gate, including those that then throw. A refused file
    // therefore shows as no change here.
    int uploads = 0;
    // Number of markRead calls.
    int reads = 0;
    // Set to make sendText report failure. The text line is still logged first.
    bool failText = false;
    bool failFile = false;
    QStringList failUploads; // names whose upload throws
    bool uploadGate = true; // uploads wait while false
    // Delays the text result by 20 ms, so a test can change the input while a send is still
    // pending.
    bool slowText = false;

    // The pointer owns a dummy int whose custom deleter decrements liveHolds. Copies share that
    // one deleter, so the count drops only when the last copy of each hold is gone.
    std::shared_ptr<void> hold() override
    {
        ++liveHolds;
        return std::shared_ptr<void>(new int(0), [this](void* p) {
            --liveHolds;
            delete static_cast<int*>(p);
        });
    }
    // Logs content, content type and reply id before the optional delay. The log therefore shows
    // the send even while its result is still outstanding. The result is false when failText is
    // set.
    QCoro::Task<bool> sendText(
        QString content, QString contentType, std::optional<QJsonObject> meta, std::optional<QString> replyTo) override
    {
        log.append(QStringLiteral("text:%1:%2:%3").arg(content, contentType, opt(replyTo)));
        metadata.append(meta.value_or(QJsonObject()));
        if (slowText)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return !failText;
    }
    // Logs one line per file, with the content type the composer chose. The caption is left out of
    // the line, but it stays inside the FileMetadata appended to files, where the thread and
    // mixed-send tests read it.
    QCoro::Task<bool> sendFile(QString contentType, FileMetadata file, std::optional<QString> caption,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        fileExtras.append(extra.value_or(QJsonObject()));
        log.append(QStringLiteral("file:%1:%2:%3").arg(contentType, file.fileName, opt(replyTo)));
        files.append(file);
        Q_UNUSED(caption);
        co_return !failFile;
    }
    // Logs a whole batch as one line: file count, caption and reply. Every file of the list is
    // appended to files, so indices into files still follow post order.
    QCoro::Task<bool> sendFiles(std::optional<QString> caption, QList<FileMetadata> list,
        std::optional<QString> replyTo, std::optional<QJsonObject> extra) override
    {
        fileExtras.append(extra.value_or(QJsonObject()));
        log.append(QStringLiteral("files:%1:%2:%3").arg(list.size()).arg(opt(caption), opt(replyTo)));
        files.append(list);
        co_return true;
    }
    // Only the question is logged; the result is always success.
    QCoro::Task<bool> sendPoll(PollDraft poll) override
    {
        log.append(QStringLiteral("poll:") + poll.question);
        co_return true;
    }
    // Edits log the message id and the content exactly as handed over. This is how the edit test
    // sees that markdown is stored unconverted.
    QCoro::Task<> edit(QString id, QString content) override
    {
        log.append(QStringLiteral("edit:%1:%2").arg(id, content));
        co_return;
    }
    // Polls the gate every 5 ms, so a test holds uploads by clearing uploadGate and releases them
    // by setting it. The count rises before the failure check. Progress is reported as complete in
    // one step. The metadata echoes the name, the byte count and the mime type, with a URL built
    // from the name.
    QCoro::Task<FileMetadata> upload(
        QByteArray bytes, QString name, QString, QString mime, std::function<void(double)> progress) override
    {
        while (!uploadGate)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        ++uploads;
        if (failUploads.contains(name))
            throw std::runtime_error("mạng lỗi");
        if (progress)
            progress(1.0);
        FileMetadata m;
        m.fileName = name;
        m.fileSize = bytes.size();
        m.mimeType = mime;
        m.url = QStringLiteral("http://store.test/") + name;
        co_return m;
    }
    void cacheImage(const QString&, const QByteArray&) override { }
    // Counts read marks only.
    void markRead() override { ++reads; }
};

// Recorder whose outcomes are set by fields. start returns startResult, stop hands back clipPath
// unless it is empty (then it reports no clip), and cancel only counts.
class FakeRecorder : public VoiceRecorder {
public:
    bool startResult = true;
    QString clipPath;
    int cancels = 0;
    QCoro::Task<bool> start() override { co_return startResult; }
    QCoro::Task<std::optional<QString>> stop() override
    {
        co_return clipPath.isEmpty() ? std::nullopt : std::optional<QString>(clipPath);
    }
    QCoro::Task<> cancel() override
    {
        ++cancels;
        co_return;
    }
};

// Encodes a solid red w by h picture as PNG in memory. The default 4 by 3 is why the sent files'
// width is compared with 4, and the batch test's widths run 4 to 10.
QByteArray pngBytes(int w = 4, int h = 3)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// resize extends the new file to size without writing any content. Files at or just over
// kMaxFileBytes therefore cost almost nothing to make, and the limit tests can prove the composer
// refuses them before reading. The QFile closes when it leaves scope.
QString sparseFile(const QString& dir, const QString& name, qint64 size)
{
    const QString path = dir + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(size);
    return path;
}

// A minimal message for reply and edit targets. The id is what the log lines show as the reply
// target; the content is what startEdit loads into the input.
Message message(const QString& id, const QString& content = QStringLiteral("gốc"))
{
    Message m;
    m.id = id;
    m.content = content;
    m.sender.displayName = QStringLiteral("Lan");
    return m;
}

} // namespace

// Each test slot gets a fresh poster, recorder and provider container from init. The fields below
// are read live by the service callbacks installed there, so a test steers a fake by assigning a
// field, even after the composer exists. Counters and logs are cleared in init so tests do not see
// each other's calls.
class TestChatComposer : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePoster> poster;
    // Handed out by makeRecorder to every composer of the slot, so the test reads cancels and sets
    // clipPath on the same object.
    std::shared_ptr<FakeRecorder> recorder;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Holds the settings file, the sparse test files and the fake zips. It lives for the whole
    // test case.
    QTemporaryDir dir;
    QStringList toasts;
    // Every confirmation the composer asked for. confirmAnswer decides what each request returns.
    QList<FileConfirmRequest> confirms;
    bool confirmAnswer = true;
    int buzzConfirms = 0;
    int unsupportedShown = 0;
    bool voiceSupported = true;
    // The fake clock behind nowMs. Its 1'000'000 shows up in generated names such as
    // pasted_1000000_0.png and voice_1000000.m4a, and the buzz test advances it by hand.
    qint64 now = 1'000'000;
    QStringList picked;
    std::optional<PollDraft> pollAnswer;
    // What the fake scan reports. The first value is the file count and the second the byte total,
    // as the folder test shows: {0, 0} gives the empty-folder toast, the second value is compared
    // with kMaxFolderBytes, and the first becomes folderFileCount.
    std::pair<qint64, qint64> scanResult {3, 1000};
    // Size of the sparse zip that the fake zip step writes.
    qint64 zipSize = 1000;
    QStringList zipDeleted;
    // While false, the members override keeps waiting, so the mention list has no candidates yet.
    bool membersReady = true;
    QList<Profile> members;
    // No value means the preview was backed out. A value is the edited pictures plus a caption.
    std::optional<ImagePreviewResult> previewAnswer;
    QStringList previewed;
    QString previewCaption;
    // Copied by value into the services, unlike the callbacks, which read fields live. The only
    // test that changes it sets it before open().
    int decodeSlots = 0;
    // decodeNow counts decodes in progress, decodePeak keeps the highest count seen, and decoded
    // counts finished decodes.
    int decodeNow = 0;
    int decodePeak = 0;
    int decoded = 0;
    // While false, the fake zip step waits after reporting half its progress, leaving the composer
    // in its zipping state.
    bool zipGate = true;

    // Adds a composer for room "g1" to the window's layout and shows it at the given width. The
    // third argument is std::nullopt here, where the thread test passes its root id. processEvents
    // lets pending show, resize and focus events run before the test looks at geometry or focus.
    ChatComposer* open(GroupType type = GroupType::Normal, int width = 700)
    {
        auto* composer = new ChatComposer(*container, QStringLiteral("g1"), std::nullopt, window.get());
        composer->setRoomType(type);
        window->layout()->addWidget(composer);
        window->resize(width, 400);
        window->show();
        composer->focusInput();
        QCoreApplication::processEvents();
        return composer;
    }
    // Typing any text (QTest's key clicks know only ASCII): one press and release per character.
    static void type(ChatComposer* c, const QString& text)
    {
        // Sends one press and one release per character, straight to the input widget, so the
        // input handles them as it would real typing.
        for (QChar ch : text) {
            // ASCII letters get the key code of their capital, which is how Qt numbers letter
            // keys, and space gets Key_Space. Anything else gets Key_unknown, but the event text
            // still carries the character, and that text is what the input inserts; this is how
            // accented Vietnamese letters get typed.
            const int key = ch.isLetter() && ch.unicode() < 128 ? int(ch.toUpper().unicode())
                : ch == u' '                                    ? int(Qt::Key_Space)
                                                                : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(c->input(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(c->input(), &release);
        }
    }

private slots:
    void initTestCase()
    {
        // With IniFormat and a UserScope path inside the temporary directory, settings written by
        // the code under test stay inside that directory.
        QCoreApplication::setOrganizationName(QStringLiteral("teamlume-test"));
        QCoreApplication::setApplicationName(QStringLiteral("composer"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        // Modal routes, such as the more-actions sheet, then open and close without animating.
        ModalRoute::setAnimationsEnabled(false);
    }

    void init()
    {
        // Fresh fakes each slot. The composer gets this same poster and recorder through the
        // service overrides below.
        poster = std::make_shared<FakePoster>();
        recorder = std::make_shared<FakeRecorder>();
        toasts.clear();
        confirms.clear();
        confirmAnswer = true;
        buzzConfirms = 0;
        unsupportedShown = 0;
        voiceSupported = true;
        now = 1'000'000;
        picked.clear();
        pollAnswer.reset();
        scanResult = {3, 1000};
        zipSize = 1000;
        zipDeleted.clear();
        membersReady = true;
        decodeSlots = 0;
        decodeNow = decodePeak = decoded = 0;
        zipGate = true;
        members.clear();
        // "me" is also the current user set in the override below, so the mention filter leaves it
        // out. The other three are the candidates the mention tests count on.
        for (const auto& [id, name] : QList<std::pair<QString, QString>> {
                 {"me", "Tôi"}, {"u1", "Nguyễn Văn An"}, {"u2", "Trần Thị Bình"}, {"u3", "Lê Hoa"}}) {
            Profile p;
            p.id = id;
            p.displayName = name;
            members.append(p);
        }
        // A new container per slot, so providers such as drafts and draft attachments start empty.
        container = std::make_unique<state::ProviderContainer>();
        container->overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("me"); });
        container->overrideWith(
            groupByIdProvider, [](state::Ref&, const QString&) { return std::optional<GroupWithPreview>(); });
        container->overrideWith(
            groupMembersProvider, [this](state::Ref&, const QString&) -> QCoro::Task<QList<Profile>> {
                while (!membersReady)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                co_return members;
            });
        container->overrideWith(composerServicesProvider, [this](state::Ref&) {
            ComposerServices s = defaultComposerServices();
            // Every room id and widget gets the one shared FakePoster, so all of a test's posts
            // land in a single log.
            s.poster = [this](state::ProviderContainer&, QString, QWidget*) -> std::shared_ptr<RoomPoster> {
                return poster;
            };
            // Only the text of each toast is kept; its kind is dropped.
            s.toast = [this](QWidget*, QString text, ToastKind) { toasts.append(text); };
            s.confirmFile = [this](QWidget*, FileConfirmRequest r) -> QCoro::Task<bool> {
                confirms.append(r);
                co_return confirmAnswer;
            };
            s.confirmBuzz = [this](QWidget*, QString, QString) -> QCoro::Task<bool> {
                ++buzzConfirms;
                co_return true;
            };
            // The composer's clock is the now field, so tests move time by adding to it.
            s.nowMs = [this] { return now; };
            s.makeRecorder = [this](state::ProviderContainer&) -> std::shared_ptr<VoiceRecorder> { return recorder; };
            s.voiceSupported = [this] { return voiceSupported; };
            s.showVoiceUnsupported = [this](QWidget*) { ++unsupportedShown; };
            // Counts the pictures being decoded at once.
            s.decodeSlots = decodeSlots;
            // Counts the decode on entry and updates the peak. It sleeps 10 ms so that concurrent
            // decodes really overlap, then runs the real compressChatImage, so widths and sizes
            // come from actual decoding.
            s.compressImage = [this](QByteArray bytes, QString name, QString mime) -> QCoro::Task<CompressedImage> {
                decodePeak = std::max(decodePeak, ++decodeNow);
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                CompressedImage out = co_await compressChatImage(bytes, name, mime);
                --decodeNow;
                ++decoded;
                co_return out;
            };
            // (Copies: GCC moves from a member named in co_return.)
            s.pickFiles = [this](QWidget*) -> QCoro::Task<QStringList> {
                const QStringList copy = picked;
                co_return copy;
            };
            // Gallery and file picking both return picked.
            s.pickMedia = s.pickFiles;
            s.previewImages = [this](QWidget*, QStringList paths,
                                  QString caption) -> QCoro::Task<std::optional<ImagePreviewResult>> {
                previewed = paths;
                previewCaption = caption;
                const std::optional<ImagePreviewResult> copy = previewAnswer;
                co_return copy;
            };
            s.createPoll = [this](QWidget*) -> QCoro::Task<std::optional<PollDraft>> {
                const std::optional<PollDraft> copy = pollAnswer;
                co_return copy;
            };
            // Fake zipper. Its scan returns scanResult. Its zip reports half progress, waits on
            // zipGate, then writes a sparse "<folder name>.zip" of zipSize bytes. Its deleteTemp
            // records the file name and removes the file, so zipDeleted lists every zip the
            // composer threw away.
            s.zipper = [this](state::ProviderContainer&) {
                FolderZipper z;
                z.scan = [this](QString) -> QCoro::Task<std::pair<qint64, qint64>> {
                    const std::pair<qint64, qint64> copy = scanResult;
                    co_return copy;
                };
                z.zip = [this](QString folder, std::function<void(double)> progress) -> QCoro::Task<QString> {
                    progress(0.5);
                    while (!zipGate)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                    co_return sparseFile(dir.path(), fileNameOf(folder) + QStringLiteral(".zip"), zipSize);
                };
                z.deleteTemp = [this](QString path) -> QCoro::Task<> {
                    zipDeleted.append(fileNameOf(path));
                    QFile::remove(path);
                    co_return;
                };
                return z;
            };
            return s;
        });
        // The layout that open() adds composers to.
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
    }

    void cleanup()
    {
        // Deleting the window destroys the composers, which were built on the container, before
        // the container itself is released. processEvents first runs any deferred deletions.
        window.reset();
        QCoreApplication::processEvents();
        container.reset();
    }

    // ---- pure rules ------------------------------------------------------------------------

    void mentionRangesFollowEdits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<TextRange>>("expected");
        // "@An" sits at 3..6, end exclusive. The U+200B is at 6, followed by " x".
        const QString m = QStringLiteral("hi @An\u200B x");
        const QList<TextRange> r {{3, 6}};
        // Inserting 'y' at 5 lands inside 3..6, so the range is dropped.
        QTest::newRow("typing inside drops it") << m << r << QStringLiteral("hi @Ayn\u200B x") << QList<TextRange> {};
        // The 'z' goes in at 3, at or before the '@', so both ends move by one: {3,6} becomes
        // {4,7}.
        QTest::newRow("typing before the @ moves it")
            << m << r << QStringLiteral("hi z@An\u200B x") << QList<TextRange> {{4, 7}};
        // The 'z' goes in at 6, the range's end, so the range is unchanged.
        QTest::newRow("typing right after keeps it")
            << m << r << QStringLiteral("hi @Anz\u200B x") << QList<TextRange> {{3, 6}};
        // The removed U+200B was at 6, outside 3..6, so the range survives.
        QTest::newRow("deleting the U+200B keeps it")
            << m << r << QStringLiteral("hi @An x") << QList<TextRange> {{3, 6}};
        // Removing the 'n' at 5 cuts into the name, so the range is dropped.
        QTest::newRow("deleting into the name drops it")
            << m << r << QStringLiteral("hi @A\u200B x") << QList<TextRange> {};
        // Qt reports the insertion at 0; the common prefix puts it at 2, after the two a's.
        QTest::newRow("repeated characters") << QStringLiteral("aa@Bo") << QList<TextRange> {{2, 5}}
                                             << QStringLiteral("aaa@Bo") << QList<TextRange> {{3, 6}};
        // One 'x' fewer before the '@' moves {2,5} back to {1,4}.
        QTest::newRow("deleting before shifts back") << QStringLiteral("xx@Bo y") << QList<TextRange> {{2, 5}}
                                                     << QStringLiteral("x@Bo y") << QList<TextRange> {{1, 4}};
        // Empty text leaves no room for any range.
        QTest::newRow("clearing removes all") << m << r << QString() << QList<TextRange> {};
        // "q " is inserted at 4, between the two ranges. The first, {0,2}, is untouched; the
        // second moves by two, from {4,6} to {6,8}.
        QTest::newRow("two ranges, edit between")
            << QStringLiteral("@A\u200B @B\u200B ") << QList<TextRange> {{0, 2}, {4, 6}}
            << QStringLiteral("@A\u200B q @B\u200B ") << QList<TextRange> {{0, 2}, {6, 8}};
    }
    void mentionRangesFollowEdits()
    {
        QFETCH(QString, before);
        QFETCH(QList<TextRange>, ranges);
        QFETCH(QString, after);
        QFETCH(QList<TextRange>, expected);
        // updateMentionRanges gets whole texts before and after the edit, not Qt's reported change
        // position, and works out the edit itself.
        QCOMPARE(updateMentionRanges(before, after, ranges), expected);
    }

    // Each scanner finds exactly the matches of its regular expression on random texts.
    void stylingScannersMatchTheExpressions()
    {
        struct Pattern {
            StyleKind kind;
            QRegularExpression re;
            int open;
            int close;
        };
        // These expressions are the reference the scanners are held to. The Italic one uses
        // lookarounds, so a star that touches another star never opens or closes italic; only
        // single stars count.
        const QList<Pattern> patterns {
            {StyleKind::Bold, QRegularExpression(QStringLiteral(R"(\*\*([\s\S]+?)\*\*)")), 2, 2},
            {StyleKind::Underline, QRegularExpression(QStringLiteral(R"(__([\s\S]+?)__)")), 2, 2},
            {StyleKind::Italic, QRegularExpression(QStringLiteral(R"((?<!\*)\*(?!\*)([\s\S]+?)(?<!\*)\*(?!\*))")), 1,
                1},
            {StyleKind::Strike, QRegularExpression(QStringLiteral(R"(~~([\s\S]+?)~~)")), 2, 2},
        };
        // Each marker character appears twice, while the letters, newline, space and 'x' appear
        // once. Random texts are therefore rich in marker pairs and runs.
        const QString alphabet = QStringLiteral("**__~~ab\n x");
        // The fixed seed gives the same 3000 texts every run, so a failure reproduces, and the
        // failure message prints the offending text.
        QRandomGenerator rng(23);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int len = int(rng.bounded(1, 40));
            for (int i = 0; i < len; ++i)
                text += alphabet[int(rng.bounded(alphabet.size()))];
            // No mention ranges are passed. For each pattern only ranges of its kind are compared,
            // in order, with capture group 1, which is the text between the markers.
            const QList<StyleRange> found = findStyleRanges(text, {});
            for (const Pattern& p : patterns) {
                QList<std::pair<int, int>> expected;
                auto it = p.re.globalMatch(text);
                while (it.hasNext()) {
                    const auto m = it.next();
                    expected.append({int(m.capturedStart(1)), int(m.capturedEnd(1))});
                }
                QList<std::pair<int, int>> got;
                for (const StyleRange& r : found)
                    if (r.kind == p.kind)
                        got.append({r.start, r.end});
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("pattern %1 on %2").arg(int(p.kind)).arg(text)));
            }
        }
    }

    void fontSpansMatchTheExpression()
    {
        // Case-insensitive, so "<SPAN" and "</SPAN>" match too.
        const QRegularExpression re(QStringLiteral(R"(<span\s+style="font-size:\s*(\d+)px;">([\s\S]*?)</span>)"),
            QRegularExpression::CaseInsensitiveOption);
        // The pieces mix well-formed openings in different spacing and case, an opening with no
        // digits, both closing spellings, plain text, a newline and a bare "<span". Random joins
        // of up to seven pieces then yield unclosed, empty and malformed spans.
        const QStringList pieces {QStringLiteral("<span style=\"font-size: 20px;\">"),
            QStringLiteral("<SPAN  style=\"font-size:9px;\">"), QStringLiteral("<span style=\"font-size:px;\">"),
            QStringLiteral("</span>"), QStringLiteral("</SPAN>"), QStringLiteral("ab"), QStringLiteral("\n"),
            QStringLiteral("<span")};
        QRandomGenerator rng(7);
        for (int round = 0; round < 2000; ++round) {
            QString text;
            for (int i = 0, n = int(rng.bounded(1, 8)); i < n; ++i)
                text += pieces[int(rng.bounded(pieces.size()))];
            QList<std::tuple<int, int, int>> expected;
            auto it = re.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                expected.append({int(m.capturedStart(0)), int(m.capturedEnd(0)), m.captured(1).toInt()});
            }
            QList<std::tuple<int, int, int>> got;
            const QList<StyleRange> found = findStyleRanges(text, {});
            // findStyleRanges reports a span as a Marker for the opening tag, a FontSize range for
            // the body when there is one, and a Marker for the closing tag. This loop rebuilds
            // each whole match as start, end and pixel size to compare with the expression's
            // matches.
            for (int i = 0; i + 1 < found.size(); ++i) {
                // opening marker, optional body, closing marker
                if (found[i].kind != StyleKind::Marker)
                    continue;
                const bool body = found[i + 1].kind == StyleKind::FontSize;
                const StyleRange& close = found[i + (body ? 2 : 1)];
                // With an empty body no FontSize range carries the size, so the pixel count is
                // read from the opening marker's own text.
                const int px = body ? found[i + 1].fontPx
                                    : QRegularExpression(QStringLiteral(R"((\d+)px)"))
                                          .match(text.mid(found[i].start, found[i].end - found[i].start))
                                          .captured(1)
                                          .toInt();
                got.append({found[i].start, close.end, px});
                // Skips the body and closing marker just used; the loop's own increment then moves
                // past the closing one.
                i += body ? 2 : 1;
            }
            if (got != expected)
                QFAIL(qPrintable(text));
        }
    }

    void stylingCases()
    {
        // Six grey stars, bold then italic; three stars alone stay plain; mentions come first.
        QList<StyleRange> r = findStyleRanges(QStringLiteral("**a** *b*"), {});
        // In "**a** *b*" the two bold pairs and the two italic stars give four Marker ranges.
        QCOMPARE(std::count_if(r.begin(), r.end(), [](const StyleRange& s) { return s.kind == StyleKind::Marker; }), 4);
        // The bold body 'a' is 2..3 and the italic body 'b' is 7..8, so the content ranges exclude
        // the markers.
        QVERIFY(r.contains(StyleRange {2, 3, StyleKind::Bold}));
        QVERIFY(r.contains(StyleRange {7, 8, StyleKind::Italic}));
        // Three stars form neither a bold pair nor a lone italic star, so nothing is styled.
        QVERIFY(findStyleRanges(QStringLiteral("***"), {}).isEmpty());
        r = findStyleRanges(QStringLiteral("**one\ntwo**"), {});
        // The bold body runs from 2 to 9 across the newline, matching the [\s\S] in the reference
        // expression.
        QVERIFY(r.contains(StyleRange {2, 9, StyleKind::Bold}));
        // Mention ranges passed in come first in the result, even when they overlap. The second
        // one's end of 99 comes back as 5, the text's length.
        r = findStyleRanges(QStringLiteral("@An x"), {{0, 3}, {2, 99}});
        QCOMPARE(r.first(), (StyleRange {0, 3, StyleKind::Mention}));
        QCOMPARE(r.at(1), (StyleRange {2, 5, StyleKind::Mention}));
    }

    void mentionQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("query"); // "!" = closed
        QTest::addColumn<int>("start");
        // A bare "@" opens an empty query starting at 0.
        QTest::newRow("@ alone") << "@" << 1 << "" << 0;
        // The query is lowercased, "AnH" becoming "anh", and start is the '@' at index 3.
        QTest::newRow("name typed") << "hi @AnH" << 7 << "anh" << 3;
        // An '@' inside a word still opens a query.
        QTest::newRow("inside a word") << "mail@x" << 6 << "x" << 4;
        QTest::newRow("leading space") << "@ a" << 3 << "!" << -1;
        QTest::newRow("double space") << "@a  b" << 5 << "!" << -1;
        // Up to four single spaces may follow in the query; a fifth closes it.
        QTest::newRow("four spaces") << "@a b c d e" << 10 << "a b c d e" << 0;
        QTest::newRow("five spaces") << "@a b c d e f" << 12 << "!" << -1;
        QTest::newRow("line break") << "@a\nb" << 4 << "!" << -1;
        // Caret 6 is past the U+200B that ends an inserted mention, so the old "@" no longer opens
        // a query.
        QTest::newRow("after an inserted mention") << "@An\u200B x" << 6 << "!" << -1;
        QTest::newRow("caret before the @") << "ab @c" << 2 << "!" << -1;
        // Caret 5 is beyond the two-character text, which gives no query rather than an error.
        QTest::newRow("caret out of range") << "@a" << 5 << "!" << -1;
    }
    void mentionQuery()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, query);
        QFETCH(int, start);
        const auto q = detectMentionQuery(text, caret);
        // "!" in the data marks the rows that expect no query.
        if (query == u"!")
            QVERIFY(!q);
        else
            QCOMPARE(q, (MentionQuery {query, start}));
    }

    void mentionFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // An empty query gives the everyone entry first, then every member except the current user
        // "me", in member order.
        QTest::newRow("empty: everyone, then all but me")
            << "" << QStringList {"Tất cả", "Nguyễn Văn An", "Trần Thị Bình", "Lê Hoa"};
        QTest::newRow("without accents") << "binh" << QStringList {"Trần Thị Bình"};
        QTest::newRow("with accents, literal") << "bình" << QStringList {"Trần Thị Bình"};
        // An accented query is matched literally, so "bính" does not match "Bình".
        QTest::newRow("accented query does not fold") << "bính" << QStringList {};
        // "t" matches the everyone entry and "Trần Thị Bình", but no other name.
        QTest::newRow("t is a part of tất cả") << "t" << QStringList {"Tất cả", "Trần Thị Bình"};
        QTest::newRow("a matches all and names")
            << "a" << QStringList {"Tất cả", "Nguyễn Văn An", "Trần Thị Bình", "Lê Hoa"};
        QTest::newRow("tat ca") << "tat ca" << QStringList {"Tất cả"};
        // The everyone entry is offered only when the query matches it.
        QTest::newRow("b offers no everyone") << "b" << QStringList {"Trần Thị Bình"};
    }
    void mentionFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        MentionIndex index;
        // The current user id passed here is what keeps "Tôi" out of every result.
        index.setMembers(members, QStringLiteral("me"));
        QStringList got;
        for (const Profile& p : index.filter(query))
            got.append(p.displayName);
        QCOMPARE(got, names);
    }

    void mimeTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("icon");
        // The extension is matched whatever its case: "JPG" maps like "jpg".
        QTest::newRow("capitals") << "ẢNH.JPG"
                                  << "image/jpeg"
                                  << "image";
        QTest::newRow("heif") << "a.heif"
                              << "image/heic"
                              << "image";
        QTest::newRow("no dot") << "README"
                                << "application/octet-stream"
                                << "paperclip";
        // Backslash separators are honoured and the dots in folder names ignored; only the last
        // component's extension counts.
        QTest::newRow("windows path") << "C:\\x.y\\report.pdf"
                                      << "application/pdf"
                                      << "file-pdf";
        QTest::newRow("docx") << "a.docx"
                              << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
                              << "file-text";
        // "document" is tested before "sheet": the first match wins.
        QTest::newRow("xlsx") << "a.xlsx"
                              << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                              << "file-text";
        QTest::newRow("xls") << "a.xls"
                             << "application/vnd.ms-excel"
                             << "file-xls";
        // m2ts maps to the MPEG transport mime type.
        QTest::newRow("m2ts") << "clip.m2ts"
                              << "video/mp2t"
                              << "play-circle";
        QTest::newRow("m4a") << "v.m4a"
                             << "audio/m4a"
                             << "music-note";
        QTest::newRow("7z") << "a.7z"
                            << "application/x-7z-compressed"
                            << "file-zip";
        QTest::newRow("rar") << "a.rar"
                             << "application/x-rar-compressed"
                             << "file-zip";
        // Unknown extensions fall back to octet-stream, like names with no dot.
        QTest::newRow("unknown") << "a.xyz"
                                 << "application/octet-stream"
                                 << "paperclip";
    }
    void mimeTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, icon);
        // The extension goes through mimeFromExt, and the mime type then picks the icon name.
        QCOMPARE(mimeFromExt(attachmentExtension(name)), mime);
        QCOMPARE(fileIconName(mime), icon);
    }

    void smallRules()
    {
        // A non-image mime falls back to the extension, so "a.GIF" gives image/gif.
        QCOMPARE(imageMime(QStringLiteral("application/octet-stream"), QStringLiteral("a.GIF")), "image/gif");
        // A given image mime type wins over the extension.
        QCOMPARE(imageMime(QStringLiteral("image/webp"), QStringLiteral("a.png")), "image/webp");
        // No mime type and an extension with no mapping give image/jpeg.
        QCOMPARE(imageMime({}, QStringLiteral("a.tiff")), "image/jpeg");
        // Seconds shown as zero-padded minutes and seconds: 59 gives "00:59", 60 gives "01:00".
        QCOMPARE(recordingClock(59), "00:59");
        QCOMPARE(recordingClock(60), "01:00");
        // 15'700 ms after a buzz, the toast asks for 45 s more; the buzz test then adds 44'300 ms,
        // bringing the gap to 60 s, when a buzz goes through again.
        QCOMPARE(buzzCooldownToast(15'700), "Chờ 45s rồi gửi báo khẩn cấp tiếp");
        // With both flags false the reply id passes through; with only the first flag set it is
        // dropped; with both set it passes again.
        QCOMPARE(replyForPiece(QStringLiteral("r"), false, false), std::optional<QString>("r"));
        QCOMPARE(replyForPiece(QStringLiteral("r"), true, false), std::nullopt);
        QCOMPARE(replyForPiece(QStringLiteral("r"), true, true), std::optional<QString>("r"));
    }

    // ---- the input -------------------------------------------------------------------------

    void inputGrowsToFiveLinesAndRestylesOnlyChangedBlocks()
    {
        ChatComposer* c = open();
        ComposerInput* in = c->input();
        // Height of the empty single-line input, the baseline for growth.
        const int one = in->height();
        in->setText(QStringLiteral("a\nb\nc"));
        QVERIFY(in->height() > one);
        // Eight lines and ten lines give the same height, so the input stops growing at some
        // height no taller than eight lines.
        in->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        const int capped = in->height();
        in->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
        QCOMPARE(in->height(), capped);
        in->setText(QStringLiteral("**bold** line\nplain\nplain"));
        QTextCursor cur = in->textCursor();
        cur.movePosition(QTextCursor::End);
        in->setTextCursor(cur);
        // The X press goes at the end of the last, unstyled block.
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(in, &x);
        QCOMPARE(in->restyledBlocks(), 0); // the last block has no styled stretch
        // The first block's bold formats survive the keystroke, so restyling only changed blocks
        // keeps formats on the others.
        QVERIFY(!in->document()->firstBlock().layout()->formats().isEmpty());
        // A bold pair across lines styles both blocks.
        in->setText(QStringLiteral("**one\ntwo**"));
        // A bold pair spanning a newline styles the blocks on both sides of it.
        QVERIFY(!in->document()->firstBlock().layout()->formats().isEmpty());
        QVERIFY(!in->document()->lastBlock().layout()->formats().isEmpty());
    }

    // ---- keys ------------------------------------------------------------------------------

    void enterSendsOnceAndShiftEnterBreaksTheLine()
    {
        ChatComposer* c = open();
        type(c, QStringLiteral("xin chào"));
        QTest::keyClick(c->input(), Qt::Key_Return);
        // QTRY because sending is a coroutine. The log line shows plain content type and no reply.
        QTRY_COMPARE(poster->log, QStringList {"text:xin chào:text:-"});
        // A successful send empties the input.
        QCOMPARE(c->text(), QString());
        // A held Enter: the repeats are not the handler's.
        type(c, QStringLiteral("một"));
        // One real press followed by three auto-repeats (the last constructor argument). Only the
        // first should send.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(c->input(), &press);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QCoreApplication::sendEvent(c->input(), &repeat);
        }
        // Exactly one more post. The 20 ms wait then checks that no late sends follow.
        QTRY_COMPARE(poster->log.size(), 2);
        QTest::qWait(20);
        QCOMPARE(poster->log.size(), 2);
        // Shift+Enter at the caret between two characters, and at a selection's base.
        c->input()->setText(QStringLiteral("ab"), 1);
        // setText's second argument put the caret at 1, between 'a' and 'b'. The newline goes
        // there and the caret ends at 2, after it.
        QTest::keyClick(c->input(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(c->text(), QStringLiteral("a\nb"));
        QCOMPARE(c->input()->textCursor().position(), 2);
        c->input()->setText(QStringLiteral("abcd"));
        QTextCursor sel = c->input()->textCursor();
        // Selection from 1 to 3. The newline goes in at 1, "bc" is kept, the caret lands at 2 and
        // the selection is gone.
        sel.setPosition(1);
        sel.setPosition(3, QTextCursor::KeepAnchor);
        c->input()->setTextCursor(sel);
        QTest::keyClick(c->input(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(c->text(), QStringLiteral("a\nbcd"));
        QCOMPARE(c->input()->textCursor().position(), 2);
        QVERIFY(!c->input()->textCursor().hasSelection());
        // The keypad's Enter is not bound; blank text sends nothing.
        c->input()->setText(QStringLiteral("   "));
        // Whitespace-only text is not sent and not cleared.
        QTest::keyClick(c->input(), Qt::Key_Return);
        QCOMPARE(poster->log.size(), 2);
        QCOMPARE(c->text(), QStringLiteral("   "));
    }

    void wrapping_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        // Ctrl+Shift+B on "x" with nothing selected inserts "****" and leaves the caret at 3,
        // between the two pairs. Italic inserts "**" with the caret at 2.
        QTest::newRow("bold, no selection") << int(Qt::Key_B) << false << "x****" << 3 << 3;
        // "word" selected at 1..5 gets wrapped. The new selection 1..9 covers both markers and the
        // word.
        QTest::newRow("bold, word") << int(Qt::Key_B) << true << "x**word**" << 1 << 9;
        QTest::newRow("italic, no selection") << int(Qt::Key_I) << false << "x**" << 2 << 2;
        QTest::newRow("italic, word") << int(Qt::Key_I) << true << "x*word*" << 1 << 7;
        QTest::newRow("underline, word") << int(Qt::Key_U) << true << "x__word__" << 1 << 9;
    }
    void wrapping()
    {
        QFETCH(int, key);
        QFETCH(bool, selected);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        ChatComposer* c = open();
        c->input()->setText(selected ? QStringLiteral("xword") : QStringLiteral("x"));
        if (selected) {
            QTextCursor cur = c->input()->textCursor();
            cur.setPosition(1);
            cur.setPosition(5, QTextCursor::KeepAnchor);
            c->input()->setTextCursor(cur);
        }
        // Wrapping is bound to Ctrl+Shift with the letter.
        QTest::keyClick(c->input(), Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(c->text(), text);
        QCOMPARE(c->input()->textCursor().selectionStart(), selStart);
        QCOMPARE(c->input()->textCursor().selectionEnd(), selEnd);
    }

    void mentionKeys()
    {
        ChatComposer* c = open();
        // Waits for the members to load, so candidates are counted on the full list.
        QTRY_VERIFY(c->mentionList()->membersLoaded());
        type(c, QStringLiteral("chào @"));
        // Just after "@" the query exists but is empty, which differs from no query.
        QCOMPARE(c->mentionQuery(), std::optional<QString>(QString()));
        QCOMPARE(c->mentionCandidates().size(), 4); // everyone + three members
        QVERIFY(c->mentionList()->isVisible());
        type(c, QStringLiteral("An"));
        // The query is kept lowercase.
        QCOMPARE(c->mentionQuery(), std::optional<QString>("an"));
        QTest::keyClick(c->input(), Qt::Key_Down);
        QTest::keyClick(c->input(), Qt::Key_Down);
        QTest::keyClick(c->input(), Qt::Key_Down);
        const int last = int(c->mentionCandidates().size()) - 1;
        // Three Downs from 0 stop at the last candidate; min covers a list shorter than four.
        QCOMPARE(c->mentionIndex(), std::min(3, last));
        QTest::keyClick(c->input(), Qt::Key_Up);
        QTest::keyClick(c->input(), Qt::Key_Up);
        QTest::keyClick(c->input(), Qt::Key_Up);
        QTest::keyClick(c->input(), Qt::Key_Up);
        // Up stops at 0.
        QCOMPARE(c->mentionIndex(), 0);
        // Candidates for "an": An, then Bình (in "Trần"); no everyone.
        QCOMPARE(c->mentionCandidates().size(), 2);
        // With a candidate chosen, Enter inserts the mention and does not send.
        QTest::keyClick(c->input(), Qt::Key_Return); // inserts, does not send
        // "chào " is five characters, so the '@' is at 5. "@Nguyễn Văn An" is 14 characters and
        // ends at 19. A U+200B and a space follow, putting the caret at 21.
        QCOMPARE(c->text(), QStringLiteral("chào @Nguyễn Văn An\u200B "));
        QCOMPARE(c->input()->mentionRanges(), (QList<TextRange> {{5, 19}}));
        QCOMPARE(c->input()->textCursor().position(), 21);
        QVERIFY(!c->mentionQuery());
        QVERIFY(poster->log.isEmpty());
        // Tab with Shift inserts too; everyone is "@all".
        type(c, QStringLiteral("@al"));
        // Shift+Tab inserts as Enter does. The typed "@al" at 21 becomes "@all" at 21..25.
        QTest::keyClick(c->input(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(c->text().endsWith(QStringLiteral("@all\u200B ")));
        QCOMPARE(c->input()->mentionRanges().last(), (TextRange {21, 25}));
        // Typing inside the first mention drops its range.
        QTextCursor cur = c->input()->textCursor();
        // Position 8 lies inside the first mention, 5..19. Typing there drops that range, and the
        // one extra character moves "@all" to {22,26}.
        cur.setPosition(8);
        c->input()->setTextCursor(cur);
        type(c, QStringLiteral("x"));
        QCOMPARE(c->input()->mentionRanges(), (QList<TextRange> {{22, 26}}));
        // Escape closes the list and keeps the text.
        cur.movePosition(QTextCursor::End);
        c->input()->setTextCursor(cur);
        type(c, QStringLiteral("@h"));
        QVERIFY(c->mentionQuery());
        QTest::keyClick(c->input(), Qt::Key_Escape);
        QVERIFY(!c->mentionQuery());
        // Closing the list also resets the highlighted index to 0.
        QCOMPARE(c->mentionIndex(), 0);
        QVERIFY(poster->log.isEmpty());
    }

    // The list is one painted list: its height follows its entries, the composer's keys mark a
    // row, everyone has the green circle, and a click on a row inserts that member.
    void mentionListRowsAndClicks()
    {
        ChatComposer* c = open();
        MentionSuggestions* list = c->mentionList();
        QTRY_VERIFY(list->membersLoaded());
        type(c, QStringLiteral("@"));
        // The everyone entry plus three members.
        QCOMPARE(list->source()->rowCount(), 4);
        // Height is one row height per entry plus one pixel.
        QCOMPARE(list->sizeHint().height(), 4 * MentionSuggestions::kRowHeight + 1);
        QTest::keyClick(c->input(), Qt::Key_Down);
        // Down moves the mark from row 0 to row 1.
        QVERIFY(list->source()->rowFlags(1).selected);
        QVERIFY(!list->source()->rowFlags(0).selected);
        QCoreApplication::processEvents();
        // The sampled pixel must be clearly green, with green above red by more than 10 and above
        // blue; the hex name is printed if not.
        const QColor ring = list->viewport()->grab().toImage().pixelColor(16, 26);
        QVERIFY2(ring.green() > ring.red() + 10 && ring.green() > ring.blue(), qPrintable(ring.name()));
        // Beside the rows, under the scroll bar's gutter.
        const auto background = [&] {
            const QImage image = list->grab().toImage();
            // Sampled near the right edge, halfway down the first row, where the test expects the
            // list's background.
            return image.pixelColor(image.width() - 3, MentionSuggestions::kRowHeight / 2);
        };
        ThemeHost::install(window.get(), ThemeMode::Dark);
        // QTRY because the new theme reaches the list only after events run.
        QTRY_COMPARE(background(), AppTheme::dark().raisedMenu);
        ThemeHost::install(window.get(), ThemeMode::Light);
        QTRY_COMPARE(background(), AppTheme::light().raisedMenu);
        type(c, QStringLiteral("b"));
        // Typing 'b' after "@" narrows the list to one row and shrinks its height to match.
        QCOMPARE(list->source()->rowCount(), 1);
        QCOMPARE(list->sizeHint().height(), MentionSuggestions::kRowHeight + 1);
        QCoreApplication::processEvents();
        // Clicking the centre of row 0 in the viewport inserts that member.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(c->text(), QStringLiteral("@Trần Thị Bình\u200B "));
        QVERIFY(!list->isVisible());
    }

    void enterSendsWhileMembersLoadOrWithoutCandidates()
    {
        // The members override now waits, so no candidates can appear.
        membersReady = false;
        ChatComposer* c = open();
        type(c, QStringLiteral("hỏi @b"));
        QVERIFY(c->mentionQuery());
        QVERIFY(c->mentionCandidates().isEmpty());
        QTest::keyClick(c->input(), Qt::Key_Return);
        // With a query open but nothing to choose, Enter sends the text as typed.
        QTRY_COMPARE(poster->log, QStringList {"text:hỏi @b:text:-"});
        membersReady = true;
        // A query nobody matches: Enter sends.
        QTRY_VERIFY(c->mentionList()->membersLoaded());
        // The first send emptied the input, so this text is only "@zzz".
        type(c, QStringLiteral("@zzz"));
        QVERIFY(c->mentionCandidates().isEmpty());
        QTest::keyClick(c->input(), Qt::Key_Return);
        QTRY_COMPARE(poster->log.size(), 2);
    }

    void noMentionListInDirectRooms()
    {
        // In a direct room "@" opens no query and shows no list, even with members loaded.
        ChatComposer* c = open(GroupType::Dm);
        QTRY_VERIFY(c->mentionList()->membersLoaded());
        type(c, QStringLiteral("@"));
        QVERIFY(!c->mentionQuery());
        QVERIFY(!c->mentionList()->isVisible());
    }

    void selectionKeysGoToTheMessageList()
    {
        ChatComposer* c = open();
        int cleared = 0;
        int copied = 0;
        bool selected = true;
        // The hooks report a message-list selection, clear it and copy it, in that order.
        c->setSelectionHooks({[&] { return selected; }, [&] { ++cleared; }, [&] { ++copied; }});
        // While the list has a selection, Escape clears it once and Ctrl+C copies it once.
        QTest::keyClick(c->input(), Qt::Key_Escape);
        QTest::keyClick(c->input(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(cleared, 1);
        QCOMPARE(copied, 1);
        selected = false;
        // Without a selection, Ctrl+C does not reach the copy hook.
        QTest::keyClick(c->input(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copied, 1);
    }

    // ---- sends -----------------------------------------------------------------------------

    void markdownGoesAsHtmlAndFailureReturnsTextOnlyToAnEmptyInput()
    {
        ChatComposer* c = open();
        c->input()->setText(QStringLiteral("**đậm** <b>"));
        test::wait(c->send());
        // The bold markdown goes out as <b> tags, followed by the typed "<b>" as it was written;
        // the message prints the log line if not.
        QVERIFY2(poster->log.last().startsWith(QStringLiteral("text:<b>đậm</b> <b>")), qPrintable(poster->log.last()));
        QVERIFY(poster->log.last().contains(QStringLiteral(":html:")));
        poster->failText = true;
        c->input()->setText(QStringLiteral("lỗi"));
        test::wait(c->send());
        // A failed send puts the text back in the empty input and shows one toast.
        QCOMPARE(c->text(), QStringLiteral("lỗi"));
        QCOMPARE(toasts, QStringList {"Gửi tin nhắn thất bại"});
        // Typed meanwhile: not overwritten.
        poster->slowText = true;
        c->input()->setText(QStringLiteral("hai"));
        // The send is held 20 ms, and meanwhile the input gets new text; the late failure-free
        // result must leave that text alone.
        auto task = c->send();
        c->input()->setText(QStringLiteral("mới"));
        test::wait(std::move(task));
        QCOMPARE(c->text(), QStringLiteral("mới"));
    }

    void replyAndEdit()
    {
        ChatComposer* c = open();
        // The reply target goes with the next text and is cleared after it.
        c->setReplyTo(message(QStringLiteral("r1")));
        c->input()->setText(QStringLiteral("trả lời"));
        test::wait(c->send());
        QCOMPARE(poster->log.last(), QStringLiteral("text:trả lời:text:r1"));
        QVERIFY(!c->replyTo());
        // Edit mode loads the message's content into the input.
        c->startEdit(message(QStringLiteral("m9"), QStringLiteral("cũ")));
        QCOMPARE(c->text(), QStringLiteral("cũ"));
        c->input()->setText(QString());
        test::wait(c->send());
        QVERIFY(c->editing()); // empty text keeps edit mode
        c->input()->setText(QStringLiteral("**mới**"));
        test::wait(c->send());
        QCOMPARE(poster->log.last(), QStringLiteral("edit:m9:**mới**")); // stored as written
        QVERIFY(!c->editing());
        QCOMPARE(c->text(), QString());
    }

    // A thread's composer: every send replies to the root post; an answer to a comment names
    // it under "reply_comment", on text and on file messages alike; answering the root adds no
    // mark; the room's draft is neither read nor written.
    void threadSendsReplyToTheRootAndMarkAnswers()
    {
        // The room draft is set before the thread composer exists, to show the composer does not
        // load it.
        container->notifier(chatDraftsProvider)->setDraft(QStringLiteral("g1"), QStringLiteral("nháp của phòng"));
        // The third argument is the thread root id, "root", which every send of this composer
        // replies to.
        auto* c = new ChatComposer(*container, QStringLiteral("g1"), QStringLiteral("root"), window.get());
        c->setRoomType(GroupType::Topic);
        window->layout()->addWidget(c);
        window->show();
        // The room draft is not shown in the thread composer.
        QCOMPARE(c->text(), QString());
        QCOMPARE(c->input()->placeholderText(), QStringLiteral("Phản hồi chủ đề này..."));
        c->input()->setText(QStringLiteral("bình luận"));
        test::wait(c->send());
        QCOMPARE(poster->log.last(), QStringLiteral("text:bình luận:text:root"));
        // Answering the root itself adds no metadata.
        QCOMPARE(poster->metadata.last(), QJsonObject {});
        c->setReplyTo(message(QStringLiteral("c1")));
        c->input()->setText(QStringLiteral("trả lời"));
        test::wait(c->send());
        QCOMPARE(poster->log.last(), QStringLiteral("text:trả lời:text:root"));
        // Answering comment c1 still replies to the root and names c1 under "reply_comment".
        QCOMPARE(poster->metadata.last(), (QJsonObject {{"reply_comment", "c1"}}));
        QVERIFY(!c->replyTo());
        c->setReplyTo(message(QStringLiteral("c2")));
        // Two pasted pictures in a topic room go as one batch.
        c->pasteImages({{pngBytes(), QStringLiteral("png"), QStringLiteral("image/png")},
            {pngBytes(5, 5), QStringLiteral("png"), QStringLiteral("image/png")}});
        c->input()->setText(QStringLiteral("ảnh"));
        test::wait(c->send());
        // QTRY because the batch's upload and send finish after send() returns.
        QTRY_COMPARE(poster->log.last(), QStringLiteral("files:2:ảnh:root"));
        QCOMPARE(poster->fileExtras.last(), (QJsonObject {{"reply_comment", "c2"}}));
        // The room's draft is unchanged after the thread's sends.
        QCOMPARE(
            container->notifier(chatDraftsProvider)->draftOf(QStringLiteral("g1")), QStringLiteral("nháp của phòng"));
    }

    void mixedSendsKeepOrderAndReplyTargets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QStringList>("log");
        // Ordinary room: each picture is its own post, named pasted_<now>_<index>. Only the first
        // piece carries the reply; the files follow, and the text goes last without a reply.
        QTest::newRow("ordinary: images, files, then text without the reply")
            << int(GroupType::Normal) << true
            << QStringList {"file:image:pasted_1000000_0.png:r1", "file:image:pasted_1000000_1.png:-",
                   "file:file:a.pdf:-", "file:file:b.txt:-", "text:chú thích:text:-"};
        // Topic room with only pictures: one batch post that carries the caption and the reply.
        QTest::newRow("topic: one message with the caption")
            << int(GroupType::Topic) << false << QStringList {"files:2:chú thích:r1"};
        // Topic room with files: the picture batch goes without a caption, the text goes last, and
        // every piece replies to r1.
        QTest::newRow("topic with files: every piece replies")
            << int(GroupType::Topic) << true
            << QStringList {"files:2:-:r1", "file:file:a.pdf:r1", "file:file:b.txt:r1", "text:chú thích:text:r1"};
    }
    void mixedSendsKeepOrderAndReplyTargets()
    {
        QFETCH(int, type);
        QFETCH(bool, withFiles);
        QFETCH(QStringList, log);
        ChatComposer* c = open(GroupType(type));
        c->pasteImages({{pngBytes(), QStringLiteral("png"), QStringLiteral("image/png")},
            {pngBytes(5, 5), QStringLiteral("png"), QStringLiteral("image/png")}});
        if (withFiles) {
            // a.pdf is created empty; b.txt gets one byte.
            QFile(dir.path() + "/a.pdf").open(QIODevice::WriteOnly);
            QFile b(dir.path() + "/b.txt");
            b.open(QIODevice::WriteOnly);
            b.write("x");
            b.close();
            // Dropped files become pending attachments until the send.
            test::wait(c->handleBarDrop({dir.path() + "/a.pdf", dir.path() + "/b.txt"}));
            QCOMPARE(c->pendingFiles().size(), 2);
        }
        c->setReplyTo(message(QStringLiteral("r1")));
        c->input()->setText(QStringLiteral("chú thích"));
        test::wait(c->send());
        // The expected log fixes both the order of pieces and each piece's reply target.
        QTRY_COMPARE(poster->log, log);
        QVERIFY(c->pastedImages().isEmpty());
        QVERIFY(c->pendingFiles().isEmpty());
        // Sending also clears the room's stored draft attachments.
        QCOMPARE(container->notifier(chatDraftAttachmentsProvider)->of(QStringLiteral("g1")), ChatDraftAttachments {});
        QVERIFY(!c->uploading());
        // Every hold taken during the send has been released.
        QCOMPARE(poster->liveHolds, 0);
        // In the caption-only topic batch, the caption travels on the first file's metadata.
        if (type == int(GroupType::Topic) && !withFiles)
            QCOMPARE(poster->files.first().caption, std::optional<QString>("chú thích"));
        // 4 is the width of the default pngBytes picture, measured by the real decode.
        QCOMPARE(poster->files.first().width, std::optional<qint64>(4));
    }

    void imageBatchFailures()
    {
        ChatComposer* c = open();
        // The second of three pictures fails its upload.
        poster->failUploads = {QStringLiteral("pasted_1000000_1.png")};
        c->pasteImages(
            {{pngBytes(), "png", "image/png"}, {pngBytes(), "png", "image/png"}, {pngBytes(), "png", "image/png"}});
        test::wait(c->send());
        // The other two are still posted, and one toast counts the failure.
        QCOMPARE(poster->log.size(), 2);
        QCOMPARE(toasts, QStringList {"Có 1 ảnh gửi không thành công"});
        // A single picture that fails gets a different toast from the batch count.
        poster->failUploads = {QStringLiteral("pasted_1000000_0.png")};
        c->pasteImages({{pngBytes(), "png", "image/png"}});
        test::wait(c->send());
        QCOMPARE(toasts.last(), QStringLiteral("Gửi ảnh thất bại"));
    }

    void stickerAndBuzzMetadata()
    {
        // A direct room, so no mention handling gets in the way.
        ChatComposer* c = open(GroupType::Dm);
        c->setReplyTo(message(QStringLiteral("r1")));
        c->input()->setText(QStringLiteral("giữ nguyên"));
        // The sticker's preview text is the post content, and its key goes in the metadata.
        const StatusSticker sticker = StatusSticker::all().first();
        test::wait(c->sendSticker(sticker));
        QCOMPARE(poster->log.last(), QStringLiteral("text:%1:text:r1").arg(sticker.previewText()));
        QCOMPARE(poster->metadata.last(), (QJsonObject {{"kind", "sticker"}, {"sticker", sticker.key}}));
        // The typed text stays in the input.
        QCOMPARE(c->text(), QStringLiteral("giữ nguyên"));
        // The reply target is used up by the sticker.
        QVERIFY(!c->replyTo());

        // No reply here: the sticker already cleared it.
        test::wait(c->sendBuzz());
        QCOMPARE(poster->log.last(), QStringLiteral("text:🔔 Thông báo khẩn cấp:text:-"));
        QCOMPARE(poster->metadata.last(), (QJsonObject {{"kind", "buzz"}}));
        // 15.7 s after the buzz, the cooldown toast asks for 45 s more and no confirmation is
        // asked.
        now += 15'700;
        test::wait(c->sendBuzz());
        QCOMPARE(toasts.last(), QStringLiteral("Chờ 45s rồi gửi báo khẩn cấp tiếp"));
        QCOMPARE(buzzConfirms, 1);
        // Now 60 s after the first buzz, the next one is confirmed and sent, and fails because
        // failText is set.
        now += 44'300;
        poster->failText = true;
        test::wait(c->sendBuzz());
        QCOMPARE(buzzConfirms, 2);
        QCOMPARE(toasts.last(), QStringLiteral("Gửi báo khẩn cấp thất bại"));
        test::wait(c->sendBuzz()); // a failed buzz clears the cooldown
        QCOMPARE(buzzConfirms, 3);
    }

    void pollDialog()
    {
        ChatComposer* c = open();
        // pollAnswer is empty, which is how the fake reports a cancelled dialog.
        test::wait(c->showCreatePollDialog()); // cancelled: nothing
        QVERIFY(poster->log.isEmpty());
        pollAnswer = PollDraft {QStringLiteral("Ăn gì?"), {QStringLiteral("Phở"), QStringLiteral("Cơm")}};
        test::wait(c->showCreatePollDialog());
        QCOMPARE(poster->log, QStringList {"poll:Ăn gì?"});
    }

    // The app's poll entry is the polls' own dialog: its accepted form comes back as the draft.
    void pollEntryOpensThePollDialog()
    {
        ChatComposer* c = open();
        // The real default createPoll, not the fake, with the composer as the dialog's parent
        // widget.
        auto draft = defaultComposerServices().createPoll(c);
        CreatePollDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<CreatePollDialog*>()));
        dialog->questionField()->setPlainText(QStringLiteral("Ăn gì?"));
        dialog->optionFields().at(0)->setText(QStringLiteral("Phở"));
        dialog->optionFields().at(1)->setText(QStringLiteral("Cơm"));
        // The draft is what the submitted form held, question and options in field order.
        dialog->submit();
        const std::optional<PollDraft> got = test::wait(std::move(draft));
        QVERIFY(got);
        QCOMPARE(got->question, QStringLiteral("Ăn gì?"));
        QCOMPARE(got->options, (QStringList {"Phở", "Cơm"}));
    }

    // ---- limits (sparse files, never read) -----------------------------------------------------

    // Picked pictures pass through the preview: backing out sends nothing and keeps the text; an
    // edited picture goes up from memory under its own name, with the caption.
    void galleryPreviewAnswer()
    {
        ChatComposer* c = open();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QVERIFY(image.save(path));
        // The edited picture's bytes, which go up from memory rather than from the file on disk.
        QByteArray edited;
        QBuffer buffer(&edited);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The typed text is handed to the preview as its caption.
        type(c, QStringLiteral("chao ban"));
        picked = {path};
        previewAnswer.reset();
        // With no preview answer, nothing is uploaded and the input keeps its text.
        test::wait(c->pickFromGallery());
        QCOMPARE(previewed, QStringList {path});
        QCOMPARE(previewCaption, QStringLiteral("chao ban"));
        QCOMPARE(poster->uploads, 0);
        QCOMPARE(c->input()->text(), QStringLiteral("chao ban"));

        // The edited picture has an empty path and its own bytes, name and mime type, plus a new
        // caption.
        previewAnswer = ImagePreviewResult {
            {PreviewImage {QString(), edited, QStringLiteral("edited_5.png"), QStringLiteral("image/png")}},
            QStringLiteral("chú thích")};
        test::wait(c->pickFromGallery());
        QCOMPARE(poster->uploads, 1);
        // The caption goes as a text post before the picture.
        QCOMPARE(poster->log, (QStringList {"text:chú thích:text:-", "file:image:edited_5.png:-"}));
        QVERIFY(c->input()->text().isEmpty()); // it still held the caption it gave
    }

    void pickedFilesAtTheLimit()
    {
        ChatComposer* c = open();
        // Exactly kMaxFileBytes is accepted; one byte more is refused.
        picked
            = {sparseFile(dir.path(), "ok.bin", kMaxFileBytes), sparseFile(dir.path(), "big1.mp4", kMaxFileBytes + 1),
                sparseFile(dir.path(), "big2.zip", kMaxFileBytes + 1)};
        // The only accepted file is then declined at the confirmation.
        confirmAnswer = false;
        test::wait(c->pickFile());
        // Both oversized files are reported together in one toast.
        QCOMPARE(toasts, QStringList {"Bỏ qua 2 tệp quá lớn (tối đa 100 MB)"});
        QCOMPARE(confirms.size(), 1);
        QCOMPARE(confirms.first().title, QStringLiteral("ok.bin"));
        QCOMPARE(confirms.first().totalBytes, kMaxFileBytes);
        // A single file gets no subtitle.
        QVERIFY(!confirms.first().subtitle);
        QCOMPARE(poster->uploads, 0); // "Huỷ": nothing read, nothing sent

        picked = {sparseFile(dir.path(), "a.txt", 10), sparseFile(dir.path(), "b.txt", 20),
            sparseFile(dir.path(), "c.bin", kMaxFileBytes + 1)};
        test::wait(c->pickFile());
        // A single oversized file is reported by name.
        QCOMPARE(toasts.last(), QStringLiteral("c.bin: quá lớn (tối đa 100 MB)"));
        QCOMPARE(confirms.last().title, QStringLiteral("a.txt, b.txt"));
        QCOMPARE(confirms.last().mimeType, QStringLiteral("application/octet-stream"));
        // Two files of 10 and 20 bytes give the "30 B" total in the subtitle.
        QCOMPARE(confirms.last().subtitle, std::optional<QString>(QStringLiteral("2 tệp · 30 B")));
        confirmAnswer = true;
        c->setReplyTo(message(QStringLiteral("r1")));
        // The confirmation is accepted and a reply target is set.
        test::wait(c->pickFile());
        // Only the first file carries the reply; the toasts are printed on failure.
        QVERIFY2(
            poster->log == (QStringList {"file:file:a.txt:r1", "file:file:b.txt:-"}), qPrintable(toasts.join('|')));
    }

    void droppedFilesAtTheLimit()
    {
        ChatComposer* c = open();
        const QString ok = sparseFile(dir.path(), "ok.dat", kMaxFileBytes);
        const QString big = sparseFile(dir.path(), "big.dat", kMaxFileBytes + 1);
        const QString bigPng = sparseFile(dir.path(), "big.png", kMaxFileBytes + 1);
        // A zero-byte picture file.
        const QString empty = sparseFile(dir.path(), "empty.png", 0);
        test::wait(c->handleBarDrop({ok, big, bigPng, empty}));
        // Only ok.dat is queued. The empty picture leaves neither an attachment nor a toast.
        QCOMPARE(c->pendingFiles().size(), 1);
        QVERIFY(c->pastedImages().isEmpty());
        QCOMPARE(toasts, (QStringList {"big.dat: quá lớn (tối đa 100 MB)", "big.png: quá lớn (tối đa 100 MB)"}));
        // The pending file grew before the send: checked again, refused unread.
        QFile(ok).resize(kMaxFileBytes + 1);
        // ok.dat was grown past the limit after it was queued. The send checks its size again and
        // refuses it without uploading.
        test::wait(c->send());
        QCOMPARE(poster->uploads, 0);
        QCOMPARE(toasts.last(), QStringLiteral("ok.dat: quá lớn (tối đa 100 MB)"));
        QVERIFY(!c->uploading());
    }

    void folders()
    {
        ChatComposer* c = open();
        QDir(dir.path()).mkpath("Tài liệu");
        const QString folder = dir.path() + "/Tài liệu";
        // A scan with no files gives the empty-folder toast and no confirmation.
        scanResult = {0, 0};
        test::wait(c->zipAndSendFolder(folder, std::nullopt));
        QCOMPARE(toasts.last(), QStringLiteral("Thư mục \"Tài liệu\" không có tệp nào để gửi"));
        // Over kMaxFolderBytes the folder is refused before any confirmation.
        scanResult = {2, kMaxFolderBytes + 1};
        test::wait(c->zipAndSendFolder(folder, std::nullopt));
        QVERIFY(toasts.last().startsWith(QStringLiteral("Thư mục quá lớn (")));
        QVERIFY(confirms.isEmpty());
        // Exactly at the folder limit a confirmation is asked, here declined.
        scanResult = {2, kMaxFolderBytes};
        confirmAnswer = false;
        test::wait(c->zipAndSendFolder(folder, std::nullopt));
        // The confirmation is titled with the folder name plus ".zip".
        QCOMPARE(confirms.last().title, QStringLiteral("Tài liệu.zip"));
        QVERIFY(confirms.last().subtitle->endsWith(QStringLiteral(" — nén thành .zip rồi gửi")));
        // Declining before zipping leaves no zip to delete.
        QVERIFY(zipDeleted.isEmpty());
        confirmAnswer = true;
        // The zip itself comes out over the file limit: it is deleted and nothing is uploaded.
        zipSize = kMaxFileBytes + 1;
        test::wait(c->zipAndSendFolder(folder, std::nullopt));
        QVERIFY(toasts.last().startsWith(QStringLiteral("Nén xong vẫn ")));
        QCOMPARE(zipDeleted, QStringList {"Tài liệu.zip"});
        QCOMPARE(poster->uploads, 0);
        zipSize = 2000;
        // A successful zip goes as one file post, replying to r1.
        test::wait(c->zipAndSendFolder(folder, QStringLiteral("r1")));
        QCOMPARE(poster->log, QStringList {"file:file:Tài liệu.zip:r1"});
        QVERIFY(poster->files.last().isFolder);
        // The file count comes from the scan's first value.
        QCOMPARE(poster->files.last().folderFileCount, std::optional<qint64>(2));
        // The successful zip was deleted too, after its send.
        QCOMPARE(zipDeleted.size(), 2);
        QVERIFY(!c->zipping());
    }

    // ---- voice -----------------------------------------------------------------------------

    void voiceClips()
    {
        ChatComposer* c = open();
        // Without voice support only the unsupported notice is shown.
        voiceSupported = false;
        test::wait(c->startRecording());
        QCOMPARE(unsupportedShown, 1);
        voiceSupported = true;
        // A refused start shows the microphone toast.
        recorder->startResult = false;
        test::wait(c->startRecording());
        QCOMPARE(toasts.last(), QStringLiteral("Không ghi âm được — hãy cấp quyền micro cho ứng dụng"));
        recorder->startResult = true;
        // Sent within the first second: too short, file gone.
        recorder->clipPath = sparseFile(dir.path(), "clip0.m4a", 100);
        // Stopped before any tick: too short, and the clip file is deleted.
        test::wait(c->startRecording());
        QVERIFY(c->recording());
        test::wait(c->stopAndSendRecording());
        QCOMPARE(toasts.last(), QStringLiteral("Ghi âm quá ngắn"));
        QVERIFY(!QFile::exists(recorder->clipPath));
        QVERIFY(poster->log.isEmpty());
        // Left running: sent by itself at 300 s.
        recorder->clipPath = sparseFile(dir.path(), "clip1.m4a", 100);
        // Each tick counts one second; 299 ticks keep recording.
        test::wait(c->startRecording());
        for (int i = 0; i < 299; ++i)
            c->recordTick();
        QVERIFY(c->recording());
        // The 300th tick sends the clip by itself, with duration 300'000 ms, named
        // voice_<now>.m4a.
        c->recordTick();
        QTRY_COMPARE(poster->log, QStringList {"file:audio:voice_1000000.m4a:-"});
        QCOMPARE(poster->files.last().durationMs, std::optional<qint64>(300'000));
        QTRY_VERIFY(!QFile::exists(recorder->clipPath));
    }

    // A clip that finds an upload running waits for it, then goes out.
    void voiceWaitsForARunningUpload()
    {
        ChatComposer* c = open();
        // The gate holds the file upload, so it is still running when recording starts.
        poster->uploadGate = false;
        auto file
            = c->sendDropFilesList({{sparseFile(dir.path(), "f.txt", 5), "f.txt", 5, "text/plain"}}, std::nullopt);
        QVERIFY(c->uploading());
        recorder->clipPath = sparseFile(dir.path(), "clip2.m4a", 100);
        test::wait(c->startRecording());
        // No recording starts while an upload runs.
        QVERIFY(!c->recording()); // no recording while an upload runs
        poster->uploadGate = true;
        test::wait(std::move(file));
        test::wait(c->startRecording());
        // The recording started; a second upload then starts while it records.
        poster->uploadGate = false;
        auto second
            = c->sendDropFilesList({{sparseFile(dir.path(), "g.txt", 5), "g.txt", 5, "text/plain"}}, std::nullopt);
        // One tick is enough to get past the too-short check.
        c->recordTick();
        auto voice = c->stopAndSendRecording();
        // With the upload still gated for 30 ms, the voice clip must wait behind it.
        QTest::qWait(30);
        poster->uploadGate = true;
        test::wait(std::move(second));
        test::wait(std::move(voice));
        // The clip goes out after both files.
        QCOMPARE(
            poster->log, (QStringList {"file:file:f.txt:-", "file:file:g.txt:-", "file:audio:voice_1000000.m4a:-"}));
    }

    // An upload running when the page closes still posts, holding the room until its send
    // ends, and shows nothing; no later piece starts (the rest of a file batch or of a mixed
    // send), and a folder still being zipped is abandoned with its zip deleted.
    void uploadOutlivesThePage_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("files") << "files" << QStringList {"file:file:late.txt:-"};
        QTest::newRow("video") << "video" << QStringList {"file:video:late.mp4:-"};
        QTest::newRow("folder") << "folder" << QStringList {"file:file:Tài liệu.zip:-"};
        QTest::newRow("zipping") << "zipping" << QStringList {};
        QTest::newRow("voice") << "voice" << QStringList {"file:audio:voice_1000000.m4a:r1"};
        QTest::newRow("mixed") << "mixed" << QStringList {"file:image:pasted_1000000_0.png:r1"};
    }
    void uploadOutlivesThePage()
    {
        QFETCH(QString, flow);
        QFETCH(QStringList, expected);
        ChatComposer* c = open();
        c->setReplyTo(message(QStringLiteral("r1")));
        poster->uploadGate = false;
        // Only the zipping flow holds the zip step; the others block at the upload.
        zipGate = flow != "zipping";
        const QString txt = sparseFile(dir.path(), "late.txt", 5);
        QCoro::Task<> task;
        if (flow == "files") {
            // Two files, of which only the first should ever be posted.
            task = c->sendDropFilesList({{txt, "late.txt", 5, "text/plain"},
                                            {sparseFile(dir.path(), "late2.txt", 5), "late2.txt", 5, "text/plain"}},
                std::nullopt);
        } else if (flow == "video") {
            task = c->sendDropFilesList(
                {{sparseFile(dir.path(), "late.mp4", 50), "late.mp4", 50, "video/mp4"}}, std::nullopt);
        } else if (flow == "folder" || flow == "zipping") {
            QDir(dir.path()).mkpath("Tài liệu");
            task = c->zipAndSendFolder(dir.path() + "/Tài liệu", std::nullopt);
            // Folder: waits until the zip is done and its upload has started. Zipping: waits while
            // the zip step is still held.
            QTRY_VERIFY(flow == "folder" ? c->uploading() : c->zipping());
        } else if (flow == "voice") {
            recorder->clipPath = sparseFile(dir.path(), "late.m4a", 100);
            test::wait(c->startRecording());
            c->recordTick();
            task = c->stopAndSendRecording();
        } else {
            c->pasteImages({{pngBytes(), "png", "image/png"}});
            test::wait(c->handleBarDrop({txt}));
            type(c, QStringLiteral("chao"));
            task = c->send();
        }
        // A hold on the room exists before the composer is deleted.
        QTRY_VERIFY(poster->liveHolds >= 1);
        // Deleting the composer stands in for the page closing mid-send.
        delete c;
        poster->uploadGate = true;
        zipGate = true;
        // The task still runs to completion after its composer is gone.
        test::wait(std::move(task));
        QTRY_COMPARE(poster->log, expected);
        QCOMPARE(poster->liveHolds, 0);
        // Nothing is shown once the page is gone.
        QVERIFY(toasts.isEmpty());
        if (flow == "folder" || flow == "zipping")
            QCOMPARE(zipDeleted, QStringList {"Tài liệu.zip"});
        if (flow == "voice")
            QVERIFY(!QFile::exists(recorder->clipPath));
    }

    // An image batch decodes at most its slots at once, while the uploads of decoded pictures
    // overlap; the posts keep the batch's order.
    void imageBatchDecodesABoundedNumberAtOnce()
    {
        // Two decode slots, set before open() since the value is copied into the services.
        decodeSlots = 2;
        ChatComposer* c = open();
        QList<PastedImage> images;
        for (int i = 0; i < 7; ++i)
            images.append({pngBytes(4 + i, 3), "png", "image/png"});
        c->pasteImages(images);
        poster->uploadGate = false;
        auto task = c->send();
        // All seven pictures are decoded while every upload is still gated.
        QTRY_COMPARE(decoded, 7); // every picture decoded while the uploads wait
        // No more than two decodes ran at once.
        QCOMPARE(decodePeak, 2);
        poster->uploadGate = true;
        test::wait(std::move(task));
        QStringList expected;
        for (int i = 0; i < 7; ++i)
            expected.append(QStringLiteral("file:image:pasted_1000000_%1.png:-").arg(i));
        // Posts keep the paste order, whatever order uploads finished in.
        QCOMPARE(poster->log, expected);
        // The seventh picture was 4 + 6 = 10 pixels wide.
        QCOMPARE(poster->files.at(6).width, std::optional<qint64>(10));
    }

    // ---- layout ----------------------------------------------------------------------------

    void wideAndNarrowRows()
    {
        // A direct room at 700 px wide.
        ChatComposer* c = open(GroupType::Dm, 700);
        QVERIFY(c->wide());
        window->resize(400, 400);
        QTRY_VERIFY(!c->wide());
        // At 400 px the row is narrow and the input starts inactive.
        QVERIFY(!c->inputActive());
        auto* toolbar = c->findChild<QWidget*>(QStringLiteral("composerNarrowToolbar"));
        auto* expand = c->findChild<QWidget*>(QStringLiteral("composerExpand"));
        QTRY_VERIFY(toolbar->isVisible() && !expand->isVisible());
        QTest::mouseClick(c->input()->viewport(), Qt::LeftButton);
        // A click in the input makes it active.
        QVERIFY(c->inputActive());
        // The toolbar folds away over 200 ms while "Mở toolbar" grows; pressing it reverses that.
        QVERIFY(toolbar->isVisible());
        QTRY_VERIFY(!toolbar->isVisible());
        // The expand button ends 42 px wide.
        QTRY_COMPARE(expand->width(), 42);
        QTest::mouseClick(expand, Qt::LeftButton);
        QVERIFY(!c->inputActive());
        QTRY_VERIFY(!expand->isVisible());
        // The toolbar's maximum width is back to unlimited.
        QTRY_COMPARE(toolbar->maximumWidth(), QWIDGETSIZE_MAX);
        QTest::mouseClick(c->input()->viewport(), Qt::LeftButton);
        type(c, QStringLiteral("x"));
        // Thumbnails keep the input's identity, focus and caret.
        ComposerInput* before = c->input();
        // Pasting thumbnails must not rebuild the input: same widget, same text.
        c->focusInput();
        c->pasteImages({{pngBytes(), "png", "image/png"}});
        QCOMPARE(c->input(), before);
        QCOMPARE(c->text(), QStringLiteral("x"));
        QCOMPARE(c->pastedImages().size(), 1);
        c->removePastedImage(0);
        QVERIFY(c->pastedImages().isEmpty());
    }

    void bannerTexts()
    {
        ChatComposer* c = open();
        poster->uploadGate = false;
        c->pasteImages({{pngBytes(), "png", "image/png"}, {pngBytes(), "png", "image/png"}});
        auto task = c->send();
        // The image banner counts finished pictures, so it starts at 0 of 2.
        QCOMPARE(c->bannerText(), QStringLiteral("Đang gửi ảnh (0/2)…"));
        poster->uploadGate = true;
        test::wait(std::move(task));
        poster->uploadGate = false;
        auto files = c->sendDropFilesList({{sparseFile(dir.path(), "1.txt", 1), "1.txt", 1, "text/plain"},
                                              {sparseFile(dir.path(), "2.txt", 1), "2.txt", 1, "text/plain"}},
            std::nullopt);
        // The file banner counts the file in progress, so the first shows as 1 of 2.
        QCOMPARE(c->bannerText(), QStringLiteral("Đang gửi file (1/2)…"));
        poster->uploadGate = true;
        test::wait(std::move(files));
        QVERIFY(!c->uploading());
    }

    // The bar follows the window's theme, also when the theme changes after it was built; with
    // TEAMLUME_SCREENSHOTS set, the states are saved light and dark, wide and narrow.
    void barFollowsTheThemeAndScreenshots()
    {
        ChatComposer* c = open(GroupType::Dm, 700);
        auto* bar = c->findChild<QFrame*>(QStringLiteral("composerBar"));
        QVERIFY(bar);
        const auto barColour = [&] {
            const QImage image = c->grab().toImage();
            // Sampled near the right edge, just above the bar's bottom.
            return image.pixelColor(image.width() - 3, bar->geometry().bottom() - 2);
        };
        ThemeHost::install(window.get(), ThemeMode::Light);
        // The light bar colour; the dark one follows after the theme switch.
        QTRY_COMPARE(barColour(), QColor(0xF6, 0xF7, 0xF9));
        ThemeHost::install(window.get(), ThemeMode::Dark);
        QTRY_COMPARE(barColour(), QColor(0x0B, 0x14, 0x1A));

        // Screenshots are taken only when this variable names a folder.
        const QByteArray out = qgetenv("TEAMLUME_SCREENSHOTS");
        if (out.isEmpty())
            return;
        // The page gives the composer its own height, under the history.
        static_cast<QVBoxLayout*>(window->layout())->insertStretch(0, 1);
        // A fourth member, which the members override returns on its next call.
        members.append(Profile {});
        members.last().id = QStringLiteral("u4");
        members.last().displayName = QStringLiteral("Phạm Minh Tuấn");
        for (const auto mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ThemeHost::install(window.get(), mode);
            for (const int width : {700, 400}) {
                // Files are named by state, theme and row width; 520 splits the tag between wide
                // and narrow.
                const QString tag = QStringLiteral("%1_%2")
                                        .arg(mode == ThemeMode::Light ? "light" : "dark")
                                        .arg(width >= 520 ? "wide" : "narrow");
                const auto shot = [&](const QString& state) {
                    QTest::qWait(260); // the narrow row's fold
                    QVERIFY(window->grab().save(
                        QString::fromLocal8Bit(out) + QStringLiteral("/composer_%1_%2.png").arg(state, tag)));
                };
                window->resize(width, 420);
                c->input()->setText(QString());
                c->setRoomType(GroupType::Normal);
                c->focusInput();
                // One line with every styling and an open "@", so the shot shows styling and the
                // mention list.
                type(c, QStringLiteral("**Chao** ca nha, *nhac* lai __hop__ luc ~~9h~~ nhe @"));
                QTRY_VERIFY(!c->mentionCandidates().isEmpty());
                shot(QStringLiteral("styling_mentions"));
                QTest::keyClick(c->input(), Qt::Key_Escape);
                c->input()->setText(QString());
                c->setReplyTo(message(QStringLiteral("r1"), QStringLiteral("Tài liệu họp tuần này")));
                c->pasteImages({{pngBytes(40, 30), "png", "image/png"}, {pngBytes(30, 40), "png", "image/png"}});
                test::wait(c->handleBarDrop({sparseFile(dir.path(), "bao-cao-quy-3.pdf", 240'000)}));
                shot(QStringLiteral("attachments"));
                poster->uploadGate = false;
                auto sending = c->send();
                shot(QStringLiteral("upload_banner"));
                poster->uploadGate = true;
                test::wait(std::move(sending));
                c->setRoomType(GroupType::Dm);
                recorder->clipPath = sparseFile(dir.path(), "shot.m4a", 10);
                test::wait(c->startRecording());
                for (int i = 0; i < 7; ++i)
                    c->recordTick();
                shot(QStringLiteral("recording"));
                test::wait(c->cancelRecording());
                // The more-actions sheet is shot only in the narrow row.
                if (width < 520) {
                    auto sheet = c->showMoreActionsSheet();
                    shot(QStringLiteral("more_actions"));
                    // Popping the route closes the sheet, which lets its task finish.
                    auto* route = window->findChild<ModalRoute*>();
                    QVERIFY(route);
                    route->pop();
                    test::wait(std::move(sheet));
                }
            }
        }
    }
};

// A full application object, since the tests create and show widgets.
QTEST_MAIN(TestChatComposer)
#include "test_chat_composer.moc"
