/*
 * Rewrites HTML into a small subset in one forward scan. Text is copied with entities decoded and
 * then re-escaped. Listed formatting tags are kept, with only href on links and a filtered style
 * attribute. Comments, declarations and unknown tags are dropped while their text is kept, and
 * script-like elements are removed together with their content. Kept elements sit on a stack so
 * each close tag written matches an open one, and anything still open at the end is closed. Tags
 * nested past kMaxDepth are dropped, but their text stays.
 */
#include "src/features/chat/widgets/html_sanitizer.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace tl {

using namespace Qt::StringLiterals;

namespace {

// Exact match; readTag has already lowercased the name.
bool isAllowedTag(const QString& t)
{
    static const QStringList allowed = {"b"_L1, "strong"_L1, "i"_L1, "em"_L1, "u"_L1, "s"_L1, "del"_L1, "br"_L1, "p"_L1,
        "div"_L1, "span"_L1, "ul"_L1, "ol"_L1, "li"_L1, "blockquote"_L1, "code"_L1, "pre"_L1, "a"_L1};
    return allowed.contains(t);
}

// Elements whose whole content goes with them.
bool isDroppedWithContent(const QString& t)
{
    static const QStringList dropped = {"script"_L1, "style"_L1, "iframe"_L1, "frame"_L1, "frameset"_L1, "object"_L1,
        "embed"_L1, "noscript"_L1, "template"_L1, "svg"_L1, "math"_L1, "head"_L1, "title"_L1, "textarea"_L1,
        "select"_L1, "applet"_L1, "noembed"_L1, "noframes"_L1, "xmp"_L1};
    return dropped.contains(t);
}

// Escapes the characters that start markup, ampersands and double quotes. Single quotes pass
// through unchanged; the attributes written out always use double quotes.
QString escapeText(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'<')
            out += "&lt;"_L1;
        else if (c == u'>')
            out += "&gt;"_L1;
        else if (c == u'"')
            out += "&quot;"_L1;
        else if (c == u'&')
            out += "&amp;"_L1;
        else
            out += c;
    }
    return out;
}

// Decodes a short list of named entities plus decimal and hex numeric ones. Anything else,
// including a ';' more than 10 characters after the '&', leaves the '&' as text. Example:
// "&amp;lt;" becomes "&lt;", since there is only one pass; "&#65;" becomes "A"; "&#0;" is left as
// it is.
QString decodeEntities(const QString& s)
{
    if (!s.contains(u'&'))
        return s;
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != u'&') {
            out += s.at(i);
            continue;
        }
        const qsizetype semi = s.indexOf(u';', i);
        if (semi < 0 || semi - i > 10) {
            out += s.at(i);
            continue;
        }
        const QString name = s.mid(i + 1, semi - i - 1);
        QChar c;
        if (name == "amp"_L1)
            c = u'&';
        else if (name == "lt"_L1)
            c = u'<';
        else if (name == "gt"_L1)
            c = u'>';
        else if (name == "quot"_L1)
            c = u'"';
        else if (name == "nbsp"_L1)
            c = QChar(0xA0);
        else if (name == "apos"_L1)
            c = u'\'';
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith("#x"_L1, Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                            : name.mid(1).toUInt(&ok, 10);
            // Zero and values past the last Unicode code point are rejected; an accepted value is
            // converted as one UCS-4 unit.
            if (ok && code > 0 && code < 0x110000) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                i = semi;
                continue;
            }
        }
        // Unknown names and rejected numbers reach this point. Only the '&' is copied, and
        // scanning resumes at the next character.
        if (c.isNull()) {
            out += s.at(i);
            continue;
        }
        out += c;
        i = semi;
    }
    return out;
}

