/*
 * Converts between the composer's markers (**bold**, *italic*, __underline__, ~~strike~~) and
 * HTML, in both directions. markdownToHtml turns markers into tags and newlines into <br>, and
 * hasMarkdown reports whether text has any marker pair or inline tag. htmlToMarkdown runs a fixed
 * pipeline: preprocessHtmlStyles rewrites headings and style attributes into plain tags,
 * extractFragment cuts out the pasted part, styled spans are swapped for placeholders, tags become
 * markers or line breaks, the remaining tags are dropped, the spans are restored and entities are
 * decoded. Repeated passes are capped at kMaxPasses, and htmlToMarkdownAsync moves large inputs to
 * a worker.
 */
#include "src/core/utils/text_format_utils.h"

#include "src/core/utils/html_scan.h"

#include <QHash>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <optional>
#include <vector>

// The conversions scan by hand with the semantics of the expressions that define the formats
// (see html_scan.h): linear time on any input.

namespace tl {
namespace {

using namespace html_scan;

// The maximum number of rewrite passes. Passes repeat only while the previous one changed
// something, so elements exposed by an earlier rewrite get handled, and the cap bounds the work.
constexpr int kMaxPasses = 20;

// ---------------------------------------------------------------------------------------------
// Marker pairs of the composer.

// `mm(.+?)mm` with the content allowed to span lines.
template <typename Emit> void forEachDoublePair(QStringView s, char16_t m, Emit onMatch)
{
    // Example with '*': in "a **b** c", open is 2 and close is 5. Searching from open + 3 makes
    // the content at least one character long, so "****" has no pair.
    const QString marker(2, QChar(m));
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = s.indexOf(marker, pos);
        if (open < 0 || open + 3 > s.size())
            return;
        const qsizetype close = s.indexOf(marker, open + 3);
        // Without a closing marker for the leftmost opening one, no later opening one has one.
        if (close < 0)
            return;
        onMatch(open, close);
        pos = close + 2;
    }
}

QString replaceDoublePairs(const QString& s, char16_t m, QLatin1StringView tag)
{
    QString out;
    qsizetype copied = 0;
    forEachDoublePair(s, m, [&](qsizetype open, qsizetype close) {
        if (out.isEmpty())
            out.reserve(s.size() + 16);
        out.append(QStringView(s).mid(copied, open - copied));
        out.append(u'<').append(tag).append(u'>');
        out.append(QStringView(s).mid(open + 2, close - open - 2));
        out.append(u"</").append(tag).append(u'>');
        copied = close + 2;
    });
    // Nothing matched, so the input is returned unchanged without being copied.
    if (copied == 0)
        return s;
    out.append(QStringView(s).mid(copied));
    return out;
}

// Positions of asterisks with no asterisk on either side. The italic expression pairs each such
// asterisk with the next one.
std::vector<qsizetype> loneAsterisks(QStringView s)
{
    // Asterisks belonging to "**" runs are excluded, so the italic pairing never splits a bold
    // marker.
    std::vector<qsizetype> result;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'*')
            continue;
        const bool before = i > 0 && s[i - 1] == u'*';
        const bool after = i + 1 < s.size() && s[i + 1] == u'*';
        if (!before && !after)
            result.push_back(i);
    }
    return result;
}

QString replaceItalic(const QString& s)
{
    const auto lone = loneAsterisks(s);
    if (lone.size() < 2)
        return s;
    QString out;
    out.reserve(s.size() + 8 * qsizetype(lone.size()));
    qsizetype copied = 0;
    // Lone asterisks are paired in order, 0 with 1 and 2 with 3, so an odd last one stays literal:
    // "*a* *b" gives "<i>a</i> *b".
    for (size_t k = 0; k + 1 < lone.size(); k += 2) {
        const qsizetype open = lone[k];
        const qsizetype close = lone[k + 1];
        out.append(QStringView(s).mid(copied, open - copied));
        out.append(u"<i>").append(QStringView(s).mid(open + 1, close - open - 1)).append(u"</i>");
        copied = close + 1;
    }
    out.append(QStringView(s).mid(copied));
    return out;
}

bool hasDoublePair(QStringView s, char16_t m)
{
    bool found = false;
    forEachDoublePair(s, m, [&](qsizetype, qsizetype) { found = true; });
    return found;
}

