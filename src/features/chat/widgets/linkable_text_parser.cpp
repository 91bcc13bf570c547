#include "src/features/chat/widgets/linkable_text_parser.h"

#include <algorithm>

namespace tl::linkable {

namespace {

constexpr char16_t kZwsp = 0x200B;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Case-insensitive ASCII comparison of text at `at` with a lower-case literal.
bool startsWithAt(const QString& text, int at, QLatin1StringView lower)
{
    if (at + lower.size() > text.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char16_t c = text.at(at + i).unicode();
        const char16_t l = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (l != char16_t(lower.at(i).unicode()))
            return false;
    }
    return true;
}

QString withoutZwsp(QString s)
{
    s.remove(QChar(kZwsp));
    return s;
}

} // namespace

bool isLinkSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QList<Match> findMentions(const QString& text, MentionPattern pattern)
{
    QList<Match> out;
    const int n = int(text.size());
    if (pattern == MentionPattern::Default) {
        // "@", one or more characters other than U+200B, one U+200B: from an at sign to the next
        // closing mark, which must not follow it directly.
        int i = 0;
        while (i < n) {
            const int at = int(text.indexOf(u'@', i));
            if (at < 0)
                break;
            const int close = int(text.indexOf(QChar(kZwsp), at + 1));
            if (close < 0)
                break; // no closing mark after this one, so none after any later at sign either
            if (close == at + 1) {
                i = at + 1;
                continue;
            }
            out.append({at, close + 1});
            i = close + 1;
        }
        return out;
    }
    // "@", one or more characters other than U+200B and line breaks, an optional U+200B.
    int i = 0;
    while (i < n) {
        const int at = int(text.indexOf(u'@', i));
        if (at < 0)
            break;
        int j = at + 1;
        while (j < n && text.at(j).unicode() != kZwsp && !isLineBreak(text.at(j)))
            ++j;
        if (j == at + 1) {
            i = at + 1;
            continue;
        }
        if (j < n && text.at(j).unicode() == kZwsp)
            ++j;
        out.append({at, j});
        i = j;
    }
    return out;
}

QList<Match> findUrls(const QString& text)
{
    QList<Match> out;
    const int n = int(text.size());
    int i = 0;
    while (i + 8 <= n) {
        // Jump to the next 'h' or 'H' so the scan stays linear on text without links.
        int h = i;
        while (h < n && text.at(h) != u'h' && text.at(h) != u'H')
            ++h;
        if (h >= n)
            break;
        int j = h + 4;
        if (!startsWithAt(text, h, QLatin1StringView("http"))) {
            i = h + 1;
            continue;
        }
        if (j < n && (text.at(j) == u's' || text.at(j) == u'S') && startsWithAt(text, j + 1, QLatin1StringView("://")))
            ++j;
        if (!startsWithAt(text, j, QLatin1StringView("://"))) {
            i = h + 1;
            continue;
        }
        j += 3;
        int end = j;
        while (end < n && !isLinkSpace(text.at(end)))
            ++end;
        if (end == j) {
            i = h + 1;
            continue;
        }
        out.append({h, end});
        i = end;
    }
    return out;
}

bool isEveryone(const QString& mentionName)
{
    return mentionName.trimmed().toLower() == QLatin1String("all");
}

QList<Segment> parse(const QString& text, MentionPattern pattern)
{
    struct Candidate {
        Match m;
        SegmentKind kind;
    };
    std::vector<Candidate> candidates;
    for (const Match& m : findMentions(text, pattern))
        candidates.push_back({m, SegmentKind::Mention});
    for (const Match& m : findUrls(text))
        candidates.push_back({m, SegmentKind::Url});
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.m.start < b.m.start; });

    QList<Segment> out;
    int cursor = 0;
    for (const Candidate& c : candidates) {
        if (c.m.start < cursor)
            continue; // overlaps one already taken
        if (c.m.start > cursor)
            out.append({SegmentKind::Text, withoutZwsp(text.mid(cursor, c.m.start - cursor)), {}});
        const QString matched = text.mid(c.m.start, c.m.end - c.m.start);
        if (c.kind == SegmentKind::Url) {
            out.append({SegmentKind::Url, matched, {}});
        } else {
            const QString shown = withoutZwsp(matched);
            out.append({SegmentKind::Mention, shown, shown.startsWith(u'@') ? shown.mid(1) : shown});
        }
        cursor = c.m.end;
    }
    if (cursor < text.size())
        out.append({SegmentKind::Text, withoutZwsp(text.mid(cursor)), {}});
    // A text run of only closing marks shows nothing.
    out.removeIf([](const Segment& s) { return s.kind == SegmentKind::Text && s.text.isEmpty(); });
    return out;
}

} // namespace tl::linkable
