#include "src/core/utils/html_scan.h"

#include <algorithm>

namespace tl::html_scan {

StyledElementFinder::StyledElementFinder(QStringView s, bool spanOnly)
    : s_(s)
    , spanOnly_(spanOnly)
    , next_(s)
{
    for (qsizetype i = s.indexOf(u"</"); i >= 0; i = s.indexOf(u"</", i + 2)) {
        qsizetype j = i + 2;
        while (j < s.size() && isAlnum(s[j].unicode()))
            ++j;
        if (j == i + 2 || j >= s.size() || s[j] != u'>')
            continue;
        QString name = s.mid(i + 2, j - i - 2).toString();
        for (QChar& c : name)
            c = QChar(lowerAscii(c.unicode()));
        if (spanOnly_ && name != u"span")
            continue;
        closers_[name].push_back(i);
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
        if (gt < 0)
            return std::nullopt;
        const std::vector<qsizetype>* closeList = nullptr;
        // The greedy `[^>]*` before "style=" tries the last occurrence first.
        for (qsizetype c = gt - 7; c >= nameEnd; --c) {
            if (!matchesCi(s_, c, QLatin1StringView("style=")))
                continue;
            const char16_t q = s_[c + 6].unicode();
            if (q != u'"' && q != u'\'')
                continue;
            const qsizetype valueStart = c + 7;
            const qsizetype valueEnd = next_.nextQuote(valueStart);
            if (valueEnd < 0 || valueEnd == valueStart)
                continue;
            const qsizetype tagEnd = next_.nextGt(valueEnd + 1);
            if (tagEnd < 0)
                continue;
            if (!closeList) {
                QString key = s_.mid(nameStart, nameLen).toString();
                for (QChar& ch : key)
                    ch = QChar(lowerAscii(ch.unicode()));
                const auto it = closers_.constFind(key);
                if (it == closers_.cend())
                    break;
                closeList = &it.value();
            }
            const auto closeIt = std::lower_bound(closeList->begin(), closeList->end(), tagEnd + 1);
            if (closeIt == closeList->end())
                continue;
            const qsizetype close = *closeIt;
            return StyledMatch {
                i, nameStart, nameLen, valueStart, valueEnd - valueStart, tagEnd + 1, close, close + nameLen + 3};
        }
    }
    return std::nullopt;
}

} // namespace tl::html_scan
