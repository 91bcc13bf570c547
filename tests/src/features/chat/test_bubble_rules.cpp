// The decisions of a message bubble apart from drawing: dispatch, metadata value rules, the
// text scanners, media sizes, reaction groups, frames and the HTML allow-list; and the copied
// frames against the paths they stand for.
#include "src/features/chat/widgets/bubble_frame.h"
#include "src/features/chat/widgets/card_metadata.h"
#include "src/features/chat/widgets/html_sanitizer.h"
#include "src/features/chat/widgets/linkable_text_parser.h"
#include "src/features/chat/widgets/message_bubble_rules.h"
#include "src/features/chat/widgets/message_seen_avatars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace tl;
using namespace Qt::StringLiterals;
using bubble::Piece;

// Tests the non-drawing decisions of a chat message bubble with Qt Test, and checks bubble frames
// against a painted reference. Most checks come in pairs, where a `_data` slot adds named rows and
// the slot of the same name reads each row back with QFETCH. The helpers below build `Message`
// values from a type text, a recalled flag and metadata written as JSON text. The scanner check
// compares hand-written scanners with reference regular expressions on seeded random text. The
// frame check paints each frame two ways and compares the pixels. These metatype declarations let
// `Piece`, `Frame` and `FrameLook` be used as test data columns.
Q_DECLARE_METATYPE(tl::bubble::Piece)
Q_DECLARE_METATYPE(tl::bubble::Frame)
Q_DECLARE_METATYPE(tl::bubble::FrameLook)

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object, so a
// typo in a table row reads as "no metadata" rather than failing.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The id is always "m1", and the content type is parsed from its text form, so a table row can
// give an unknown type such as "hologram" to test the fallback.
Message message(const QString& type, bool recalled, const QJsonObject& metadata, const QString& content = u"hi"_s)
{
    Message m;
    m.id = u"m1"_s;
    m.contentType = Closed<ContentType>::fromText(type);
    m.recalled = recalled;
    m.metadata = metadata;
    m.content = content;
    return m;
}

// Collects the half-open [start, end) span of each non-overlapping match, left to right, in the
// same `linkable::Match` form the scanners return, so the two lists can be compared directly.
QList<linkable::Match> regexMatches(const QRegularExpression& re, const QString& text)
{
    QList<linkable::Match> out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return out;
}

// Renders spans as "[s,e)" joined by spaces, so a failed QCOMPARE prints readable lists; no spans
// gives an empty string.
QString show(const QList<linkable::Match>& ms)
{
    QStringList parts;
    for (const auto& m : ms)
        parts << u"[%1,%2)"_s.arg(m.start).arg(m.end);
    return parts.join(u' ');
}

} // namespace