// `</?(span|font|big|h[1-6]|b|strong|i|em|u|s|del|strike|p|br)\b[^>]*>`, any case.
bool hasInlineTag(QStringView s)
{
    static const QLatin1StringView kNames[] = {
        QLatin1StringView("span"),
        QLatin1StringView("font"),
        QLatin1StringView("big"),
        QLatin1StringView("h1"),
        QLatin1StringView("h2"),
        QLatin1StringView("h3"),
        QLatin1StringView("h4"),
        QLatin1StringView("h5"),
        QLatin1StringView("h6"),
        QLatin1StringView("b"),
        QLatin1StringView("strong"),
        QLatin1StringView("i"),
        QLatin1StringView("em"),
        QLatin1StringView("u"),
        QLatin1StringView("s"),
        QLatin1StringView("del"),
        QLatin1StringView("strike"),
        QLatin1StringView("p"),
        QLatin1StringView("br"),
    };
    // A name with no '>' at or after its end can never close a tag, so only '<' positions before
    // the last '>' are checked.
    const qsizetype lastGt = s.lastIndexOf(u'>');
    if (lastGt < 0)
        return false;
    for (qsizetype i = s.indexOf(u'<'); i >= 0 && i < lastGt; i = s.indexOf(u'<', i + 1)) {
        qsizetype start = i + 1;
        if (start < s.size() && s[start] == u'/')
            ++start;
        qsizetype end = start;
        // Reading the whole run of word characters enforces the \b: "<body>" reads "body", which
        // is not in the list, while "<br/>" reads "br".
        while (end < s.size() && isWord(s[end].unicode()))
            ++end;
        const qsizetype len = end - start;
        // No listed name is longer than six characters, so longer words are skipped without
        // comparing.
        if (len == 0 || len > 6 || end > lastGt)
            continue;
        for (const auto& name : kNames) {
            if (name.size() == len && matchesCi(s, start, name))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading inline styles.

// Skips `\s*:\s*` after a property name; returns the position after it, or kNone.
qsizetype skipColon(QStringView s, qsizetype p)
{
    while (p < s.size() && isRegexSpace(s[p].unicode()))
        ++p;
    if (p >= s.size() || s[p] != u':')
        return kNone;
    ++p;
    while (p < s.size() && isRegexSpace(s[p].unicode()))
        ++p;
    return p;
}

bool boundaryAt(QStringView s, qsizetype p)
{
    // The end of the string counts as a word boundary.
    return p >= s.size() || !isWord(s[p].unicode());
}

// `font-weight\s*:\s*(bold|[6-9]00)\b`
bool isBoldStyle(QStringView style)
{
    // The property name is matched case-sensitively. "font-weight: 700" and "font-weight:bold" are
    // bold; "500" and "bolder" are not, the latter failing the boundary test.
    for (qsizetype i = style.indexOf(u"font-weight"); i >= 0; i = style.indexOf(u"font-weight", i + 1)) {
        const qsizetype p = skipColon(style, i + 11);
        if (p < 0)
            continue;
        if (matchesExact(style, p, QLatin1StringView("bold")) && boundaryAt(style, p + 4))
            return true;
        if (p + 3 <= style.size() && style[p] >= u'6' && style[p] <= u'9' && style[p + 1] == u'0'
            && style[p + 2] == u'0' && boundaryAt(style, p + 3))
            return true;
    }
    return false;
}

// `font-style\s*:\s*italic\b`
bool isItalicStyle(QStringView style)
{
    for (qsizetype i = style.indexOf(u"font-style"); i >= 0; i = style.indexOf(u"font-style", i + 1)) {
        const qsizetype p = skipColon(style, i + 10);
        if (p >= 0 && matchesExact(style, p, QLatin1StringView("italic")) && boundaryAt(style, p + 6))
            return true;
    }
    return false;
}

// The value of the first `text-decoration\s*:\s*([^;]+)`, lower-cased.
QString textDecoration(QStringView style)
{
    for (qsizetype i = style.indexOf(u"text-decoration"); i >= 0; i = style.indexOf(u"text-decoration", i + 1)) {
        // Only a colon after optional blanks is accepted, so "text-decoration-line" does not
        // match.
        qsizetype p = i + 15;
        while (p < style.size() && isRegexSpace(style[p].unicode()))
            ++p;
        if (p >= style.size() || style[p] != u':')
            continue;
        const qsizetype valueStart = p + 1;
        if (valueStart >= style.size() || style[valueStart] == u';')
            continue;
        qsizetype valueEnd = style.indexOf(u';', valueStart);
        if (valueEnd < 0)
            valueEnd = style.size();
        // The value is not trimmed. Callers only test it with contains, so "text-decoration:
        // underline line-through" yields both <u> and <s>.
        return style.mid(valueStart, valueEnd - valueStart).toString().toLower();
    }
    return {};
}

// The trimmed value of the first declaration of `name` (so "background-color" never counts as
// "color"); empty when absent.
QString cssProperty(QStringView style, QLatin1StringView name)
{
    // The whole property name is compared, ignoring case. A declaration with an empty value is
    // skipped, so a later declaration of the same name can supply it.
    for (const QStringView decl : style.tokenize(u';')) {
        const qsizetype colon = decl.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView property = decl.left(colon).trimmed();
        if (property.size() != name.size() || !matchesCi(property, 0, name))
            continue;
        const QStringView value = decl.mid(colon + 1).trimmed();
        if (!value.isEmpty())
            return value.toString();
    }
    return {};
}

bool isKeptSpan(QStringView name, QStringView style)
{
    if (name.size() != 4 || !matchesCi(name, 0, QLatin1StringView("span")))
        return false;
    const QString lower = style.toString().toLower();
    // A case-insensitive substring test, so a span whose only declaration is "background-color:"
    // also contains "color:" and is kept as it is.
    return lower.contains(u"font-size:") || lower.contains(u"color:");
}

// Keeps the element name without its attributes. The style turns into nested tags: strong
// innermost, then i, u and s outermost. Colour, size and background move onto an inner span. For
// example <p style="font-weight:bold;color:red">x</p> becomes <p><span style="color:
// red;"><strong>x</strong></span></p>.
void appendRebuilt(QString& out, QStringView name, QStringView style, QStringView content)
{
    QString inner = content.toString();
    if (isBoldStyle(style))
        inner = QStringLiteral("<strong>") + inner + QStringLiteral("</strong>");
    if (isItalicStyle(style))
        inner = QStringLiteral("<i>") + inner + QStringLiteral("</i>");
    const QString decoration = textDecoration(style);
    if (decoration.contains(u"underline"))
        inner = QStringLiteral("<u>") + inner + QStringLiteral("</u>");
    if (decoration.contains(u"line-through"))
        inner = QStringLiteral("<s>") + inner + QStringLiteral("</s>");
    QStringList parts;
    if (const QString v = cssProperty(style, QLatin1StringView("color")); !v.isEmpty())
        parts << QStringLiteral("color: ") + v;
    if (const QString v = cssProperty(style, QLatin1StringView("font-size")); !v.isEmpty())
        parts << QStringLiteral("font-size: ") + v;
    if (const QString v = cssProperty(style, QLatin1StringView("background-color")); !v.isEmpty())
        parts << QStringLiteral("background-color: ") + v;
    out.append(u'<').append(name).append(u'>');
    if (!parts.isEmpty())
        out.append(u"<span style=\"").append(parts.join(u"; ")).append(u";\">").append(inner).append(u"</span>");
    else
        out.append(inner);
    out.append(u"</").append(name).append(u'>');
}

QString rewriteHeadings(QString html)
{
    static const struct {
        QLatin1StringView open;
        QLatin1StringView close;
        QLatin1StringView size;
    } kHeadings[] = {
        {QLatin1StringView("<h1"), QLatin1StringView("</h1>"), QLatin1StringView("22px")},
        {QLatin1StringView("<h2"), QLatin1StringView("</h2>"), QLatin1StringView("20px")},
        {QLatin1StringView("<h3"), QLatin1StringView("</h3>"), QLatin1StringView("18px")},
        {QLatin1StringView("<h4"), QLatin1StringView("</h4>"), QLatin1StringView("18px")},
    };
    // Only h1 to h4 are rewritten, one level per pass over the whole text; h5 and h6 stay as tags.
    for (const auto& h : kHeadings) {
        html = replacePairs(html, {{h.open, true, true}}, {h.close}, [&](QString& out, QStringView content) {
            out.append(u"<span style=\"font-size: ").append(h.size).append(u";\"><strong>");
            out.append(content).append(u"</strong></span>");
        });
    }
    return html;
}

// ---------------------------------------------------------------------------------------------
// Lists.

QString tidyListBlock(const QString& block)
{
    QStringList lines;
    for (const QStringView line : QStringView(block).tokenize(u'\n')) {
        const QStringView t = line.trimmed();
        if (!t.isEmpty())
            lines << t.toString();
    }
    // Drops blank lines and indentation, and surrounds the list with newlines so it starts and
    // ends on lines of its own.
    return u'\n' + lines.join(u'\n') + u'\n';
}

QString convertItems(QStringView content, bool ordered)
{
    // Numbering starts at 1 for each list: "<ol><li>a</li><li>b</li></ol>" gives "\n1. a\n2. b\n".
    int number = 0;
    const QString items = replacePairs(content.toString(), {{QLatin1StringView("<li"), true, true}},
        {QLatin1StringView("</li>")}, [&](QString& out, QStringView item) {
            if (ordered)
                out.append(QString::number(++number)).append(u". ");
            else
                out.append(u"* ");
            out.append(item.trimmed()).append(u'\n');
        });
    return tidyListBlock(items);
}

// ---------------------------------------------------------------------------------------------
// Span placeholders.

const QLatin1StringView kSpanStart("___SPAN_START_");
// A protected span is written as kSpanStart, the index of its style in styles, "___", its content
// and then kSpanEnd. These markers are plain text, so removeTags leaves them in place.
const QLatin1StringView kSpanEnd("___SPAN_END___");

QString protectSpans(QString html, QStringList& styles)
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const StyledElementFinder finder(html, true);
        QString out;
        qsizetype copied = 0;
        bool any = false;
        for (auto m = finder.next(0); m; m = finder.next(m->end)) {
            if (!any) {
                out.reserve(html.size());
                any = true;
            }
            out.append(QStringView(html).mid(copied, m->start - copied));
            // styles.size() is read before the append below, so the number in the marker is the
            // index of the style stored for it.
            out.append(kSpanStart).append(QString::number(styles.size())).append(u"___");
            // The content is copied unchanged, so a styled element inside it is protected in a
            // later pass.
            out.append(QStringView(html).mid(m->contentStart, m->contentEnd - m->contentStart));
            out.append(kSpanEnd);
            styles << html.mid(m->styleStart, m->styleLen);
            copied = m->end;
        }
        if (!any)
            break;
        out.append(QStringView(html).mid(copied));
        html = std::move(out);
    }
    return html;
}

QString restoreSpans(QString text, const QStringList& styles)
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        QString out;
        qsizetype copied = 0;
        bool any = false;
        qsizetype pos = 0;
        while (true) {
            qsizetype start = text.indexOf(kSpanStart, pos);
            qsizetype contentStart = kNone;
            qsizetype index = -1;
            for (; start >= 0; start = text.indexOf(kSpanStart, start + 1)) {
                qsizetype p = start + kSpanStart.size();
                const qsizetype digits = p;
                // Only a start marker followed by digits and then "___" counts; anything else is
                // skipped, and the search continues at the next occurrence.
                while (p < text.size() && text[p] >= u'0' && text[p] <= u'9')
                    ++p;
                if (p == digits || !matchesExact(text, p, QLatin1StringView("___")))
                    continue;
                bool ok = false;
                const qsizetype n = QStringView(text).mid(digits, p - digits).toLongLong(&ok);
                index = ok && n < styles.size() ? n : -1;
                contentStart = p + 3;
                break;
            }
            if (start < 0)
                break;
            // The nearest end marker after the content is used. A marker left inside restored
            // content is handled in the next pass, which pairs it with the following end marker.
            const qsizetype end = text.indexOf(kSpanEnd, contentStart);
            if (end < 0)
                break;
            // A marker that names no protected style was typed by someone; it stays as it is.
            if (index >= 0) {
                if (!any) {
                    out.reserve(text.size());
                    any = true;
                }
                out.append(QStringView(text).mid(copied, start - copied));
                out.append(u"<span style=\"").append(styles[index]).append(u"\">");
                out.append(QStringView(text).mid(contentStart, end - contentStart));
                out.append(u"</span>");
                copied = end + kSpanEnd.size();
            }
            // The search continues after this end marker whether or not it was restored, so an
            // unknown marker is never reconsidered in this pass.
            pos = end + kSpanEnd.size();
        }
        if (!any)
            break;
        out.append(QStringView(text).mid(copied));
        text = std::move(out);
    }
    return text;
}

