/*
 * Checks the hand-written text-format converters against a literal regular-expression reference.
 * For fixed inputs, both the converter and the reference must give the listed result. For seeded
 * random inputs, the two must agree with each other. The reference replays the defining
 * expressions in order: the HTML is first preprocessed and its fragment extracted, spans are
 * hidden behind numbered placeholders, tags become markdown markers, lists and breaks become
 * lines, leftover tags are dropped, and spans and entities are restored. The remaining tests put
 * time limits on crafted HTML and compare the async conversion with the sync one.
 */
#include "src/core/utils/text_format_utils.h"

#include "support/coro_wait.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>

using tl::TextFormatUtils;

// The formats are defined by regular expressions. The converters scan by hand to stay linear on
// office HTML; this reference applies the defining expressions literally, and the tests compare
// both on generated input.
namespace reference {

using Re = QRegularExpression;
// Shared flag for tag patterns, since HTML tag names may come in any case.
const auto kCi = QRegularExpression::CaseInsensitiveOption;

// Replaces every non-overlapping match, in order, with f's result, copying the text between
// matches unchanged; when count is given, it receives the number of matches, so callers can stop
// looping once nothing matched.
QString replaceAll(const QString& s, const Re& re, const std::function<QString(const QRegularExpressionMatch&)>& f,
    int* count = nullptr)
{
    QString out;
    qsizetype last = 0;
    int n = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        out += f(m);
        last = m.capturedEnd();
        ++n;
    }
    out += s.mid(last);
    if (count)
        *count = n;
    return out;
}

// Keeps only the chosen capture group between open and close, dropping the rest of the match; for
// example, a bold match of "**a**" becomes "<b>a</b>".
QString wrapAll(const QString& s, const Re& re, const QString& open, const QString& close, int group = 1)
{
    return replaceAll(s, re, [&](const auto& m) { return open + m.captured(group) + close; });
}

// Each pattern needs at least one character between its markers and matches lazily, so "****" has
// no content and two runs on one line stay separate.
const Re kStrike(R"(~~([\s\S]+?)~~)");
const Re kBold(R"(\*\*([\s\S]+?)\*\*)");
const Re kUnderline(R"(__([\s\S]+?)__)");
// An italic marker is a single asterisk with no asterisk on either side, so the halves of "**"
// never count as italic.
const Re kItalic(R"((?<!\*)\*(?!\*)([\s\S]+?)(?<!\*)\*(?!\*))");
// \b after the tag name rejects "<bx>", and h[1-6] rejects "<h7>"; the tag must also reach '>', so
// "<b" alone does not count.
const Re kInlineTag(R"(</?(span|font|big|h[1-6]|b|strong|i|em|u|s|del|strike|p|br)\b[^>]*>)", kCi);

// Any one of the five patterns matching anywhere is enough.
bool hasMarkdown(const QString& s)
{
    return kBold.match(s).hasMatch() || kItalic.match(s).hasMatch() || kUnderline.match(s).hasMatch()
        || kStrike.match(s).hasMatch() || kInlineTag.match(s).hasMatch();
}

QString markdownToHtml(QString s)
{
    // Strike first, then bold before underline and italic, so a "**" pair is taken as bold before
    // the italic pattern looks at the asterisks.
    s = wrapAll(s, kStrike, "<s>", "</s>");
    s = wrapAll(s, kBold, "<b>", "</b>");
    s = wrapAll(s, kUnderline, "<u>", "</u>");
    s = wrapAll(s, kItalic, "<i>", "</i>");
    // Newlines become breaks only after all markers are replaced, because the markers may span
    // lines.
    return s.replace("\n", "<br>");
}