class TestBubbleRules : public QObject {
    Q_OBJECT
private slots:
    // Each row sets type, recall, metadata and content, and states the piece that dispatch must
    // pick. Together the rows fix precedence: recall drops polls, cards, buzz and thumbs to
    // Framed, but a call log stays CallLog and a recalled system card becomes a SystemLine.
    void dispatch_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("recalled");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Piece>("piece");
        QTest::newRow("poll") << "poll" << false << "{}"
                              << "q" << Piece::Poll;
        // Recall is checked before the poll type, so a recalled poll shows as an ordinary framed
        // bubble.
        QTest::newRow("recalled poll falls through") << "poll" << true << "{}"
                                                     << "q" << Piece::Framed;
        QTest::newRow("call log") << "system" << false << "{\"kind\":\"call\"}"
                                  << "" << Piece::CallLog;
        QTest::newRow("recalled call log") << "system" << true << "{\"kind\":\"call\"}"
                                           << "" << Piece::CallLog;
        // The call kind only gives a call log on a system message; on text it is ignored.
        QTest::newRow("call kind on text is no card") << "text" << false << "{\"kind\":\"call\"}"
                                                      << "x" << Piece::Framed;
        QTest::newRow("task card") << "text" << false << "{\"kind\":\"task_invite\"}"
                                   << "x" << Piece::Card;
        QTest::newRow("card on system") << "system" << false << "{\"kind\":\"leave_request\"}"
                                        << "x" << Piece::Card;
        QTest::newRow("recalled card") << "text" << true << "{\"kind\":\"task_done\"}"
                                       << "x" << Piece::Framed;
        QTest::newRow("recalled system card") << "system" << true << "{\"kind\":\"task_done\"}"
                                              << "x" << Piece::SystemLine;
        // The poll type wins over any card kind in the metadata.
        QTest::newRow("card kind on a poll") << "poll" << false << "{\"kind\":\"task_done\"}"
                                             << "x" << Piece::Poll;
        // Kinds are matched case-sensitively, and a non-text kind counts as no kind.
        QTest::newRow("kind in another case") << "text" << false << "{\"kind\":\"Task_Done\"}"
                                              << "x" << Piece::Framed;
        QTest::newRow("kind not a text") << "text" << false << "{\"kind\":3}"
                                         << "x" << Piece::Framed;
        QTest::newRow("system line") << "system" << false << "{}"
                                     << "x" << Piece::SystemLine;
        QTest::newRow("buzz") << "text" << false << "{\"kind\":\"buzz\"}"
                              << "x" << Piece::Buzz;
        QTest::newRow("recalled buzz") << "text" << true << "{\"kind\":\"buzz\"}"
                                       << "x" << Piece::Framed;
        // The key "understood" here is not used; dispatch() swaps in the first built-in sticker's
        // key for this row.
        QTest::newRow("sticker") << "text" << false << "{\"kind\":\"sticker\",\"sticker\":\"understood\"}"
                                 << "x" << Piece::Sticker;
        QTest::newRow("unknown sticker") << "text" << false << "{\"kind\":\"sticker\",\"sticker\":\"nope\"}"
                                         << "x" << Piece::Framed;
        QTest::newRow("sticker key not a text") << "text" << false << "{\"kind\":\"sticker\",\"sticker\":1}"
                                                << "x" << Piece::Framed;
        // A single thumbs-up with spaces and a newline around it still counts, while two thumbs,
        // html content or recall do not.
        QTest::newRow("thumbs up") << "text" << false << "{}"
                                   << " 👍 \n"
                                   << Piece::BigThumbsUp;
        QTest::newRow("two thumbs") << "text" << false << "{}"
                                    << "👍👍" << Piece::Framed;
        QTest::newRow("thumbs in html") << "html" << false << "{}"
                                        << "👍" << Piece::Framed;
        QTest::newRow("recalled thumbs") << "text" << true << "{}"
                                         << "👍" << Piece::Framed;
        QTest::newRow("unknown type") << "hologram" << false << "{}"
                                      << "x" << Piece::Framed;
    }
    void dispatch()
    {
        QFETCH(QString, type);
        QFETCH(bool, recalled);
        QFETCH(QString, metadata);
        QFETCH(QString, content);
        QFETCH(Piece, piece);
        // Parsed for every row, but the sticker branch builds its own metadata and does not use
        // it.
        const QJsonObject meta = json(metadata.toUtf8().constData());
        // Keeps the test valid whatever keys the built-in sticker list holds, since the data table
        // cannot look them up.
        if (QTest::currentDataTag() == QByteArray("sticker")) {
            // The first built-in sticker, whatever its key.
            const QString key = StatusSticker::all().first().key;
            const Message m = message(type, recalled, {{"kind", "sticker"}, {"sticker", key}}, content);
            QCOMPARE(bubble::dispatch(m, CardMetadata(m.metadata)).piece, piece);
            return;
        }
        const Message m = message(type, recalled, meta, content);
        QCOMPARE(bubble::dispatch(m, CardMetadata(m.metadata)).piece, piece);
    }

    void bodies()
    {
        using bubble::Body;
        // Builds a non-recalled message by default, so only the last check exercises recall.
        const auto body = [](const QString& type, const QJsonObject& meta, bool recalled = false) {
            return bubble::bodyOf(message(type, recalled, meta));
        };
        // Any "files" array, even an empty one, makes an image a grid; a single "url" makes it one
        // image.
        QCOMPARE(body(u"image"_s, json("{\"files\":[]}")), Body::ImageGrid);
        QCOMPARE(body(u"image"_s, json("{\"url\":\"https://x/a.png\"}")), Body::Image);
        // A file is a video by its mime type; without one a .pdf file falls back to the file card.
        QCOMPARE(body(u"file"_s, json("{\"file_name\":\"a.mp4\",\"mime_type\":\"video/mp4\"}")), Body::Video);
        QCOMPARE(body(u"file"_s, json("{\"file_name\":\"a.pdf\"}")), Body::FileCard);
        QCOMPARE(body(u"html"_s, {}), Body::Html);
        QCOMPARE(body(u"task_action"_s, {}), Body::TaskAction);
        QCOMPARE(body(u"whatever"_s, {}), Body::Text);
        // Recall overrides the content type, so even html becomes Recalled.
        QCOMPARE(body(u"html"_s, {}, true), Body::Recalled);
        // A broken image set reads as no files, not as an error.
        const Message broken = message(u"image"_s, false, json("{\"files\":[1,2]}"));
        QVERIFY(!bubble::filesOf(broken));
    }

    // Each key holds a value of a different JSON type, so every accessor can be checked against a
    // value of the wrong type as well as the right one.
    void metadataValues()
    {
        const CardMetadata m(json(
            "{\"t\":\"  hi  \",\"blank\":\"   \",\"n\":3.7,\"s\":\"3\",\"yes\":true,\"yesText\":\"true\",\n"
            "            "
            "\"z\":\"2026-03-01T10:00:00Z\",\"off\":\"2026-03-01T10:00:00+07:00\",\"local\":\"2026-03-01T10:00:00\",\n"
            "            \"bad\":\"tomorrow\",\"day\":\"2026-03-01\",\"arr\":[1]}"));
        // Text is trimmed; text that is blank after trimming counts as missing, so the default is
        // returned.
        QCOMPARE(m.text(u"t"_s), std::optional<QString>(u"hi"_s));
        QCOMPARE(m.text(u"blank"_s, u"Nhiệm vụ"_s), u"Nhiệm vụ"_s);
        // Accessors are strict about JSON types: a number is not read as text, the string "3" is
        // not a number, and "true" as a string is not a flag.
        QCOMPARE(m.text(u"n"_s), std::nullopt); // a number is not a text
        QCOMPARE(m.number(u"s"_s), std::nullopt); // nor a text a number
        // wholeNumber truncates 3.7 to 3 rather than rounding.
        QCOMPARE(m.wholeNumber(u"n"_s), std::optional<qint64>(3));
        QVERIFY(m.flag(u"yes"_s));
        QVERIFY(!m.flag(u"yesText"_s));
        QVERIFY(!m.flag(u"missing"_s));
        // A zone suffix is honoured: 10:00 at +07:00 converts to 03:00 UTC, and a time with no
        // zone is taken as local time.
        QCOMPARE(m.dateTime(u"z"_s)->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(m.dateTime(u"off"_s)->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(3, 0), Qt::UTC));
        QCOMPARE(*m.dateTime(u"local"_s), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        // An unparseable string and a non-string value both give nullopt instead of an invalid
        // date-time.
        QCOMPARE(m.dateTime(u"bad"_s), std::nullopt);
        QCOMPARE(m.dateTime(u"arr"_s), std::nullopt);
        QCOMPARE(m.date(u"day"_s), std::optional<QDate>(QDate(2026, 3, 1)));
        QVERIFY(!CardMetadata(json("{\"forwarded\":\"true\"}")).forwarded());
        QVERIFY(CardMetadata(json("{\"forwarded\":true}")).forwarded());
        QCOMPARE(CardMetadata(json("{\"kind\":\"sticker\"}")).kind(), std::optional<CardKind>(CardKind::Sticker));
        // A kind string that is not recognised maps to Unknown, but a null kind means no kind at
        // all.
        QCOMPARE(CardMetadata(json("{\"kind\":\"brand_new\"}")).kind(), std::optional<CardKind>(CardKind::Unknown));
        QCOMPARE(CardMetadata(json("{\"kind\":null}")).kind(), std::nullopt);

        // Each call reads the call fields from a fresh metadata object, so missing keys fall back
        // to the defaults.
        const auto call = [](const char* text) { return CardMetadata(json(text)).call(); };
        // With status "ended", a start time and a positive duration the call counts as answered;
        // the start time is only checked for presence here, since "x" passes.
        QVERIFY(call("{\"status\":\"ended\",\"started_at\":\"x\",\"duration\":12.9}").answered());
        // A fractional duration is truncated, so 12.9 becomes 12 seconds.
        QCOMPARE(call("{\"duration\":12.9}").durationSeconds, 12);
        // An ended call with a duration but no start time is not answered.
        QVERIFY(!call("{\"status\":\"ended\",\"duration\":12}").answered()); // never connected
        QVERIFY(!call("{\"status\":\"ended\",\"started_at\":1,\"duration\":-1}").answered());
        // "busy" is folded into Missed, and the call type is trimmed before it is compared with
        // "video".
        QCOMPARE(call("{\"status\":\"busy\"}").status, CardMetadata::Call::Status::Missed);
        QVERIFY(call("{\"call_type\":\" video \"}").video);
    }

    void segments_data()
    {
        QTest::addColumn<QString>("text");
        // Each segment is written as kind letter and text: t for text, u for a link, m for a
        // mention with "|" then the mention's name.
        QTest::addColumn<QStringList>("expected"); // kind:text, mentions as m:text|name
        // A zero-width space (U+200B) closes a mention; it is left out of the mention's text and
        // name, and stray ones are dropped from plain text.
        const QString z(QChar(0x200B));
        QTest::newRow("mention") << u"Hi @An Binh%1 ok"_s.arg(z)
                                 << QStringList {"t:Hi ", "m:@An Binh|An Binh", "t: ok"};
        QTest::newRow("unclosed") << u"@An"_s << QStringList {"t:@An"};
        // A mention runs from the first at sign to the closing mark, swallowing any later at sign
        // on the way.
        QTest::newRow("first at sign") << u"Mail @An see @Binh%1"_s.arg(z)
                                       << QStringList {"t:Mail ", "m:@An see @Binh|An see @Binh"};
        QTest::newRow("upper link") << u"HTTPS://INTRANET/X"_s << QStringList {"u:HTTPS://INTRANET/X"};
        QTest::newRow("no scheme") << u"intranet/page"_s << QStringList {"t:intranet/page"};
        // Trailing punctuation is kept in the link here; openableUrls accepts this same text as a
        // link.
        QTest::newRow("punctuation") << u"see https://intranet/p)."_s
                                     << QStringList {"t:see ", "u:https://intranet/p)."};
        // Inside a link an at sign starts no mention, and the zero-width space stays part of the
        // link text.
        QTest::newRow("mention inside link")
            << u"https://intranet/@An%1 x"_s.arg(z) << QStringList {u"u:https://intranet/@An%1"_s.arg(z), "t: x"};
        QTest::newRow("mention then link")
            << u"@An%1https://intranet"_s.arg(z) << QStringList {"m:@An|An", "u:https://intranet"};
        QTest::newRow("stray marks") << u"a%1b%1"_s.arg(z) << QStringList {"t:ab"};
        QTest::newRow("empty") << QString() << QStringList {};
        // A scheme with nothing after it before a space is not a link.
        QTest::newRow("scheme only") << u"http:// x"_s << QStringList {"t:http:// x"};
    }
    void segments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got;
        // Flattens the segments into strings, so the whole result is compared in one QCOMPARE and
        // a mismatch prints both lists.
        for (const auto& s : linkable::parse(text)) {
            switch (s.kind) {
            case linkable::SegmentKind::Text:
                got << u"t:"_s + s.text;
                break;
            case linkable::SegmentKind::Url:
                got << u"u:"_s + s.text;
                break;
            case linkable::SegmentKind::Mention:
                got << u"m:"_s + s.text + u'|' + s.name;
                break;
            }
        }
        QCOMPARE(got, expected);
    }

    void everyone()
    {
        // The check ignores case and surrounding spaces, but the word must match exactly, so
        // "alla" is not everyone.
        QVERIFY(linkable::isEveryone(u"all"_s));
        QVERIFY(linkable::isEveryone(u"ALL"_s));
        QVERIFY(linkable::isEveryone(u" all "_s));
        QVERIFY(!linkable::isEveryone(u"alla"_s));
    }

    // The scanners find exactly what the patterns' regular expressions find, on generated text.
    void scannersMatchExpressions()
    {
        // A mention needs a closing zero-width space; a task-comment mention stops at a line break
        // and may end without one.
        const QRegularExpression mention(u"@[^\\x{200B}]+\\x{200B}"_s);
        const QRegularExpression taskMention(u"@[^\\x{200B}\\r\\n]+\\x{200B}?"_s);
        // With Unicode properties on, \s uses Unicode's whitespace set, so the alphabet includes a
        // no-break space and a line separator to test that the scanners end links there too.
        const QRegularExpression url(
            u"[hH][tT][tT][pP][sS]?://[^\\s\\x{FEFF}]+"_s, QRegularExpression::UseUnicodePropertiesOption);
        // The pieces sit next to each boundary the patterns care about: partial and mixed-case
        // schemes, marks, several kinds of space and line break, and a non-ASCII letter.
        const QStringList alphabet
            = {u"a"_s, u"@"_s, QString(QChar(0x200B)), u" "_s, u"\n"_s, u"h"_s, u"http://"_s, u"HTTPS://"_s,
                u"https:/"_s, u"x"_s, u"/"_s, QString(QChar(0xA0)), u"é"_s, u"\t"_s, QString(QChar(0x2028)), u"\r"_s};
        // A fixed seed makes every run produce the same 3000 texts, so a failure can be
        // reproduced; each text has 1 to 23 pieces, since the upper bound of bounded() is
        // exclusive.
        QRandomGenerator rng(20);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int n = int(rng.bounded(1, 24));
            for (int i = 0; i < n; ++i)
                text += alphabet[int(rng.bounded(int(alphabet.size())))];
            // The spans are compared as rendered strings, so a failure shows both span lists side
            // by side.
            QCOMPARE(show(linkable::findMentions(text)), show(regexMatches(mention, text)));
            QCOMPARE(show(linkable::findMentions(text, linkable::MentionPattern::TaskComment)),
                show(regexMatches(taskMention, text)));
            QCOMPARE(show(linkable::findUrls(text)), show(regexMatches(url, text)));
        }
    }

    // At 900 and above the widths stay at their caps of 360 for a single item and 400 for a grid;
    // below that both shrink, and by 250 they meet at 220.
    void mediaWidths_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("single");
        QTest::addColumn<int>("grid");
        QTest::newRow("wide") << 1000 << 360 << 400;
        QTest::newRow("at the breakpoint") << 900 << 360 << 400;
        QTest::newRow("narrow") << 400 << 296 << 320;
        QTest::newRow("very narrow") << 250 << 220 << 220;
        QTest::newRow("mid") << 600 << 330 << 360;
    }
    void mediaWidths()
    {
        QFETCH(int, window);
        QFETCH(int, single);
        QFETCH(int, grid);
        QCOMPARE(bubble::chatMediaMaxWidth(window), single);
        QCOMPARE(bubble::chatMediaMaxWidth(window, true), grid);
    }

    void mediaBoxes()
    {
        // The decode width is the box width times the pixel ratio (360 at 2 gives 720), but 400 at
        // 3 gives 1080, not 1200, so the result is held below the plain product. A tiny width
        // still gives at least 1 pixel.
        QCOMPARE(bubble::chatMediaDecodeWidth(360, 2), 720);
        QCOMPARE(bubble::chatMediaDecodeWidth(400, 3), 1080);
        QCOMPARE(bubble::chatMediaDecodeWidth(0.1, 1), 1);
        FileMetadata wide;
        wide.width = 2000;
        wide.height = 1000;
        // A wide 2:1 picture fits the 360 width, giving 360 by 180.
        QCOMPARE(*bubble::imageBox(wide, 360), QSizeF(360, 180));
        FileMetadata tall;
        tall.width = 100;
        tall.height = 1000;
        // A tall 1:10 picture is limited in height to 504, which is 1.4 times 360, and keeps its
        // ratio at 50.4 wide.
        QCOMPARE(*bubble::imageBox(tall, 360), QSizeF(50.4, 504));
        FileMetadata zero;
        zero.width = 0;
        zero.height = 10;
        // A zero side gives no box at all, not a zero-size box.
        QVERIFY(!bubble::imageBox(zero, 360));
        // Seven pictures show five tiles, and the extra two are counted rather than drawn.
        QCOMPARE(bubble::gridShown(7), 5);
        QCOMPARE(bubble::gridExtra(7), 2);
        QCOMPARE(bubble::gridTiles(7, 400).size(), 5);
        // The height adds up as a first row 0.5625 of the width tall (225), then two 200 rows,
        // with a 2 gap before each.
        QCOMPARE(bubble::gridSize(7, 400), QSizeF(400, 0.5625 * 400 + 2 + 200 + 2 + 200));
        // The last tile ends exactly at the grid's height, so nothing is drawn below the reported
        // size.
        QCOMPARE(bubble::gridTiles(3, 400)[2].bottom(), bubble::gridSize(3, 400).height());
        QCOMPARE(bubble::imageItemId(u"m9"_s, 4), u"m9_img4"_s);
    }

    void senderColours()
    {
        // An empty id gets one fixed colour, and the same id always gets the same colour.
        QCOMPARE(bubble::senderColor(QString()), QColor::fromRgba(0xFF1FA463));
        QCOMPARE(bubble::senderColor(u"u-42"_s), bubble::senderColor(u"u-42"_s));
    }

    void reactionGroups()
    {
        // Builds a reaction from user id, key and an optional display name.
        const auto r = [](const char* user, const char* key, std::optional<QString> name = std::nullopt) {
            return MessageReaction {QString::fromUtf8(user), QString::fromUtf8(key), name, std::nullopt};
        };
        const auto groups = bubble::groupReactions(
            {r("a", "heart", u"An"_s), r("b", "thumbs_up"), r("c", "heart", u"Chi"_s), r("d", "🔥")});
        // Groups keep the order in which each key first appears, and the two heart reactions merge
        // into one group.
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].key, u"heart"_s);
        QCOMPARE(groups[0].reactions.size(), 2);
        QCOMPARE(groups[1].key, u"thumbs_up"_s);
        // Known keys map to their emoji, while a key that is already an emoji is shown as it is.
        QCOMPARE(bubble::reactionEmoji(groups[0].key), u"❤️"_s);
        QCOMPARE(bubble::reactionEmoji(groups[2].key), u"🔥"_s);
        // The tooltip is the emoji, two spaces, then names joined by ", "; a reaction without a
        // name falls back to "Người dùng".
        QCOMPARE(groups[0].tooltip(), u"❤️  An, Chi"_s);
        QCOMPARE(groups[1].tooltip(), u"👍  Người dùng"_s);
        // Membership is by user id, and an empty id never matches.
        QVERIFY(groups[0].includes(u"c"_s));
        QVERIFY(!groups[0].includes(QString()));
        QCOMPARE(bubble::reactionEmojis().size(), 6);
    }

    void frames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bubble::Frame>("frame");
        // Each row gives type, metadata, whether the message quotes another, and the frame
        // expected.
        QTest::newRow("picture") << "image"
                                 << "{\"url\":\"https://x/a.png\"}" << false << bubble::Frame::Outline;
        // A caption only counts when it is not blank after trimming; a bare picture gets an
        // outline.
        QTest::newRow("captioned") << "image"
                                   << "{\"url\":\"https://x/a.png\",\"caption\":\" c \"}" << false
                                   << bubble::Frame::Filled;
        QTest::newRow("blank caption") << "image"
                                       << "{\"url\":\"https://x/a.png\",\"caption\":\"  \"}" << false
                                       << bubble::Frame::Outline;
        // Quoting another message puts even a bare picture in a filled frame.
        QTest::newRow("quoted picture") << "image"
                                        << "{\"url\":\"https://x/a.png\"}" << true << bubble::Frame::Filled;
        // For a grid the first file's caption decides the frame.
        QTest::newRow("grid caption first") << "image"
                                            << "{\"files\":[{\"caption\":\"c\"},{}]}" << false << bubble::Frame::Filled;
        // A video's caption does not change its frame.
        QTest::newRow("video caption ignored")
            << "video"
            << "{\"url\":\"https://x/a.mp4\",\"caption\":\"c\"}" << false << bubble::Frame::Outline;
        QTest::newRow("text") << "text"
                              << "{}" << false << bubble::Frame::Filled;
    }
    void frames()
    {
        QFETCH(QString, type);
        QFETCH(QString, metadata);
        QFETCH(bool, reply);
        QFETCH(bubble::Frame, frame);
        Message m = message(type, false, json(metadata.toUtf8().constData()));
        // Any reply info counts as quoting; its fields are not checked here.
        if (reply)
            m.replyInfo = ReplyInfo {u"r"_s, u"x"_s, ContentType::Text, u"An"_s};
        const auto d = bubble::dispatch(m, CardMetadata(m.metadata));
        QCOMPARE(bubble::frameOf(d, m), frame);
        // The footer shows with a filled frame, except on a quoted picture with no caption.
        QCOMPARE(bubble::showsFooter(d), frame == bubble::Frame::Filled && !(reply && d.caption.isEmpty() && d.media));
    }

    void seenAvatars()
    {
        QList<SeenReader> six;
        for (int i = 1; i <= 6; ++i)
            six.append({u"u%1"_s.arg(i), u"Người %1"_s.arg(i), QString()});
        // With four faces shown, two readers go to the extra disc.
        const MessageSeenAvatars cluster(six, 4, 7);
        QCOMPARE(cluster.shown(), 4);
        QCOMPARE(cluster.rest(), 2);
        // The disc's tooltip lists the hidden readers, one per line, in list order.
        QCOMPARE(cluster.tooltipAt(cluster.discRect().center()), u"Người 5\nNgười 6"_s);
        // The first reader is the rightmost face and on top of the second.
        QVERIFY(cluster.faceRect(0).right() > cluster.faceRect(1).right());
        // A point inside the first face, where it overlaps the second, reports the first reader,
        // since it is drawn on top.
        QCOMPARE(cluster.tooltipAt(QPointF(cluster.faceRect(0).left() + 1, 8)), u"Người 1"_s);
        // When every reader fits, there is no disc and its rect is empty.
        QCOMPARE(MessageSeenAvatars(six.mid(0, 4), 4, 7).discRect(), QRectF());
        const MessageSeenAvatars one(six.mid(0, 1), 4, 7);
        QCOMPARE(one.size().width(), 16.4);
        QCOMPARE(one.size().height(), 16.4);
        // No readers gives an empty size, so the cluster takes no room.
        QVERIFY(MessageSeenAvatars({}, 4, 7).size().isEmpty());
    }

    void hostileHtml_data()
    {
        // Each row pairs unsafe or odd HTML with the exact text the sanitizer must return.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("clean");
        // Script elements are removed with their content; an unclosed one takes the rest of the
        // input with it.
        QTest::newRow("script") << "a<script>alert(1)</script>b"
                                << "ab";
        QTest::newRow("script upper, unclosed") << "a<SCRIPT>alert(1)"
                                                << "a";
        // Tags outside the allow-list vanish, and event attributes are stripped even from allowed
        // tags.
        QTest::newRow("onerror") << "<img src=x onerror=alert(1)>t"
                                 << "t";
        QTest::newRow("event on allowed") << "<b onclick=\"x()\">t</b>"
                                          << "<b>t</b>";
        // Only http(s) and mailto links keep their href. Entities are decoded before the scheme
        // check, so an encoded javascript: link is stripped too.
        QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">t</a>"
                                         << "<a>t</a>";
        QTest::newRow("entity-hidden javascript") << "<a href=\"&#106;avascript:x\">t</a>"
                                                  << "<a>t</a>";
        QTest::newRow("file link") << "<a href='file:///etc/passwd'>t</a>"
                                   << "<a>t</a>";
        // Other attributes such as target are dropped, and an already escaped ampersand stays
        // escaped.
        QTest::newRow("http link") << "<a href=\"https://intranet/a?b=1&amp;c=2\" target=_blank>t</a>"
                                   << "<a href=\"https://intranet/a?b=1&amp;c=2\">t</a>";
        QTest::newRow("mail link") << "<a href=\"mailto:an@x.vn\">t</a>"
                                   << "<a href=\"mailto:an@x.vn\">t</a>";
        // Only allowed CSS properties are kept, and output is rewritten as "name: value" joined by
        // "; ". A declaration using url() is dropped whole.
        QTest::newRow("css url") << "<span style=\"background-color: url(http://x/a.png); color: red\">t</span>"
                                 << "<span style=\"color: red\">t</span>";
        QTest::newRow("css kept")
            << "<p style=\"font-size:18px;font-weight:bold;text-align:center;position:fixed\">t</p>"
            << "<p style=\"font-size: 18px; font-weight: bold; text-align: center\">t</p>";
        // Frames, styles and objects are removed with their content, whereas unknown tags such as
        // h1 or font keep their text.
        QTest::newRow("frames and styles") << "<iframe src=x>in</iframe><style>*{}</style><object>o</object>t"
                                           << "t";
        QTest::newRow("unknown tag keeps text") << "<h1>big</h1><font color=red>f</font>"
                                                << "bigf";
        // Open elements are closed at the end in reverse order; a closing tag closes anything
        // opened inside it, so a later </i> is dropped as stray.
        QTest::newRow("unclosed elements") << "<b><i>t"
                                           << "<b><i>t</i></b>";
        QTest::newRow("crossed") << "<b><i>t</b>u</i>"
                                 << "<b><i>t</i></b>u";
        QTest::newRow("stray close") << "t</div>"
                                     << "t";
        QTest::newRow("comment") << "a<!-- <script>x</script> -->b"
                                 << "ab";
        // Lone angle brackets and ampersands are escaped, not read as markup.
        QTest::newRow("lone angle") << "1 < 2 > 0 & ok"
                                    << "1 &lt; 2 &gt; 0 &amp; ok";
        // Self-closing br is written in plain form.
        QTest::newRow("allowed set") << "<ul><li>a<br/>b</li></ul><blockquote><code>c</code></blockquote>"
                                     << "<ul><li>a<br>b</li></ul><blockquote><code>c</code></blockquote>";
        // An unterminated quoted attribute swallows the rest of the input, leaving an empty bold
        // element.
        QTest::newRow("quote swallows") << "<b title=\"x>y"
                                        << "<b></b>";
    }
    void hostileHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, clean);
        QCOMPARE(HtmlSanitizer::sanitize(html), clean);
    }

    // 10000 nested openings test the depth cap: exactly kMaxDepth allowed elements survive, the
    // text is kept, and the output still ends with a closing tag.
    void deepHtml()
    {
        QString html;
        for (int i = 0; i < 5000; ++i)
            html += u"<div><b>"_s;
        html += u"t"_s;
        const QString clean = HtmlSanitizer::sanitize(html);
        QCOMPARE(clean.count(u"<div>"_s) + clean.count(u"<b>"_s), HtmlSanitizer::kMaxDepth);
        QVERIFY(clean.contains(u't'));
        QVERIFY(clean.endsWith(u"</div>"_s) || clean.endsWith(u"</b>"_s));
    }

    // Only http, https and mailto are accepted, whatever their case. A scheme with no host, or
    // blank text, is rejected.
    void openableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::newRow("https") << "https://intranet/p)." << true;
        QTest::newRow("upper") << "HTTPS://INTRANET/X" << true;
        QTest::newRow("mailto") << "mailto:an@x.vn" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://x/y" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("blank") << "  " << false;
    }
    void openableUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QCOMPARE(HtmlSanitizer::isOpenableUrl(url), ok);
    }

    // A frame copied from its cached corners and stretch has the pixels of its paths filled in
    // place (up to the rounding of blending the layers first), at every ratio and sub-pixel
    // position, tall, wide or too small to stretch, and again when the copy comes from the cache.
    void frameCopiesMatchFilledPaths_data()
    {
        // Each look is the corners, then the fill, border and shadow colours; an invalid colour
        // means that layer is not drawn.
        QTest::addColumn<bubble::FrameLook>("look");
        QTest::addColumn<QSizeF>("size");
        using bubble::Corners;
        // Looks differ in their layers: a filled bubble with a shadow, a border only, and a card
        // with all three. The pill uses a separate shadow radius.
        const bubble::FrameLook bubbleLook {
            {12, 4, 12, 12}, QColor(0xEF, 0xFD, 0xDE), {}, QColor::fromRgba(0x14000000)};
        const bubble::FrameLook outline {{4, 12, 12, 4}, {}, QColor::fromRgba(0xB3C4C8D0), {}};
        const bubble::FrameLook card {
            Corners::all(18), QColor(0xFD, 0xF6, 0xF6), QColor::fromRgba(0x38E5484D), QColor::fromRgba(0x0F101828)};
        bubble::FrameLook pill {Corners::all(13), QColor::fromRgba(0x99000000), {}, QColor::fromRgba(0x33000000)};
        pill.shadowRadius = 20;
        const QList<std::pair<const char*, bubble::FrameLook>> looks {
            {"bubble", bubbleLook}, {"outline", outline}, {"card", card}};
        // Sizes include a box smaller than its corners, a tall narrow one and a wide short one, so
        // both stretch directions and the too-small case are covered.
        const QList<QSizeF> sizes {{300, 60}, {400, 630}, {30, 24}, {44, 200}, {900, 41}};
        for (const auto& [name, look] : looks)
            for (const QSizeF& size : sizes)
                QTest::addRow("%s %gx%g", name, size.width(), size.height()) << look << size;
        QTest::addRow("pill") << pill << QSizeF(50, 26);
        QTest::addRow("tall pill") << pill << QSizeF(60, 90);
    }
    void frameCopiesMatchFilledPaths()
    {
        QFETCH(bubble::FrameLook, look);
        QFETCH(QSizeF, size);
        // Draws the frame straight from paths: the shadow first, then the fill, then the border,
        // so each later layer covers the earlier ones.
        const auto reference = [&](QPainter& p, const QRectF& box) {
            const QPainterPath outer = bubble::roundedPath(box, look.corners);
            // The inner edge is inset 1 on each side, with each radius shrunk by 1 and floored at
            // 0; the border is the 1-wide ring between the two.
            const auto less = [](qreal r) { return std::max<qreal>(0, r - 1); };
            const bubble::Corners& c = look.corners;
            const QPainterPath inner = bubble::roundedPath(box.adjusted(1, 1, -1, -1),
                {less(c.topLeft), less(c.topRight), less(c.bottomRight), less(c.bottomLeft)});
            if (look.shadow.isValid()) {
                // The shadow is the outer shape moved down 1, or a plain rounded rect of
                // shadowRadius when one is set.
                QPainterPath shadow = outer.translated(0, 1);
                if (look.shadowRadius > 0) {
                    shadow = QPainterPath();
                    shadow.addRoundedRect(box.translated(0, 1), look.shadowRadius, look.shadowRadius);
                }
                p.fillPath(shadow, look.shadow);
            }
            if (look.fill.isValid())
                p.fillPath(look.border.isValid() ? inner : outer, look.fill);
            if (look.border.isValid()) {
                QPainterPath ring = outer;
                ring.addPath(inner);
                ring.setFillRule(Qt::OddEvenFill);
                p.fillPath(ring, look.border);
            }
        };
        // Three ratios times three positions, quarter and half pixels included, and two passes, so
        // the second pass draws each frame again.
        for (const qreal dpr : {1.0, 1.5, 2.0})
            for (const QPointF at : {QPointF(3, 5), QPointF(3.25, 5.5), QPointF(4.5, 6.75)})
                for (int pass = 0; pass < 2; ++pass) {
                    // The canvas is padded beyond the frame so the shadow and the edges at the
                    // offset fit, then scaled to device pixels.
                    const QSize canvas = ((size + QSizeF(10, 12)) * dpr).toSize();
                    QImage copied(canvas, QImage::Format_ARGB32_Premultiplied), filled(canvas, copied.format());
                    // Both images get the same opaque background so blending is compared against
                    // identical pixels.
                    for (QImage* image : {&copied, &filled}) {
                        image->setDevicePixelRatio(dpr);
                        image->fill(QColor(0xF0, 0xF4, 0xF8));
                    }
                    QPainter a(&copied), b(&filled);
                    a.setRenderHint(QPainter::Antialiasing);
                    b.setRenderHint(QPainter::Antialiasing);
                    b.setPen(Qt::NoPen);
                    bubble::paintFrame(a, QRectF(at, size), look);
                    reference(b, QRectF(at, size));
                    a.end();
                    b.end();
                    int worst = 0;
                    QPoint where;
                    // Scans device pixels and keeps the largest per-channel difference and where
                    // it occurs, so a failure reports the worst spot.
                    for (int y = 0; y < canvas.height(); ++y)
                        for (int x = 0; x < canvas.width(); ++x) {
                            const QRgb u = copied.pixel(x, y), v = filled.pixel(x, y);
                            const int d = std::max({std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                                std::abs(qBlue(u) - qBlue(v))});
                            if (d > worst) {
                                worst = d;
                                where = QPoint(x, y);
                            }
                        }
                    // Three levels is the allowed drift between the copied layers and the paths
                    // filled one by one.
                    QVERIFY2(worst <= 3,
                        qPrintable(u"ratio %1 at %2,%3, pass %4: %5 levels off at %6,%7"_s.arg(dpr)
                                       .arg(at.x())
                                       .arg(at.y())
                                       .arg(pass)
                                       .arg(worst)
                                       .arg(where.x())
                                       .arg(where.y())));
                }
    }

    // A thread's pictures: 96 px squares 6 apart, wrapping at the widest whole column count.
    void thumbTileRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Tiles step by 102 (96 plus the 6 gap), so n columns take 102n − 6: 300 fits exactly
        // three, 299 only two, and a width below one tile still gets one column.
        QTest::newRow("one") << 1 << 300.0 << 1 << 1;
        QTest::newRow("three in a row") << 3 << 300.0 << 3 << 1;
        QTest::newRow("exactly three fit") << 4 << 300.0 << 3 << 2;
        QTest::newRow("one short of three") << 4 << 299.0 << 2 << 2;
        QTest::newRow("narrower than a tile") << 2 << 50.0 << 1 << 2;
    }
    void thumbTileRows()
    {
        QFETCH(int, count);
        QFETCH(qreal, maxWidth);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const QList<QRectF> tiles = bubble::thumbTiles(count, maxWidth);
        QCOMPARE(tiles.size(), count);
        // The largest right and bottom edges give the used width and height, which shows the tiles
        // start at the origin.
        qreal right = 0, bottom = 0;
        for (const QRectF& r : tiles) {
            QCOMPARE(r.size(), QSizeF(96, 96));
            right = std::max(right, r.right());
            bottom = std::max(bottom, r.bottom());
        }
        QCOMPARE(right, columns * 102.0 - 6);
        QCOMPARE(bottom, rows * 102.0 - 6);
    }
};

// Creates a core application with no GUI, so the suite opens no windows while the frame test
// paints into images.
QTEST_GUILESS_MAIN(TestBubbleRules)
#include "test_bubble_rules.moc"