// One CSS value: only plain words, numbers, units, colours and commas; no functions but rgb().
bool isSafeCssValue(const QString& v)
{
    // These words are matched as substrings anywhere in the value, so a longer word that contains
    // one of them is also rejected. After that, each character must be in the allowed set, a '('
    // is allowed only with an rgb( or rgba( prefix, and a blank value fails.
    const QString lower = v.toLower();
    if (lower.contains("url"_L1) || lower.contains("expression"_L1) || lower.contains("image"_L1)
        || lower.contains("import"_L1))
        return false;
    for (QChar c : v) {
        if (!(c.isLetterOrNumber() || c == u'#' || c == u'%' || c == u'.' || c == u',' || c == u' ' || c == u'-'
                || c == u'(' || c == u')'))
            return false;
    }
    if (v.contains(u'(') && !(lower.startsWith("rgb("_L1) || lower.startsWith("rgba("_L1)))
        return false;
    return !v.trimmed().isEmpty();
}

// Splits declarations on ';' and drops any without a colon. Each kept declaration has a lowercased
// property and a trimmed value. Example: "COLOR: red; width: 5px" becomes "color: red".
QString sanitizeStyle(const QString& style)
{
    static const QStringList allowed = {"color"_L1, "background-color"_L1, "font-size"_L1, "font-weight"_L1,
        "font-style"_L1, "text-decoration"_L1, "text-align"_L1};
    QStringList kept;
    for (const QString& decl : style.split(u';')) {
        const qsizetype colon = decl.indexOf(u':');
        if (colon < 0)
            continue;
        const QString prop = decl.left(colon).trimmed().toLower();
        const QString value = decl.mid(colon + 1).trimmed();
        if (allowed.contains(prop) && isSafeCssValue(value))
            kept << prop + ": "_L1 + value;
    }
    return kept.join("; "_L1);
}

struct Tag {
    QString name;
    bool closing = false;
    bool selfClosing = false;
    QList<std::pair<QString, QString>> attributes;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Reads a tag starting at `<` (html[i] == '<'); returns the index after it, or -1 when the text
// is not a tag (then the '<' is text).
qsizetype readTag(const QString& html, qsizetype i, Tag* tag)
{
    const qsizetype n = html.size();
    qsizetype j = i + 1;
    if (j < n && html.at(j) == u'/') {
        tag->closing = true;
        ++j;
    }
    // A '<' not followed by a letter (after an optional '/') stays as text, so "a < b" survives.
    if (j >= n || !html.at(j).isLetter())
        return -1;
    const qsizetype nameStart = j;
    while (j < n && isNameChar(html.at(j)))
        ++j;
    tag->name = html.mid(nameStart, j - nameStart).toLower();
    while (j < n) {
        const QChar c = html.at(j);
        if (c == u'>')
            return j + 1;
        if (c == u'/') {
            tag->selfClosing = true;
            ++j;
            continue;
        }
        if (c.isSpace()) {
            ++j;
            continue;
        }
        const qsizetype attrStart = j;
        while (j < n && !html.at(j).isSpace() && html.at(j) != u'=' && html.at(j) != u'>' && html.at(j) != u'/')
            ++j;
        if (j == attrStart) {
            ++j; // a stray character
            continue;
        }
        const QString attr = html.mid(attrStart, j - attrStart).toLower();
        // An attribute after a slash clears the self-closing mark. Only a slash with nothing but
        // spaces or slashes before '>' makes the tag self-closing.
        tag->selfClosing = false;
        while (j < n && html.at(j).isSpace())
            ++j;
        QString value;
        if (j < n && html.at(j) == u'=') {
            ++j;
            while (j < n && html.at(j).isSpace())
                ++j;
            if (j < n && (html.at(j) == u'"' || html.at(j) == u'\'')) {
                const QChar quote = html.at(j);
                const qsizetype close = html.indexOf(quote, j + 1);
                if (close < 0)
                    return n; // an unclosed quote swallows the rest, as browsers do
                value = html.mid(j + 1, close - j - 1);
                j = close + 1;
            } else {
                const qsizetype vs = j;
                while (j < n && !html.at(j).isSpace() && html.at(j) != u'>')
                    ++j;
                value = html.mid(vs, j - vs);
            }
        }
        // Values are decoded here; sanitize escapes them again when it writes them out.
        tag->attributes.append({attr, decodeEntities(value)});
    }
    // Without a closing '>', the rest of the input is taken as this tag.
    return n;
}

} // namespace