// `<[^>]+>` removed.
QString removeTags(const QString& s)
{
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = s.indexOf(u'<', pos);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(u'>', open + 1);
        // With no '>' after a '<', the rest of the text is kept as it is: "x<y" stays.
        if (close < 0)
            break;
        // "<>" is not a tag, since `[^>]+` needs a character, so the '<' is kept and the search
        // moves on one position.
        if (close == open + 1) {
            pos = open + 1;
            continue;
        }
        out.append(QStringView(s).mid(copied, open - copied));
        copied = close + 1;
        pos = close + 1;
    }
    out.append(QStringView(s).mid(copied));
    return out;
}

// `<br\s*/?>` to a newline, any case.
QString convertLineBreaks(const QString& s)
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    for (qsizetype i = s.indexOf(u'<'); i >= 0; i = s.indexOf(u'<', i + 1)) {
        if (!matchesCi(s, i, QLatin1StringView("<br")))
            continue;
        qsizetype p = i + 3;
        while (p < s.size() && isRegexSpace(s[p].unicode()))
            ++p;
        if (p < s.size() && s[p] == u'/')
            ++p;
        // Only '<br', optional blanks, an optional '/' and then '>' qualify. "<br class=x>" is not
        // converted here and is later removed by removeTags without adding a newline.
        if (p >= s.size() || s[p] != u'>')
            continue;
        if (!any) {
            out.reserve(s.size());
            any = true;
        }
        out.append(QStringView(s).mid(copied, i - copied)).append(u'\n');
        copied = p + 1;
        i = p;
    }
    if (!any)
        return s;
    out.append(QStringView(s).mid(copied));
    return out;
}

