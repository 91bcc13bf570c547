/*
 * Tracks mentions in the composer: it detects the open "@" query at the caret and keeps recorded
 * mention ranges aligned while the text is edited.
 */
#include "src/core/utils/mention_fragment.h"

#include <algorithm>

namespace tl {

bool isMentionFragmentEnded(const QString& fragment)
{
    if (fragment.contains(u'\n') || fragment.contains(QChar(0x200B)))
        return true;
    if (fragment.startsWith(u' ') || fragment.contains(u"  "))
        return true;
    return fragment.count(u' ') > 4;
}

QList<TextRange> updateMentionRanges(const QString& oldText, const QString& newText, QList<TextRange> ranges)
{
    if (ranges.isEmpty() || oldText == newText)
        return ranges;
    const int oldLen = int(oldText.size());
    const int newLen = int(newText.size());
    const int limit = std::min(oldLen, newLen);
    int p = 0;
    while (p < limit && oldText[p] == newText[p])
        ++p;
    // p is where the texts first differ and d is where the removed stretch ends in the old text;
    // an insertion removes nothing, so d equals p.
    const int d = newLen >= oldLen ? p : p + (oldLen - newLen);
    const int delta = newLen - oldLen;
    QList<TextRange> out;
    out.reserve(ranges.size());
    for (TextRange r : std::as_const(ranges)) {
        if (r.end > p && r.start < d)
            continue;
        // Ranges from p on shift: inserting "A " at the start of "hi @Ann" moves [3,7) to [5,9).
        if (r.start >= p) {
            r.start += delta;
            r.end += delta;
        }
        if (r.start < 0 || r.end > newLen || r.start >= r.end)
            continue;
        out.append(r);
    }
    return out;
}

std::optional<MentionQuery> detectMentionQuery(const QString& text, int caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    // Caret 0 has nothing before it; otherwise the search starts at the character just before the
    // caret.
    const qsizetype at = caret == 0 ? -1 : text.lastIndexOf(u'@', caret - 1);
    if (at < 0)
        return std::nullopt;
    const QString fragment = text.mid(at + 1, caret - at - 1);
    if (isMentionFragmentEnded(fragment))
        return std::nullopt;
    return MentionQuery {fragment.toLower(), int(at)};
}

} // namespace tl
