/*
 * Tests the small text, file, retry, media and layout helpers against fixed table rows, and in
 * places against independent references or time limits. Each data function feeds rows to the slot
 * of the same name, and QFETCH reads them back by column name. The task-description tests pair
 * table rows with a seeded fuzz that compares the hand-written image-mark scanner against its
 * defining regular expression. The retry tests drive coroutine actions through tl::test::wait and
 * count calls made. The media test sets and then clears an environment variable around each row.
 */
#include "src/core/utils/file_types.h"
#include "src/core/utils/html_attachment.h"
#include "src/core/utils/layout_breakpoint.h"
#include "src/core/utils/media_support.h"
#include "src/core/utils/mention_fragment.h"
#include "src/core/utils/retry_backoff.h"
#include "src/core/utils/task_description.h"

#include "platform/supabase/errors.h"
#include "support/coro_wait.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tl;

namespace {

// A local exception type the retry code does not know, so it stands for a failure that must reach
// the caller without a retry.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

// Test case grouping every small-helper check; each private slot is run by QTest, and each `_data`
// slot supplies that slot's rows.
class TestSmallUtils : public QObject {
    Q_OBJECT

private slots:
    // --- task descriptions --------------------------------------------------------------------

    void parseTaskDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("empty") << ""
                               << "" << QStringList {};
        QTest::newRow("text only") << "  Việc cần làm  \n"
                                   << "Việc cần làm" << QStringList {};
        // The second mark repeats the first URL with a different alt, so the list keeps one copy
        // and the text keeps nothing.
        QTest::newRow("same image twice") << "![](u1)\n![x](u1)"
                                          << "" << QStringList {"u1"};
        QTest::newRow("mark inside a line") << "trước ![ảnh](https://a/b.png) sau"
                                            << "trước  sau" << QStringList {"https://a/b.png"};
        // A space inside the parentheses' URL breaks the mark, so the whole string is ordinary
        // text.
        QTest::newRow("url with a space stays") << "![](a b.png)"
                                                << "![](a b.png)" << QStringList {};
        // Blanks around the URL inside the parentheses are allowed and not part of the URL.
        QTest::newRow("spaces inside parentheses") << "![]( u2 )"
                                                   << "" << QStringList {"u2"};
        // The alt text may not span a newline, so this is not a mark.
        QTest::newRow("alt over two lines stays") << "![a\nb](u)"
                                                  << "![a\nb](u)" << QStringList {};
        // URLs are listed in order of first appearance and the text is what remains between marks,
        // here just "x".
        QTest::newRow("order of first appearance") << "![](b)x![](a)\n![](b)"
                                                   << "x" << QStringList {"b", "a"};
        // Trailing blanks are cut from each line, runs of three or more newlines become one blank
        // line, and the removed last mark leaves nothing at the end.
        QTest::newRow("lines tidied") << "a  \n\n\n\nb\t\n![](u)"
                                      << "a\n\nb" << QStringList {"u"};
    }
    void parseTaskDescription()
    {
        QFETCH(QString, description);
        QFETCH(QString, text);
        QFETCH(QStringList, images);
        const TaskDescriptionParts parts = tl::parseTaskDescription(description);
        QCOMPARE(parts.text, text);
        QCOMPARE(parts.images, images);
        // isEmpty must agree with both fields being empty, so an all-blank description with no
        // marks counts as empty.
        QCOMPARE(parts.isEmpty(), text.isEmpty() && images.isEmpty());
    }