QString collapseBlankLines(const QString& s)
{
    QString out;
    out.reserve(s.size());
    qsizetype run = 0;
    for (const QChar c : s) {
        if (c == u'\n') {
            ++run;
            continue;
        }
        if (run > 0) {
            // Runs of three or more newlines are cut to two; runs of one or two stay, including a
            // trailing run.
            out.append(QStringView(u"\n\n").left(qMin<qsizetype>(run, 2)));
            run = 0;
        }
        out.append(c);
    }
    out.append(QStringView(u"\n\n").left(qMin<qsizetype>(run, 2)));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool TextFormatUtils::hasMarkdown(const QString& text)
{
    // Reports true exactly when at least one of the conversions in markdownToHtml would apply, or
    // when the text already has an inline tag. A single "*" gives false.
    return hasDoublePair(text, u'*') || loneAsterisks(text).size() >= 2 || hasDoublePair(text, u'_')
        || hasDoublePair(text, u'~') || hasInlineTag(text);
}

QString TextFormatUtils::markdownToHtml(const QString& text)
{
    QString html = replaceDoublePairs(text, u'~', QLatin1StringView("s"));
    html = replaceDoublePairs(html, u'*', QLatin1StringView("b"));
    html = replaceDoublePairs(html, u'_', QLatin1StringView("u"));
    html = replaceItalic(html);
    // The newline conversion runs last, after the marker pairs have been matched on the original
    // text.
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QString TextFormatUtils::extractFragment(const QString& html)
{
    const qsizetype fragStart = html.indexOf(u"<!--StartFragment-->");
    const qsizetype fragEnd = html.indexOf(u"<!--EndFragment-->");
    if (fragStart >= 0 && fragEnd >= 0 && fragStart < fragEnd) {
        // 20 is the length of "<!--StartFragment-->".
        const qsizetype from = fragStart + 20;
        return html.mid(from, qMax<qsizetype>(0, fragEnd - from));
    }
    const qsizetype bodyStart = html.indexOf(u"<body");
    // The last "</body>" is used, and the content starts after the '>' of the first "<body"; if
    // that '>' is missing or lies beyond the closing tag, the whole input is returned.
    const qsizetype bodyEnd = html.lastIndexOf(u"</body>");
    if (bodyStart >= 0 && bodyEnd >= 0) {
        const qsizetype gt = html.indexOf(u'>', bodyStart);
        if (gt < 0 || gt >= bodyEnd)
            return html;
        return html.mid(gt + 1, bodyEnd - gt - 1);
    }
    return html;
}

QString TextFormatUtils::preprocessHtmlStyles(const QString& input)
{
    QString html = rewriteHeadings(input);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const StyledElementFinder finder(html, false);
        QString out;
        qsizetype copied = 0;
        bool found = false;
        bool rebuilt = false;
        for (auto m = finder.next(0); m; m = finder.next(m->end)) {
            if (!found) {
                out.reserve(html.size());
                found = true;
            }
            const QStringView name = QStringView(html).mid(m->nameStart, m->nameLen);
            const QStringView style = QStringView(html).mid(m->styleStart, m->styleLen);
            out.append(QStringView(html).mid(copied, m->start - copied));
            // A kept span found in a pass counts as found but not rebuilt. It would be found again
            // unchanged in every later pass, so the loop stops once a pass rebuilds nothing.
            if (isKeptSpan(name, style)) {
                out.append(QStringView(html).mid(m->start, m->end - m->start));
            } else {
                // The rebuilt output may contain styled elements that were inside the content; the
                // next pass rewrites those.
                appendRebuilt(
                    out, name, style, QStringView(html).mid(m->contentStart, m->contentEnd - m->contentStart));
                rebuilt = true;
            }
            copied = m->end;
        }
        if (!found)
            break;
        out.append(QStringView(html).mid(copied));
        html = std::move(out);
        if (!rebuilt)
            break;
    }
    return html;
}

QString TextFormatUtils::htmlToMarkdown(const QString& input)
{
    // Styles are rewritten over the whole document before the fragment is cut out.
    QString text = extractFragment(preprocessHtmlStyles(input));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    QStringList styles;
    // Placeholders let colour and size spans survive removeTags; they come back as HTML spans
    // inside the markdown.
    text = protectSpans(std::move(text), styles);

    auto wrap = [](QLatin1StringView marker) {
        // These wrappers produce the markers that markdownToHtml reads: "<b>x</b>" gives "**x**",
        // "<em>x</em>" gives "*x*", "<u>" gives "__" and "<del>" gives "~~".
        return [marker](QString& out, QStringView content) { out.append(marker).append(content).append(marker); };
    };
    text = replacePairs(text, {{QLatin1StringView("<strong"), false, false}, {QLatin1StringView("<b"), false, false}},
        {QLatin1StringView("</strong>"), QLatin1StringView("</b>")}, wrap(QLatin1StringView("**")));
    text = replacePairs(text, {{QLatin1StringView("<em"), false, false}, {QLatin1StringView("<i"), false, false}},
        {QLatin1StringView("</em>"), QLatin1StringView("</i>")}, wrap(QLatin1StringView("*")));
    text = replacePairs(
        text, {{QLatin1StringView("<u"), false, false}}, {QLatin1StringView("</u>")}, wrap(QLatin1StringView("__")));
    text = replacePairs(text,
        {{QLatin1StringView("<s"), false, false}, {QLatin1StringView("<del"), false, false},
            {QLatin1StringView("<strike"), false, false}},
        {QLatin1StringView("</s>"), QLatin1StringView("</del>"), QLatin1StringView("</strike>")},
        wrap(QLatin1StringView("~~")));

    text = replacePairs(text, {{QLatin1StringView("<ol"), true, true}}, {QLatin1StringView("</ol>")},
        [](QString& out, QStringView content) { out.append(convertItems(content, true)); });
    text = replacePairs(text, {{QLatin1StringView("<ul"), true, true}}, {QLatin1StringView("</ul>")},
        [](QString& out, QStringView content) { out.append(convertItems(content, false)); });
    // Handles <li> items outside any <ol> or <ul>, since those in lists were already consumed by
    // convertItems.
    text = replacePairs(text, {{QLatin1StringView("<li"), true, true}}, {QLatin1StringView("</li>")},
        [](QString& out, QStringView item) { out.append(u"* ").append(item.trimmed()).append(u'\n'); });
    text = convertLineBreaks(text);
    // Each paragraph ends with a newline: "<p>a</p><p>b</p>" gives "a\nb\n", and the final trim
    // leaves "a\nb".
    text = replacePairs(text, {{QLatin1StringView("<p"), false, true}}, {QLatin1StringView("</p>")},
        [](QString& out, QStringView content) { out.append(content).append(u'\n'); });
    // Removes every tag still left, including unmatched openers and closers from the replacements
    // above.
    text = removeTags(text);
    text = restoreSpans(std::move(text), styles);

    // Entities are decoded only after removeTags, so an escaped "&lt;b&gt;" ends up as literal
    // "<b>" text instead of being stripped.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));

    return collapseBlankLines(text).trimmed();
}

QCoro::Task<QString> TextFormatUtils::htmlToMarkdownAsync(QString html)
{
    // Input within kInlineLimit is converted directly in the calling coroutine; only larger input
    // goes to a worker thread.
    if (html.size() <= kInlineLimit)
        co_return htmlToMarkdown(html);
    // The future is named: QCoro 0.8 frees a temporary one too early.
    QFuture<QString> future = QtConcurrent::run([html = std::move(html)] { return htmlToMarkdown(html); });
    QString markdown = co_await future;
    co_return markdown;
}

} // namespace tl