// Returns the value of the first declaration whose lower-cased, trimmed name equals `name` and
// whose value is not blank; `name` must already be lower case, and an empty string means the
// property is absent.
QString cssProperty(const QString& style, const QString& name)
{
    for (const QString& decl : style.split(';')) {
        const qsizetype colon = decl.indexOf(':');
        if (colon < 0 || decl.left(colon).trimmed().toLower() != name)
            continue;
        const QString value = decl.mid(colon + 1).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString preprocess(QString html)
{
    // Font sizes for h1 to h4, where h3 and h4 share 18px; h5 and h6 are left for the later tag
    // stripping.
    const QStringList sizes {"22px", "20px", "18px", "18px"};
    for (int h = 1; h <= 4; ++h) {
        const Re re(QString(R"(<h%1\b[^>]*>([\s\S]*?)</h%1>)").arg(h), kCi);
        html = wrapAll(html, re, "<span style=\"font-size: " + sizes[h - 1] + ";\"><strong>", "</strong></span>");
    }
    // Matches a tag with a quoted style attribute, up to the first closing tag of the same name;
    // group 3 stops at the first quote of either kind.
    const Re styled(R"(<([a-zA-Z0-9]+)\b([^>]*style=["']([^"']+)["'][^>]*)>([\s\S]*?)</\1>)", kCi);
    // Bold means the word bold or a weight of 600 to 900; lower weights such as 400 are not bold.
    const Re bold(R"(font-weight\s*:\s*(bold|[6-9]00)\b)");
    const Re italic(R"(font-style\s*:\s*italic\b)");
    const Re decoration(R"(text-decoration\s*:\s*([^;]+))");
    // Each rebuilt tag loses its attributes, so the next pass can reach styled tags that were
    // nested inside; 20 passes bound the loop.
    for (int pass = 0; pass < 20; ++pass) {
        bool rebuilt = false;
        int count = 0;
        const QString next = replaceAll(
            html, styled,
            [&](const QRegularExpressionMatch& m) {
                const QString tag = m.captured(1);
                const QString style = m.captured(3);
                const QString lower = style.toLower();
                // Spans carrying a size or colour are returned untouched, so their whole style
                // string survives to the span placeholders later.
                if (tag.toLower() == "span" && (lower.contains("font-size:") || lower.contains("color:")))
                    return m.captured(0);
                rebuilt = true;
                QString content = m.captured(4);
                // Wrapping goes from the inside out: strong, then italic, underline and strike, so
                // a div with underline and line-through becomes "~~__x__~~" after conversion.
                if (bold.match(style).hasMatch())
                    content = "<strong>" + content + "</strong>";
                if (italic.match(style).hasMatch())
                    content = "<i>" + content + "</i>";
                const QString deco = decoration.match(style).captured(1).toLower();
                if (deco.contains("underline"))
                    content = "<u>" + content + "</u>";
                if (deco.contains("line-through"))
                    content = "<s>" + content + "</s>";
                // Only colour, size and background colour are carried over, in that order, into a
                // fresh span whose declarations each end in a semicolon.
                QStringList parts;
                if (const QString v = cssProperty(style, "color"); !v.isEmpty())
                    parts << "color: " + v;
                if (const QString v = cssProperty(style, "font-size"); !v.isEmpty())
                    parts << "font-size: " + v;
                if (const QString v = cssProperty(style, "background-color"); !v.isEmpty())
                    parts << "background-color: " + v;
                if (!parts.isEmpty())
                    content = "<span style=\"" + parts.join("; ") + ";\">" + content + "</span>";
                return "<" + tag + ">" + content + "</" + tag + ">";
            },
            &count);
        // Nothing matched, so the text is final.
        if (count == 0)
            break;
        html = next;
        // Every match was a kept span, so another pass would find the same matches again.
        if (!rebuilt)
            break;
    }
    return html;
}

QString extractFragment(const QString& html)
{
    const qsizetype a = html.indexOf("<!--StartFragment-->");
    const qsizetype b = html.indexOf("<!--EndFragment-->");
    // The start marker is 20 characters long, so the fragment begins right after it; markers out
    // of order are ignored.
    if (a >= 0 && b >= 0 && a < b)
        return html.mid(a + 20, b - a - 20);
    // Without markers, the content between the end of the first `<body ...>` tag and the last
    // `</body>` is used.
    const qsizetype body = html.indexOf("<body");
    const qsizetype end = html.lastIndexOf("</body>");
    if (body >= 0 && end >= 0) {
        const qsizetype gt = html.indexOf('>', body);
        // An opening body tag that never closes before `</body>` leaves the whole input in use.
        if (gt < 0 || gt >= end)
            return html;
        return html.mid(gt + 1, end - gt - 1);
    }
    return html;
}

QString listBlock(const QString& content, bool ordered)
{
    int n = 0;
    const QString items = replaceAll(content, Re(R"(<li\b[^>]*>([\s\S]*?)</li>)", kCi), [&](const auto& m) {
        // Ordered items are numbered from 1 in the order they appear; their content is trimmed.
        return (ordered ? QString::number(++n) + ". " : QString("* ")) + m.captured(1).trimmed() + "\n";
    });
    QStringList lines;
    // Blank lines inside the list, such as newlines between items, are dropped.
    for (const QString& line : items.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    // Newlines around the block separate it from neighbouring text; for example, "<p>a</p>" then a
    // list gives "a\n\n* x".
    return "\n" + lines.join('\n') + "\n";
}

QString htmlToMarkdown(const QString& input)
{
    // Preprocessing runs on the whole input before the fragment is cut out.
    QString s = extractFragment(preprocess(input));
    // "\r\n" must be turned into "\n" first, or each pair would become two newlines.
    s.replace("\r\n", "\n").replace("\r", "\n");
    QStringList styles;
    // Styled spans are hidden behind numbered placeholders so that the tag stripping below cannot
    // remove them; the index points into `styles`.
    const Re span(R"(<span\b[^>]*style=["']([^"']+)["'][^>]*>([\s\S]*?)</span>)", kCi);
    for (int pass = 0; pass < 20; ++pass) {
        int count = 0;
        s = replaceAll(
            s, span,
            [&](const auto& m) {
                styles << m.captured(1);
                return "___SPAN_START_" + QString::number(styles.size() - 1) + "___" + m.captured(2) + "___SPAN_END___";
            },
            &count);
        if (count == 0)
            break;
    }
    // Only bare tags without attributes become markers; the open and close names may differ, so
    // "<b>x</strong>" still becomes bold.
    s = wrapAll(s, Re(R"(<(strong|b)>([\s\S]*?)</(strong|b)>)", kCi), "**", "**", 2);
    s = wrapAll(s, Re(R"(<(em|i)>([\s\S]*?)</(em|i)>)", kCi), "*", "*", 2);
    s = wrapAll(s, Re(R"(<u>([\s\S]*?)</u>)", kCi), "__", "__");
    s = wrapAll(s, Re(R"(<(s|del|strike)>([\s\S]*?)</(s|del|strike)>)", kCi), "~~", "~~", 2);
    // Lists come after the inline markers, so items already carry their markdown.
    s = replaceAll(
        s, Re(R"(<ol\b[^>]*>([\s\S]*?)</ol>)", kCi), [](const auto& m) { return listBlock(m.captured(1), true); });
    s = replaceAll(
        s, Re(R"(<ul\b[^>]*>([\s\S]*?)</ul>)", kCi), [](const auto& m) { return listBlock(m.captured(1), false); });
    // Items outside any list become bullets.
    s = replaceAll(s, Re(R"(<li\b[^>]*>([\s\S]*?)</li>)", kCi),
        [](const auto& m) { return "* " + m.captured(1).trimmed() + "\n"; });
    // Only bare breaks become newlines; a break with attributes is removed with the other tags.
    s.replace(Re(R"(<br\s*/?>)", kCi), "\n");
    s = replaceAll(s, Re(R"(<p[^>]*>([\s\S]*?)</p>)", kCi), [](const auto& m) { return m.captured(1) + "\n"; });
    // Strips every remaining tag, including unknown ones and tags whose attributes kept them from
    // becoming markers.
    s.replace(Re("<[^>]+>"), "");
    // Placeholders are restored in passes because a span's content can itself hold placeholders.
    for (int pass = 0; pass < 20; ++pass) {
        int count = 0;
        s = replaceAll(s, Re(R"(___SPAN_START_(\d+)___([\s\S]*?)___SPAN_END___)"), [&](const auto& m) {
            const int n = m.captured(1).toInt();
            // An index with no stored style, such as one typed by the user, is left as literal
            // text and is not counted, so the loop can end.
            if (n >= styles.size())
                return m.captured(0);
            ++count;
            return "<span style=\"" + styles[n] + "\">" + m.captured(2) + "</span>";
        });
        if (count == 0)
            break;
    }
    // "&amp;" is decoded first, so "&amp;lt;" becomes "&lt;" and then "<".
    s.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&nbsp;", " ");
    s.replace("&#39;", "'").replace("&quot;", "\"").replace("&apos;", "'");
    // Three or more newlines collapse to one blank line before the final trim.
    s.replace(Re("\n{3,}"), "\n\n");
    return s.trimmed();
}

} // namespace reference

