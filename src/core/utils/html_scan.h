#pragma once

// Scanners over HTML text with the exact semantics of the regular expressions that define the
// message formats (leftmost match, shortest content, case-insensitive ASCII tag names), but in
// linear time: the expressions themselves go quadratic on office HTML, where thousands of
// styled tags never close. Used by TextFormatUtils; the tests compare both.

#include <QHash>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

namespace tl::html_scan {

constexpr qsizetype kNone = -1;

inline char16_t lowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

inline bool isAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// \w and \s as the expressions see them: ASCII only.
inline bool isWord(char16_t c)
{
    return isAlnum(c) || c == u'_';
}

inline bool isRegexSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// `lit` is lower-case ASCII; letters of `s` compare without case.
inline bool matchesCi(QStringView s, qsizetype pos, QLatin1StringView lit)
{
    if (pos < 0 || pos + lit.size() > s.size())
        return false;
    for (qsizetype i = 0; i < lit.size(); ++i) {
        if (lowerAscii(s[pos + i].unicode()) != char16_t(uchar(lit.data()[i])))
            return false;
    }
    return true;
}

inline bool matchesExact(QStringView s, qsizetype pos, QLatin1StringView lit)
{
    if (pos < 0 || pos + lit.size() > s.size())
        return false;
    for (qsizetype i = 0; i < lit.size(); ++i) {
        if (s[pos + i].unicode() != char16_t(uchar(lit.data()[i])))
            return false;
    }
    return true;
}

inline qsizetype indexOfChar(QStringView s, char16_t c, qsizetype from)
{
    return from >= s.size() ? kNone : s.indexOf(QChar(c), from);
}

// ---------------------------------------------------------------------------------------------
// Tag pairs of the HTML reader.

// Index of the next '>' and of the next quote at or after each position (kNone when there is
// none), so that scans over unclosed tags stay linear.
struct NextTable {
    std::vector<int> gt;
    std::vector<int> quote;

    explicit NextTable(QStringView s)
        : gt(size_t(s.size()) + 1, int(kNone))
        , quote(size_t(s.size()) + 1, int(kNone))
    {
        for (qsizetype i = s.size() - 1; i >= 0; --i) {
            const char16_t c = s[i].unicode();
            gt[size_t(i)] = c == u'>' ? int(i) : gt[size_t(i) + 1];
            quote[size_t(i)] = (c == u'"' || c == u'\'') ? int(i) : quote[size_t(i) + 1];
        }
    }
    qsizetype nextGt(qsizetype from) const { return from >= qsizetype(gt.size()) ? kNone : gt[size_t(from)]; }
    qsizetype nextQuote(qsizetype from) const { return from >= qsizetype(quote.size()) ? kNone : quote[size_t(from)]; }
};

// One way to open a pair: a literal start ("<h1", "<b"), then optionally a word boundary, then
// either any attributes up to the first '>' or '>' at once.
struct Opener {
    QLatin1StringView prefix;
    bool boundary;
    bool attributes;
};

struct PairMatch {
    qsizetype start;
    qsizetype contentStart;
    qsizetype contentEnd;
    qsizetype end;
};

// Leftmost `opener([\s\S]*?)closer` matches, without overlap, case-insensitive.
template <typename Emit>
void forEachPair(QStringView s, std::initializer_list<Opener> openers, std::initializer_list<QLatin1StringView> closers,
    Emit onMatch)
{
    qsizetype pos = 0;
    while (true) {
        qsizetype open = s.indexOf(u'<', pos);
        qsizetype contentStart = kNone;
        for (; open >= 0; open = s.indexOf(u'<', open + 1)) {
            for (const Opener& o : openers) {
                if (!matchesCi(s, open, o.prefix))
                    continue;
                const qsizetype p = open + o.prefix.size();
                if (o.boundary && p < s.size() && isWord(s[p].unicode()))
                    continue;
                if (o.attributes) {
                    const qsizetype gt = indexOfChar(s, u'>', p);
                    if (gt < 0)
                        return; // no later opening tag can be closed by a '>' either
                    contentStart = gt + 1;
                } else if (p < s.size() && s[p] == u'>') {
                    contentStart = p + 1;
                } else {
                    continue;
                }
                break;
            }
            if (contentStart != kNone)
                break;
        }
        if (open < 0)
            return;
        qsizetype close = kNone;
        qsizetype closeLen = 0;
        for (qsizetype c = s.indexOf(u"</", contentStart); c >= 0; c = s.indexOf(u"</", c + 1)) {
            for (const auto& lit : closers) {
                if (matchesCi(s, c, lit)) {
                    close = c;
                    closeLen = lit.size();
                    break;
                }
            }
            if (close != kNone)
                break;
        }
        // The first opening tag without a closing one after it ends the search: every later
        // opening tag ends at or after it.
        if (close == kNone)
            return;
        onMatch(PairMatch {open, contentStart, close, close + closeLen});
        pos = close + closeLen;
    }
}

template <typename Replace>
QString replacePairs(const QString& s, std::initializer_list<Opener> openers,
    std::initializer_list<QLatin1StringView> closers, Replace replace)
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    forEachPair(s, openers, closers, [&](const PairMatch& m) {
        if (!any) {
            out.reserve(s.size());
            any = true;
        }
        out.append(QStringView(s).mid(copied, m.start - copied));
        replace(out, QStringView(s).mid(m.contentStart, m.contentEnd - m.contentStart));
        copied = m.end;
    });
    if (!any)
        return s;
    out.append(QStringView(s).mid(copied));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Styled elements: `<(name)\b([^>]*style=["']([^"']+)["'][^>]*)>([\s\S]*?)</\1>`, any case.

struct StyledMatch {
    qsizetype start;
    qsizetype nameStart;
    qsizetype nameLen;
    qsizetype styleStart;
    qsizetype styleLen;
    qsizetype contentStart;
    qsizetype contentEnd;
    qsizetype end;
};

class StyledElementFinder {
public:
    // spanOnly: the opening tag must be `<span\b`; otherwise any alphanumeric name.
    StyledElementFinder(QStringView s, bool spanOnly);

    // The leftmost match that starts at or after `from`.
    std::optional<StyledMatch> next(qsizetype from) const;

private:
    struct Candidate {
        qsizetype pos; // of "style="
        qsizetype valueEnd; // the quote that ends the value
        qsizetype tagEnd; // the '>' after it
    };

    QStringView s_;
    bool spanOnly_;
    NextTable next_;
    QHash<QString, std::vector<qsizetype>> closers_;
    std::vector<Candidate> candidates_;
};

} // namespace tl::html_scan