    // The reader scans by hand; it must find exactly what the defining expression finds.
    void imageMarksMatchTheExpression()
    {
        // Alt text: anything but ']' or newline; URL: one or more characters that are neither
        // whitespace nor parentheses, with optional whitespace on both sides inside the
        // parentheses. Unicode properties let \s match a no-break space too.
        const QRegularExpression mark(
            QStringLiteral(R"(!\[[^\]\n]*\]\(\s*([^\s()]+)\s*\))"), QRegularExpression::UseUnicodePropertiesOption);
        // Tokens are fragments of marks, brackets and whitespace kinds, including a no-break
        // space, so random joins build near-miss marks.
        const QStringList tokens {"!", "[", "]", "(", ")", "![", "](", "a", "u/1.png", " ", "\n", "\t", "x y",
            QString(QChar(0x00A0)), "![](", "![a](u)", "]( ", ")"};
        // A fixed seed makes every run generate the same 5000 strings, so any mismatch can be
        // reproduced.
        QRandomGenerator rng(7);
        for (int n = 0; n < 5000; ++n) {
            QString text;
            // bounded(20) yields 0 to 19, so some inputs are empty.
            for (int k = int(rng.bounded(20)); k > 0; --k)
                text += tokens[int(rng.bounded(int(tokens.size())))];
            QString rest;
            QStringList urls;
            qsizetype copied = 0;
            auto it = mark.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                // Copies the text between the previous match end and this match start, so `rest`
                // is the input with every mark removed.
                rest += text.mid(copied, m.capturedStart() - copied);
                copied = m.capturedEnd();
                // Keeps the first occurrence only, matching the order the parser must report.
                if (!urls.contains(m.captured(1)))
                    urls << m.captured(1);
            }
            rest += text.mid(copied);
            const TaskDescriptionParts parts = tl::parseTaskDescription(text);
            QCOMPARE(parts.images, urls);
            // Rebuilds the expected text the same way the parser tidies it: strip trailing
            // whitespace from each line, then collapse newline runs and trim the whole.
            QStringList lines = rest.split('\n');
            for (QString& line : lines) {
                while (!line.isEmpty() && line.back().isSpace())
                    line.chop(1);
            }
            QCOMPARE(parts.text, lines.join('\n').replace(QRegularExpression("\n{3,}"), "\n\n").trimmed());
        }
    }

    void longLinesStayFast()
    {
        QElapsedTimer timer;
        timer.start();
        // 200,000 open brackets followed by one closing part; a scanner that restarted at each
        // "![" would do quadratic work, but the single mark at the end must still be found.
        const QString hostile = QString("![").repeated(200'000) + "](u)";
        QCOMPARE(tl::parseTaskDescription(hostile).images, QStringList {"u"});
        // Every mark here lacks its closing parenthesis, so no URL is reported.
        QVERIFY(tl::parseTaskDescription(QString("![a](").repeated(100'000)).images.isEmpty());
        // The 5-second limit is loose on purpose; it only catches super-linear scanning, and the
        // message shows the measured time.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void absentDescriptionIsEmpty()
    {
        // A missing description parses as empty and previews as a null string.
        QVERIFY(tl::parseTaskDescription(std::nullopt).isEmpty());
        QCOMPARE(tl::taskDescriptionPreview(std::nullopt), QString());
    }

    void composeTaskDescription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("expected"); // null: nothing
        // Blank text with no images composes to no value at all, not an empty string.
        QTest::newRow("blank, no images") << "   " << QStringList {} << QString();
        QTest::newRow("text only") << " việc \n" << QStringList {} << "việc";
        QTest::newRow("blank, two images") << "" << QStringList {"u1", "u2"} << "![](u1)\n![](u2)";
        // Text is trimmed, then separated from the image marks by one blank line; marks are
        // written with an empty alt, one per line.
        QTest::newRow("text and image") << "mô tả " << QStringList {"u1"} << "mô tả\n\n![](u1)";
    }
    void composeTaskDescription()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, images);
        QFETCH(QString, expected);
        const auto composed = tl::composeTaskDescription(text, images);
        // A null expected string stands for an empty optional; any other row must compose a value
        // equal to it.
        QCOMPARE(composed.has_value(), !expected.isNull());
        if (composed)
            QCOMPARE(*composed, expected);
    }

    void composedDescriptionReadsBack()
    {
        // Composing and then parsing must give back tidied text; the repeated "u1" comes back once
        // because parsing drops duplicates.
        const auto composed = tl::composeTaskDescription("dòng 1  \n\n\n\ndòng 2", {"u1", "u2", "u1"});
        const auto parts = tl::parseTaskDescription(composed);
        QCOMPARE(parts.text, QString("dòng 1\n\ndòng 2"));
        QCOMPARE(parts.images, (QStringList {"u1", "u2"}));
    }

    void taskDescriptionPreview_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        // Text, if present, wins over images; image marks are removed from the preview.
        QTest::newRow("text wins") << "Làm báo cáo\n\n![](u)"
                                   << "Làm báo cáo";
        QTest::newRow("one image") << "![](u)"
                                   << "🖼 1 hình ảnh";
        QTest::newRow("three images") << "![](a)\n![](b)\n![](c)"
                                      << "🖼 3 hình ảnh";
        // A blank description gives an empty, non-null preview, unlike the null result for a
        // missing one.
        QTest::newRow("nothing") << "  "
                                 << "";
    }
    void taskDescriptionPreview()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(tl::taskDescriptionPreview(description), expected);
    }

    // --- mentions -----------------------------------------------------------------------------

    void isMentionFragmentEnded_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<bool>("ended");
        QTest::newRow("empty") << "" << false;
        // A single trailing space is allowed, so the user can keep typing a two-word name.
        QTest::newRow("word and trailing space") << "Lan " << false;
        QTest::newRow("starts with a space") << " Lan" << true;
        QTest::newRow("two spaces in a row") << "Lan  Anh" << true;
        // Five words are still a fragment; a sixth word ends it.
        QTest::newRow("five words") << "a b c d e" << false;
        QTest::newRow("six words") << "a b c d e f" << true;
        QTest::newRow("newline") << "Lan\n" << true;
        // A zero-width space ends the fragment.
        QTest::newRow("end of an inserted mention") << QString("Lan\u200B") << true;
    }
    void isMentionFragmentEnded()
    {
        QFETCH(QString, fragment);
        QFETCH(bool, ended);
        QCOMPARE(tl::isMentionFragmentEnded(fragment), ended);
    }

    // --- file types ---------------------------------------------------------------------------

    void fileExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The extension is lower-cased and taken after the last dot; a name ending in a dot gives
        // an empty extension.
        QTest::newRow("upper case") << "Hop.PDF"
                                    << "pdf";
        QTest::newRow("no dot") << "README"
                                << "";
        QTest::newRow("dot last") << "file."
                                  << "";
        QTest::newRow("leading dot") << ".env"
                                     << "env";
        // The name is not split on slashes, so a dot in a folder name yields everything after it.
        QTest::newRow("no path handling") << "dir.v1/file"
                                          << "v1/file";
        QTest::newRow("last dot") << "a.tar.gz"
                                  << "gz";
    }
    void fileExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tl::fileExtension(name), expected);
    }

    void isVideoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("expected");
        QTest::newRow("MP4 capitals, no type") << "clip.MP4" << QString() << true;
        // Only the last extension counts, so a zipped video is not a video.
        QTest::newRow("zip of a video") << "clip.mp4.zip" << QString() << false;
        QTest::newRow("type in capitals") << "clip"
                                          << "VIDEO/quicktime" << true;
        QTest::newRow("transport stream") << "a.ts"
                                          << "" << true;
        // The extension alone is enough here, even though the given type is not a video type.
        QTest::newRow("ogv") << "a.ogv"
                             << "application/ogg" << true;
        QTest::newRow("image") << "a.png"
                               << "image/png" << false;
    }
    void isVideoFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, expected);
        QCOMPARE(tl::isVideoFile(name, mime), expected);
    }

    void isHtmlAttachment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("expected");
        // A matching extension is enough even when the type says generic bytes; the extension is
        // compared without regard to case.
        QTest::newRow("HTM capitals") << "TRANG.HTM"
                                      << "application/octet-stream" << true;
        QTest::newRow("html") << "a.html"
                              << "" << true;
        // With an unknown extension, a text/html type matched without regard to case still marks
        // the file as HTML.
        QTest::newRow("type only") << "a.bin"
                                   << "Text/HTML" << true;
        QTest::newRow("neither") << "a.html.txt"
                                 << "text/plain" << false;
    }
    void isHtmlAttachment()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, expected);
        QCOMPARE(tl::isHtmlAttachment(name, mime), expected);
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary") << "Báo cáo tháng 12 (bản 2).html"
                                  << "Báo cáo tháng 12 (bản 2).html";
        QTest::newRow("leading dot kept") << ".env"
                                          << ".env";
        // Only the part after the last slash or backslash is kept, so folder climbs are dropped.
        QTest::newRow("parent folders") << "../../etc/passwd"
                                        << "passwd";
        QTest::newRow("backslashes") << "..\\..\\Windows\\win.ini"
                                     << "win.ini";
        // When nothing usable is left, the same fallback name is returned for "..", an empty name
        // and a folder-only path.
        QTest::newRow("dot dot") << ".."
                                 << "tep";
        QTest::newRow("empty") << ""
                               << "tep";
        QTest::newRow("folder only") << "a/"
                                     << "tep";
        // NUL, newline and the right-to-left override are removed, not replaced.
        QTest::newRow("control characters") << QString("a") + QChar(0) + "b\n" + QChar(0x202E) + ".txt"
                                            << "ab.txt";
        // Names whose stem is a reserved device name get a leading underscore; the check ignores
        // case and covers numbered devices, while longer words like "console" pass.
        QTest::newRow("device name") << "CON.txt"
                                     << "_CON.txt";
        QTest::newRow("numbered device") << "com1"
                                         << "_com1";
        QTest::newRow("not a device") << "console.txt"
                                      << "console.txt";
        // Characters not allowed in file names become underscores, one per character.
        QTest::newRow("forbidden characters") << "báo:cáo?v2*.pdf"
                                              << "báo_cáo_v2_.pdf";
        // Trailing dots and spaces are cut until a real character ends the name.
        QTest::newRow("trailing dots and spaces") << "trang.html. . "
                                                  << "trang.html";
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tl::safeFileName(name), expected);
    }

    void safeFileNameIsBounded()
    {
        // 300 copies of one character, each three bytes in UTF-8, make 900 bytes of stem plus
        // ".html".
        const QString name = QString(300, QChar(0x1EA1)) + ".html";
        const QString safe = tl::safeFileName(name);
        // The result must fit 200 UTF-8 bytes while keeping the extension and the start of the
        // stem, so the cut happens inside the stem.
        QVERIFY(safe.toUtf8().size() <= 200);
        QVERIFY(safe.endsWith(".html"));
        QVERIFY(safe.startsWith(QChar(0x1EA1)));
    }

    // --- HTML attachments ---------------------------------------------------------------------

    void viewerLocation()
    {
        // The URL is fully percent-encoded, including ':', '/', '?', '=' and '&'; the name is
        // UTF-8 percent-encoded with spaces as %20, while parentheses are left as they are.
        QCOMPARE(tl::htmlViewerLocation("https://x.vn/a b.html?q=1&r=2", "Báo cáo (1).html"),
            QString("/view-html?url=https%3A%2F%2Fx.vn%2Fa%20b.html%3Fq%3D1%26r%3D2"
                    "&name=B%C3%A1o%20c%C3%A1o%20(1).html"));
        // A task's attachment opens under its task.
        QCOMPARE(tl::htmlViewerLocation("https://x.vn/a.html", "a.html", "t-1"),
            QString("/tasks/t-1/view-html?url=https%3A%2F%2Fx.vn%2Fa.html&name=a.html"));
    }

    // --- retries ------------------------------------------------------------------------------

    void transientFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("transient");
        // Timeouts and network failures are transient; database errors are judged as the rows
        // below show.
        QTest::newRow("time-out") << 0 << true;
        QTest::newRow("no response") << 1 << true;
        QTest::newRow("database 503") << 2 << true;
        QTest::newRow("database 23505") << 3 << false;
        QTest::newRow("database PGRST116") << 4 << false;
        // A 502 built from a response body counts as transient, while a 404 with an empty body
        // does not.
        QTest::newRow("gateway 502 without a body") << 5 << true;
        QTest::newRow("404 without a body") << 6 << false;
        QTest::newRow("anything else") << 7 << false;
        // Code "599" is transient but code "600" with status 500 is not, so the status number
        // alone does not decide.
        QTest::newRow("database 599") << 8 << true;
        QTest::newRow("database 600") << 9 << false;
    }
    void transientFailures()
    {
        QFETCH(int, kind);
        QFETCH(bool, transient);
        // Rows are chosen by number because exception objects cannot be stored as test data
        // columns.
        std::exception_ptr e;
        switch (kind) {
        case 0:
            e = std::make_exception_ptr(supabase::TimeoutError(15000));
            break;
        case 1:
            e = std::make_exception_ptr(supabase::NetworkError("refused"));
            break;
        case 2:
            e = std::make_exception_ptr(supabase::PostgrestError("503", "x", {}, {}, 503));
            break;
        case 3:
            e = std::make_exception_ptr(supabase::PostgrestError("23505", "dup", {}, {}, 409));
            break;
        case 4:
            e = std::make_exception_ptr(supabase::PostgrestError("PGRST116", "x", {}, {}, 406));
            break;
        case 5:
            e = std::make_exception_ptr(supabase::PostgrestError::fromResponse(502, "bad gateway"));
            break;
        case 6:
            e = std::make_exception_ptr(supabase::PostgrestError::fromResponse(404, ""));
            break;
        case 7:
            e = std::make_exception_ptr(std::runtime_error("x"));
            break;
        case 8:
            e = std::make_exception_ptr(supabase::PostgrestError("599", "x", {}, {}, 599));
            break;
        case 9:
            e = std::make_exception_ptr(supabase::PostgrestError("600", "x", {}, {}, 500));
            break;
        }
        QCOMPARE(tl::isTransientFailure(e), transient);
    }

    void retryDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("expected");
        // The rows fit this rule: the base is 1000 ms doubled per attempt, capped at 60000, then
        // scaled by 0.75 + 0.5r. Attempt 1 with r = 0 gives 750; with r = 0.5 it gives 1000.
        QTest::newRow("first, lowest") << 1 << 0.0 << 750;
        QTest::newRow("first, middle") << 1 << 0.5 << 1000;
        QTest::newRow("first, highest") << 1 << 0.999999 << 1250;
        QTest::newRow("second doubles") << 2 << 0.0 << 1500;
        // Attempt 7 doubles to 64000, which is capped at 60000 before scaling; r = 0.5 scales by
        // 1.0.
        QTest::newRow("capped") << 7 << 0.5 << 60000;
        // Attempt 40 must not overflow the doubling; it reaches the cap, and r = 0 gives 0.75 ×
        // 60000 = 45000.
        QTest::newRow("far beyond") << 40 << 0.0 << 45000;
    }
    void retryDelay()
    {
        QFETCH(int, attempt);
        QFETCH(double, r);
        QFETCH(int, expected);
        QCOMPARE(tl::retryDelayMs(attempt, r), expected);
    }

    void retryBackoff_data()
    {
        QTest::addColumn<QList<int>>("script"); // per attempt: 0 value, 1 transient, 2 other failure
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("outcome");
        // Each script entry tells what the given call does; the outcome records a value, or a
        // failure tagged with the call number.
        QTest::newRow("value at once") << QList<int> {0} << 1 << "value 1";
        QTest::newRow("one retry") << QList<int> {1, 0} << 2 << "value 2";
        // With default options only one retry is made, so the second transient failure is rethrown
        // and the third entry is never used.
        QTest::newRow("second failure reaches the caller") << QList<int> {1, 1, 0} << 2 << "transient 2";
        QTest::newRow("other failure at once") << QList<int> {2, 0} << 1 << "other 1";
    }
    void retryBackoff()
    {
        QFETCH(QList<int>, script);
        QFETCH(int, calls);
        QFETCH(QString, outcome);
        int made = 0;
        auto action = [&]() -> QCoro::Task<QString> {
            // `made` counts calls and also tags each result or exception, so the outcome shows
            // which call ended the run.
            const int step = script[made++];
            if (step == 1)
                throw supabase::TimeoutError(made);
            if (step == 2)
                throw Failure("other " + std::to_string(made));
            co_return QStringLiteral("value %1").arg(made);
        };
        RetryOptions options;
        // A 5 ms base keeps the real waits between attempts short.
        options.baseDelayMs = 5;
        QString result;
        try {
            // wait runs the coroutine to completion and rethrows whatever failure escapes it.
            result = tl::test::wait(tl::retryBackoff(action, options));
        } catch (const supabase::TimeoutError& e) {
            result = QStringLiteral("transient %1").arg(e.timeoutMs());
        } catch (const Failure& e) {
            result = QString::fromUtf8(e.what());
        }
        QCOMPARE(made, calls);
        QCOMPARE(result, outcome);
    }

    void retryWaitsAbout1s()
    {
        int made = 0;
        auto action = [&]() -> QCoro::Task<> {
            if (made++ == 0)
                throw supabase::NetworkError("reset");
            co_return;
        };
        RetryOptions options;
        // With random fixed at 0, the first retry waits 0.75 × 1000 = 750 ms under the default
        // base.
        options.random = [] { return 0.0; };
        QElapsedTimer timer;
        timer.start();
        tl::test::wait(tl::retryBackoff(action, options));
        QCOMPARE(made, 2);
        // 740 leaves room for timer granularity below the expected 750 ms; 5000 bounds the upper
        // side.
        QVERIFY2(timer.elapsed() >= 740 && timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    // --- media --------------------------------------------------------------------------------

    void voiceRecordSupported_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("supported");
        // Only the value "1" turns voice recording off; an absent variable, "0" or other text
        // leave it on.
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("missing components") << QByteArray("1") << false;
        QTest::newRow("zero") << QByteArray("0") << true;
        QTest::newRow("other text") << QByteArray("true") << true;
    }
    void voiceRecordSupported()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, supported);
        // A null value means the variable must be absent, not set to an empty string.
        if (value.isNull())
            qunsetenv("CORVANE_NO_MEDIA_FOUNDATION");
        else
            qputenv("CORVANE_NO_MEDIA_FOUNDATION", value);
        // Called per row, so the variable is read at call time rather than once at startup.
        QCOMPARE(tl::kVoiceRecordSupported(), supported);
        // Cleared again so later rows and tests see an environment without the variable.
        qunsetenv("CORVANE_NO_MEDIA_FOUNDATION");
    }

    void videoOutputConfiguration()
    {
        // Output must ask for hardware acceleration at a scale of exactly 1.0.
        QVERIFY(tl::kVideoOutputConfiguration.enableHardwareAcceleration);
        QCOMPARE(tl::kVideoOutputConfiguration.scale, 1.0);
    }

    // --- layout -------------------------------------------------------------------------------

    void isWideLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        // The breakpoint is inclusive at 900, and just below it the layout is narrow.
        QTest::newRow("exactly 900") << 900.0 << true;
        QTest::newRow("899.9") << 899.9 << false;
        QTest::newRow("wide") << 1440.0 << true;
        // NaN fails every comparison, so it never counts as wide; infinity does.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << true;
    }
    void isWideLayout()
    {
        QFETCH(double, width);
        QFETCH(bool, wide);
        QCOMPARE(tl::isWideLayout(width), wide);
    }
};

// Creates the application object and runs every private slot of TestSmallUtils.
QTEST_MAIN(TestSmallUtils)
#include "test_small_utils.moc"