namespace {

// Joins 0 to maxTokens tokens picked at random.
QString randomText(QRandomGenerator& rng, const QStringList& tokens, int maxTokens)
{
    QString s;
    const int n = int(rng.bounded(maxTokens + 1));
    for (int i = 0; i < n; ++i)
        s += tokens[int(rng.bounded(int(tokens.size())))];
    return s;
}

// Marker fragments of every length, partial or unknown tags, and mixed case, so random joins
// produce near-miss markdown.
const QStringList kMarkdownTokens {
    "*",
    "**",
    "***",
    "_",
    "__",
    "___",
    "~",
    "~~",
    "a",
    "từ",
    " ",
    "\n",
    "<b>",
    "<BR>",
    "</span>",
    "<h7>",
    "<h1 x>",
    "<br",
    ">",
    "<strong",
    "<p>",
    "<s ",
    "</Del>",
    "<spanx>",
    "<b_>",
    "đ",
};

// Whole and broken tags, quotes, entities, fragment and body markers, and literal placeholder text
// are mixed, so random joins exercise each conversion stage and its edge cases.
const QStringList kHtmlTokens {
    "<p>",
    "</p>",
    "<p style=\"color:red\">",
    "<P STYLE='FONT-WEIGHT:700'>",
    "<span style='font-weight:bold'>",
    "</span>",
    "<SPAN style=\"font-size: 12px; color: blue\">",
    "<span style='color:red'>",
    "<span style=\"font-weight: 700; color: red\">",
    "<span class=x>",
    "<b>",
    "</b>",
    "<strong>",
    "</STRONG>",
    "<i>",
    "</i>",
    "<em>",
    "</em>",
    "<u>",
    "</u>",
    "<s>",
    "</s>",
    "<del>",
    "</strike>",
    "<ol>",
    "</ol>",
    "<ul type=x>",
    "</ul>",
    "<li>",
    "</li>",
    "<li class=a>",
    "<br>",
    "<br/>",
    "<BR />",
    "<br style='x'>",
    "<h1>",
    "</h1>",
    "<h2 class=x>",
    "</h2>",
    "<h5>",
    "</h5>",
    "<div style=\"text-decoration: underline line-through\">",
    "</div>",
    "<font style='background-color: yellow'>",
    "</font>",
    "<td style='x>y'>",
    "</td>",
    "<pre>",
    "</pre>",
    "chữ",
    "text",
    " ",
    "  ",
    "\n",
    "\r\n",
    "\r",
    "&amp;",
    "&lt;",
    "&gt;",
    "&nbsp;",
    "&amp;lt;",
    "&#39;",
    "&quot;",
    "<",
    ">",
    "*",
    "**",
    "_",
    "__",
    "~~",
    "<!--StartFragment-->",
    "<!--EndFragment-->",
    "<body class=x>",
    "</body>",
    "<img style=\"width:10px\">",
    "<o:p>",
    "</o:p>",
    "<span_x style='a'>",
    "style=\"",
    "'",
    "\"",
    "___SPAN_START_0___",
    "___SPAN_START_7___",
    "___SPAN_END___",
    "<i style='font-style: italic'>",
    "<em style=\"font-style:italic;text-decoration:underline\">",
    "<a style=\"font-weight:600\">",
    "</a>",
    "<span style=\"background-color: #ff0\">",
    "<h3 style='color:green'>",
    "</h3>",
    "<div>",
    "<li style='x'>",
};

} // namespace

