/*
 * Prepares the styled-element search once per text so that each next() call is cheap. The
 * constructor lists the ascending closing-tag positions for each lower-cased tag name, and every
 * usable "style=" attribute with its value end and tag end. next() tries each '<' from the offset
 * and picks the attribute and the closer by binary search.
 */
#include "src/core/utils/html_scan.h"

#include <algorithm>

namespace tl::html_scan {

StyledElementFinder::StyledElementFinder(QStringView s, bool spanOnly)
    : s_(s)
    , spanOnly_(spanOnly)
    , next_(s)
{
    // Closing tags are collected left to right, so each list is ascending, which the binary
    // searches in next() rely on.
    for (qsizetype i = s.indexOf(u"</"); i >= 0; i = s.indexOf(u"</", i + 2)) {
        qsizetype j = i + 2;
        while (j < s.size() && isAlnum(s[j].unicode()))
            ++j;
        // Only "</" followed by at least one letter or digit and then '>' at once counts as a
        // closing tag.
        if (j == i + 2 || j >= s.size() || s[j] != u'>')
            continue;
        QString name = s.mid(i + 2, j - i - 2).toString();
        for (QChar& c : name)
            c = QChar(lowerAscii(c.unicode()));
        if (spanOnly_ && name != u"span")
            continue;
        closers_[name].push_back(i);
    }
    // Every "style=" with a quote, a non-empty value and a '>' after it.
    for (qsizetype c = 0; c + 7 <= s.size(); ++c) {
        if (!matchesCi(s, c, QLatin1StringView("style=")))
            continue;
        const char16_t q = s[c + 6].unicode();
        if (q != u'"' && q != u'\'')
            continue;
        const qsizetype valueEnd = next_.nextQuote(c + 7);
        // An empty value cannot match `[^"']+`, and the value ends at the next quote of either
        // kind.
        if (valueEnd < 0 || valueEnd == c + 7)
            continue;
        const qsizetype tagEnd = next_.nextGt(valueEnd + 1);
        if (tagEnd >= 0)
            candidates_.push_back({c, valueEnd, tagEnd});
    }
}

std::optional<StyledMatch> StyledElementFinder::next(qsizetype from) const
{
    for (qsizetype i = s_.indexOf(u'<', from); i >= 0; i = s_.indexOf(u'<', i + 1)) {
        const qsizetype nameStart = i + 1;
        qsizetype nameEnd = nameStart;
        while (nameEnd < s_.size() && isAlnum(s_[nameEnd].unicode()))
            ++nameEnd;
        if (nameEnd == nameStart)
            continue;
        if (nameEnd < s_.size() && s_[nameEnd] == u'_')
            continue;
        const qsizetype nameLen = nameEnd - nameStart;
        if (spanOnly_ && !(nameLen == 4 && matchesCi(s_, nameStart, QLatin1StringView("span"))))
            continue;
        const qsizetype gt = next_.nextGt(nameEnd);
        // With no '>' after this '<', none follows any later '<' either.
        if (gt < 0)
            return std::nullopt;
        // The greedy `[^>]*` before "style=" tries the last occurrence first; a candidate fits when
        // a closing tag of this name follows its tag end. Tag ends grow with candidate positions,
        // so the last fitting candidate is found by two binary searches, not by a walk.
        const qsizetype highest = gt - 7;
        auto byPos = std::upper_bound(candidates_.begin(), candidates_.end(), highest,
            [](qsizetype pos, const Candidate& c) { return pos < c.pos; });
        if (byPos == candidates_.begin() || std::prev(byPos)->pos < nameEnd)
            continue;
        QString key = s_.mid(nameStart, nameLen).toString();
        for (QChar& ch : key)
            ch = QChar(lowerAscii(ch.unicode()));
        const auto it = closers_.constFind(key);
        if (it == closers_.cend())
            continue;
        const std::vector<qsizetype>& closeList = it.value();
        const qsizetype lastClose = closeList.back();
        auto byClose = std::lower_bound(candidates_.begin(), candidates_.end(), lastClose,
            [](const Candidate& c, qsizetype close) { return c.tagEnd < close; });
        // byClose is the first candidate whose tag end is not before the last closer, so the
        // smaller iterator leaves the last candidate that lies inside this tag and still has a
        // closer after it.
        const auto fit = std::min(byPos, byClose);
        if (fit == candidates_.begin() || std::prev(fit)->pos < nameEnd)
            continue;
        const Candidate& c = *std::prev(fit);
        // The first closer after the tag end gives the shortest content: for "<span
        // style='a'>x</span>" the value starts at 13 with length 1, the content runs 16 to 17, and
        // the end is 24.
        const qsizetype close = *std::lower_bound(closeList.begin(), closeList.end(), c.tagEnd + 1);
        const qsizetype valueStart = c.pos + 7;
        return StyledMatch {
            i, nameStart, nameLen, valueStart, c.valueEnd - valueStart, c.tagEnd + 1, close, close + nameLen + 3};
    }
    return std::nullopt;
}

} // namespace tl::html_scan