// Only http and https with a host, or mailto with a non-empty path, pass. A relative URL has no
// scheme, so it fails.
bool HtmlSanitizer::isOpenableUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl u(trimmed, QUrl::TolerantMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == "mailto"_L1)
        return !u.path().isEmpty();
    return (scheme == "http"_L1 || scheme == "https"_L1) && !u.host().isEmpty();
}

QString HtmlSanitizer::sanitize(const QString& html)
{
    QString out;
    out.reserve(html.size());
    QStringList open; // kept elements, outermost first
    int ignoredDepth = 0; // allowed elements past the depth limit, dropped with their closes
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? n : lt;
        // Decoding then re-escaping writes entities in one form, and a raw '<' never reaches the
        // output.
        if (textEnd > i)
            out += escapeText(decodeEntities(html.mid(i, textEnd - i)));
        if (lt < 0)
            break;
        i = lt;
        // An unterminated comment removes the rest of the input.
        if (html.mid(i, 4) == "<!--"_L1) {
            const qsizetype end = html.indexOf("-->"_L1, i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        // '<!' declarations and '<?' instructions are skipped up to the next '>'.
        if (i + 1 < n && (html.at(i + 1) == u'!' || html.at(i + 1) == u'?')) {
            const qsizetype end = html.indexOf(u'>', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        Tag tag;
        const qsizetype after = readTag(html, i, &tag);
        // Not a tag: the '<' is written escaped, and the scan resumes right after it.
        if (after < 0) {
            out += "&lt;"_L1;
            ++i;
            continue;
        }
        i = after;
        // Only an opening tag starts a skip. A stray close of one of these elements fails
        // isAllowedTag below and vanishes.
        if (!tag.closing && isDroppedWithContent(tag.name)) {
            if (tag.selfClosing)
                continue;
            // Skip to the matching close tag; without one the rest of the text goes too.
            const QString close = "</"_L1 + tag.name;
            qsizetype at = i;
            for (;;) {
                at = html.indexOf(close, at, Qt::CaseInsensitive);
                if (at < 0) {
                    i = n;
                    break;
                }
                const qsizetype k = at + close.size();
                // The match counts only where the name ends, so "</scripts" does not end a script,
                // and the search continues past it.
                if (k >= n || !isNameChar(html.at(k))) {
                    const qsizetype gt = html.indexOf(u'>', k);
                    i = gt < 0 ? n : gt + 1;
                    break;
                }
                at = k;
            }
            continue;
        }
        if (!isAllowedTag(tag.name))
            continue;
        // br is written as a bare <br> and never pushed on the stack; its close tag is dropped.
        if (tag.name == "br"_L1) {
            if (!tag.closing)
                out += "<br>"_L1;
            continue;
        }
        // A close tag closes every element above its match, so "<b><i>x</b>" gives
        // "<b><i>x</i></b>". A close with no match is dropped, and while tags are being ignored
        // for depth it counts one of them off.
        if (tag.closing) {
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at < 0) {
                if (ignoredDepth > 0)
                    --ignoredDepth;
                continue;
            }
            while (open.size() > at)
                out += "</"_L1 + open.takeLast() + u'>';
            continue;
        }
        // Self-closing forms of allowed tags other than br are dropped: no open tag, no close tag.
        if (tag.selfClosing)
            continue;
        // Past the depth limit the tag itself is ignored, but the text inside it is still written.
        if (open.size() >= kMaxDepth) {
            ++ignoredDepth;
            continue;
        }
        QString attrs;
        // Only href on an a tag and style are kept; every other attribute is removed. The href is
        // trimmed and escaped, and a style that filters to nothing is left out.
        for (const auto& [name, value] : tag.attributes) {
            if (name == "href"_L1 && tag.name == "a"_L1 && isOpenableUrl(value))
                attrs += " href=\""_L1 + escapeText(value.trimmed()) + u'"';
            else if (name == "style"_L1) {
                const QString style = sanitizeStyle(value);
                if (!style.isEmpty())
                    attrs += " style=\""_L1 + escapeText(style) + u'"';
            }
        }
        out += u'<' + tag.name + attrs + u'>';
        open.append(tag.name);
    }
    // Closes elements still open, innermost first.
    while (!open.isEmpty())
        out += "</"_L1 + open.takeLast() + u'>';
    return out;
}

} // namespace tl