// Test case for the text-format converters; each row is checked against both the converter and the
// reference.
class TestTextFormatUtils : public QObject {
    Q_OBJECT

private slots:
    void hasMarkdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain") << "xin chào" << false;
        QTest::newRow("one lone asterisk") << "5 * 3" << false;
        QTest::newRow("italic word") << "a *từ* b" << true;
        QTest::newRow("bold") << "**đậm**" << true;
        // Four asterisks leave no content between the bold markers, and the italic pattern rejects
        // the neighbouring asterisks.
        QTest::newRow("empty bold pair") << "****" << false;
        QTest::newRow("underline") << "__gạch__" << true;
        QTest::newRow("strike") << "~~xoá~~" << true;
        QTest::newRow("strike across lines") << "~~a\nb~~" << true;
        QTest::newRow("br tag") << "dòng<br>dòng" << true;
        QTest::newRow("upper-case span") << "<SPAN>x" << true;
        QTest::newRow("closing tag") << "</strong>" << true;
        QTest::newRow("tag with attributes") << "<font color=red>" << true;
        // Only the tags in the inline list count, so a div is plain text.
        QTest::newRow("unknown tag") << "<div>" << false;
        QTest::newRow("h7 is not a heading") << "<h7>" << false;
        QTest::newRow("tag never closed") << "<b" << false;
        // "<bx>" fails the word boundary after "b".
        QTest::newRow("name continues") << "<bx>" << false;
        QTest::newRow("single underscores") << "snake_case_name" << false;
    }
    void hasMarkdown()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TextFormatUtils::hasMarkdown(text), expected);
        QCOMPARE(reference::hasMarkdown(text), expected);
    }

    void markdownToHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two bold runs") << "**a** và **b**"
                                       << "<b>a</b> và <b>b</b>";
        QTest::newRow("two lines") << "dòng 1\ndòng 2"
                                   << "dòng 1<br>dòng 2";
        // Needs at least five characters to hold a bold pair, so "****" stays unchanged.
        QTest::newRow("four asterisks") << "****"
                                        << "****";
        QTest::newRow("nested strike in bold") << "**a ~~b~~**"
                                               << "<b>a <s>b</s></b>";
        QTest::newRow("three asterisks") << "***x*** y"
                                         << "<b><i>x</b></i> y";
        QTest::newRow("italic") << "*nghiêng*"
                                << "<i>nghiêng</i>";
        QTest::newRow("underline") << "__x__"
                                   << "<u>x</u>";
        // Existing tags and entities pass through untouched; only markers and newlines are
        // converted.
        QTest::newRow("typed tags pass") << "a <b>&amp;</b>"
                                         << "a <b>&amp;</b>";
        QTest::newRow("bold across lines") << "**a\nb**"
                                           << "<b>a<br>b</b>";
        QTest::newRow("unclosed") << "**a"
                                  << "**a";
        QTest::newRow("empty") << ""
                               << "";
    }
    void markdownToHtml()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextFormatUtils::markdownToHtml(text), expected);
        QCOMPARE(reference::markdownToHtml(text), expected);
    }

    void htmlToMarkdown_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Only the marked fragment is converted; the paragraph outside it is ignored.
        QTest::newRow("fragment only")
            << "<html><body><p>ngoài</p><!--StartFragment--><p>Xin <b>chào</b></p>  <!--EndFragment--></body></html>"
            << "Xin **chào**";
        QTest::newRow("body only") << "<html><head><title>t</title></head><body lang=vi><i>a</i></body></html>"
                                   << "*a*";
        // The span carries a colour, so preprocessing leaves it whole and the weight never becomes
        // bold markers; the placeholder restores its original style.
        QTest::newRow("coloured bold span keeps its style") << "<span style=\"font-weight: 700; color: red\">x</span>"
                                                            << "<span style=\"font-weight: 700; color: red\">x</span>";
        QTest::newRow("bold span") << "<span style=\"font-weight:bold\">x</span>"
                                   << "**x**";
        // Both decorations come from one declaration; underline is wrapped first, then strike.
        QTest::newRow("div underline and strike") << "<div style=\"text-decoration: underline line-through\">x</div>"
                                                  << "~~__x__~~";
        QTest::newRow("ordered list") << "<ol><li> một </li><li>hai</li><li>ba </li></ol>"
                                      << "1. một\n2. hai\n3. ba";
        // "<p>a</p>" gives "a\n", the list block adds "\n* x\n* y\n", and "b" follows directly.
        QTest::newRow("unordered list") << "<p>a</p><ul><li>x</li>\n<li>y</li></ul>b"
                                        << "a\n\n* x\n* y\nb";
        QTest::newRow("loose items") << "<li>x</li><li>y</li>"
                                     << "* x\n* y";
        QTest::newRow("font with background") << "<font style='background-color: yellow'>x</font>"
                                              << "<span style=\"background-color: yellow;\">x</span>";
        QTest::newRow("blank lines collapse") << "a<br><br><br><br>b"
                                              << "a\n\nb";
        QTest::newRow("crlf") << "a\r\n\r\n\r\n\r\nb\rc"
                              << "a\n\nb\nc";
        // Decoding "&amp;" first turns "&amp;lt;" into "<"; "&nbsp;" becomes a plain space next to
        // the one already there.
        QTest::newRow("entities in order") << "&amp;lt; &nbsp;&quot;x&quot; &#39;&apos;"
                                           << "<  \"x\" ''";
        QTest::newRow("heading") << "<h1 class=t>Tiêu đề</h1>"
                                 << "<span style=\"font-size: 22px;\">**Tiêu đề**</span>";
        // h5 has no size mapping, so only its text remains.
        QTest::newRow("h5 plain") << "<h5>nhỏ</h5>"
                                  << "nhỏ";
        QTest::newRow("mismatched bold names") << "<b>x</strong>"
                                               << "**x**";
        // An attribute keeps the bold tag from becoming a marker, and the later strip removes it.
        QTest::newRow("attributes keep tags from markers") << "<b class=x>y</b>"
                                                           << "y";
        QTest::newRow("unknown tags dropped") << "<table><tr><td>ô</td></tr></table>"
                                              << "ô";
        // The break pattern allows only optional space and a slash, so this break is stripped
        // without a newline.
        QTest::newRow("line break with attributes is dropped") << "a<br style='x'>b"
                                                               << "ab";
        QTest::newRow("plain text") << "  chỉ là chữ  "
                                    << "chỉ là chữ";
        // The index 4 has no stored style, so the typed placeholder stays as it is.
        QTest::newRow("typed placeholder") << "___SPAN_START_4___x___SPAN_END___"
                                           << "___SPAN_START_4___x___SPAN_END___";
        // The paragraph's bold wraps its content in **. The inner span has a size, so it is kept,
        // but its style capture stops at the first double quote, which leaves the style ending at
        // "font-family:". The o:p tags are stripped.
        QTest::newRow("office paragraph")
            << "<p class=MsoNormal style='margin:0cm;font-weight:bold'><span lang=VI "
               "style='font-size:14.0pt;font-family:\"Times New Roman\",serif'>Báo cáo<o:p></o:p></span></p>"
            << "**<span style=\"font-size:14.0pt;font-family:\">Báo cáo</span>**";
        QTest::newRow("empty") << ""
                               << "";
    }
    void htmlToMarkdown()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(TextFormatUtils::htmlToMarkdown(html), expected);
        QCOMPARE(reference::htmlToMarkdown(html), expected);
    }

    void matchesTheDefiningExpressions()
    {
        // A fixed seed makes failures reproducible; each round checks one markdown string and one
        // HTML string.
        QRandomGenerator rng(20261214);
        for (int i = 0; i < 4000; ++i) {
            const QString md = randomText(rng, kMarkdownTokens, 16);
            QCOMPARE(TextFormatUtils::hasMarkdown(md), reference::hasMarkdown(md));
            QCOMPARE(TextFormatUtils::markdownToHtml(md), reference::markdownToHtml(md));
            const QString html = randomText(rng, kHtmlTokens, 24);
            const QString fast = TextFormatUtils::htmlToMarkdown(html);
            const QString ref = reference::htmlToMarkdown(html);
            // Logs the input before the comparison fails, so the failing input can be pasted into
            // a table row.
            if (fast != ref)
                qWarning().noquote() << "input:" << html;
            QCOMPARE(fast, ref);
        }
    }

    // HTML of a message comes from another member; no shape of it may stall the reader.
    void craftedHtmlStaysLinear_data()
    {
        QTest::addColumn<QString>("html");
        // Each row targets a shape where a regex-style scan would restart at every '<', quote or
        // placeholder and grow quadratically.
        QTest::newRow("open tags in one tag") << QString("<a ").repeated(100'000) + ">";
        QTest::newRow("many styles in one tag") << "<a " + QString("style='x' ").repeated(50'000) + "></a>";
        QTest::newRow("styled tags in one tag") << QString("<a style='x' ").repeated(50'000) + "></a>";
        QTest::newRow("brackets") << QString("<").repeated(300'000);
        QTest::newRow("unclosed bold") << QString("<b>").repeated(200'000);
        QTest::newRow("unclosed spans") << QString("<span style='color:red'>").repeated(50'000);
        QTest::newRow("unclosed lists") << QString("<ol><li>").repeated(100'000);
        QTest::newRow("placeholders") << QString("___SPAN_START_0___").repeated(50'000);
        QTest::newRow("quotes") << "<a style='" + QString("x>").repeated(100'000);
    }
    void craftedHtmlStaysLinear()
    {
        QFETCH(QString, html);
        QElapsedTimer timer;
        timer.start();
        // Only the time is checked; the results are ignored.
        TextFormatUtils::htmlToMarkdown(html);
        TextFormatUtils::hasMarkdown(html);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void largeHtmlIsConvertedOffTheUiThread()
    {
        // Repeats one styled paragraph until it exceeds 200,000 characters inside fragment
        // markers.
        QString html = "<!--StartFragment-->";
        while (html.size() < 200'000)
            html += "<p style='font-style:italic'>đoạn <span style='color:red'>đỏ</span></p>";
        html += "<!--EndFragment-->";
        const QString expected = TextFormatUtils::htmlToMarkdown(html);
        QVERIFY(expected.startsWith("*đoạn <span style=\"color:red\">đỏ</span>*"));
        // The async result must equal the sync one, both for large input and for a tiny input.
        QCOMPARE(tl::test::wait(TextFormatUtils::htmlToMarkdownAsync(html)), expected);
        QCOMPARE(tl::test::wait(TextFormatUtils::htmlToMarkdownAsync("<b>x</b>")), QString("**x**"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestTextFormatUtils)
#include "test_text_format_utils.moc"
