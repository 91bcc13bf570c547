/*
 * Splits a task description into its text and its distinct image URLs, builds a description from
 * those two parts, and makes a one-line preview of it. parseTaskDescription walks the image marks
 * with forEachImageMark, collects each URL on its first appearance, keeps the text between the
 * marks and tidies it. composeTaskDescription writes the form that parseTaskDescription reads
 * back, as long as each URL has no whitespace or parentheses. taskDescriptionPreview is built on
 * the parse.
 */
#include "src/core/utils/task_description.h"

#include <QRegularExpression>
#include <QSet>

namespace tl {
namespace {

struct ImageMark {
    qsizetype start;
    qsizetype end;
    qsizetype urlStart;
    qsizetype urlEnd;
};

// Every `!\[[^\]\n]*\]\(\s*([^\s()]+)\s*\)` in order, scanned in linear time: descriptions come
// from other members, and the expression itself slows down quadratically on a long line of "![".
template <typename F> void forEachImageMark(QStringView s, F onMark)
{
    // The position of bracket is reused by every "![" start that lies before it, and tail is
    // reused by every start that shares that bracket. As a result each character is scanned a
    // bounded number of times.
    qsizetype bracket = -1; // the first ']' or newline at or after the last start + 2
    qsizetype tailOf = -1; // the bracket whose tail was read last, and the outcome
    std::optional<ImageMark> tail;
    for (qsizetype p = s.indexOf(u"!["); p >= 0; p = s.indexOf(u"![", p + 1)) {
        if (bracket < p + 2) {
            bracket = p + 2;
            while (bracket < s.size() && s[bracket] != u']' && s[bracket] != u'\n')
                ++bracket;
        }
        // Once no ']' follows, no later "![" can have one either, so the whole scan ends.
        if (bracket >= s.size())
            return;
        // A newline comes before the ']', so this start cannot match. The next start past the
        // newline rescans, because bracket is then below p + 2.
        if (s[bracket] == u'\n')
            continue;
        if (tailOf != bracket) {
            tailOf = bracket;
            tail.reset();
            qsizetype q = bracket + 1;
            if (q < s.size() && s[q] == u'(') {
                ++q;
                while (q < s.size() && s[q].isSpace())
                    ++q;
                const qsizetype urlStart = q;
                while (q < s.size() && !s[q].isSpace() && s[q] != u'(' && s[q] != u')')
                    ++q;
                const qsizetype urlEnd = q;
                while (q < s.size() && s[q].isSpace())
                    ++q;
                if (urlEnd > urlStart && q < s.size() && s[q] == u')')
                    tail = ImageMark {-1, q + 1, urlStart, urlEnd};
            }
        }
        if (!tail)
            continue;
        // For example "![a](x.png) hi" gives start 0, end 11 and URL "x.png". In "![a![b](u)" the
        // leftmost start, 0, matches, as in the expression.
        onMark(ImageMark {p, tail->end, tail->urlStart, tail->urlEnd});
        // Jumps past the whole mark so that no "![" inside it starts another match; the loop's
        // increment resumes the search at tail->end.
        p = tail->end - 1;
    }
}

QString tidy(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        qsizetype end = line.size();
        // isSpace also covers '\r', so CRLF line ends lose their '\r'.
        while (end > 0 && line[end - 1].isSpace())
            --end;
        line.truncate(end);
    }
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    // Three or more newlines, meaning two or more blank lines, become a single blank line; this
    // closes the gaps left where marks were removed.
    return lines.join(u'\n').replace(blankRuns, QStringLiteral("\n\n")).trimmed();
}

} // namespace

TaskDescriptionParts parseTaskDescription(const std::optional<QString>& description)
{
    // A shared empty value for a missing or empty description.
    static const TaskDescriptionParts kEmpty;
    if (!description || description->isEmpty())
        return kEmpty;
    TaskDescriptionParts parts;
    QSet<QString> seen;
    QString rest;
    qsizetype copied = 0;
    forEachImageMark(*description, [&](const ImageMark& m) {
        rest += QStringView(*description).mid(copied, m.start - copied);
        copied = m.end;
        const QString url = description->mid(m.urlStart, m.urlEnd - m.urlStart);
        // A duplicated URL is dropped from images, but its mark is still removed from the text.
        if (!seen.contains(url)) {
            seen.insert(url);
            parts.images << url;
        }
    });
    // The text after the last mark, or all of it when there are no marks.
    rest += QStringView(*description).mid(copied);
    parts.text = tidy(rest);
    return parts;
}

std::optional<QString> composeTaskDescription(const QString& text, const QStringList& imageUrls)
{
    const QString trimmed = text.trimmed();
    if (imageUrls.isEmpty()) {
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    QStringList lines;
    for (const QString& url : imageUrls)
        lines << QStringLiteral("![](") + url + u')';
    const QString images = lines.join(u'\n');
    // For example "Fix" with [a, b] gives "Fix\n\n![](a)\n![](b)", which parses back to text "Fix"
    // and images [a, b].
    return trimmed.isEmpty() ? images : trimmed + QStringLiteral("\n\n") + images;
}

QString taskDescriptionPreview(const std::optional<QString>& description)
{
    const TaskDescriptionParts parts = parseTaskDescription(description);
    // Text takes priority: when there is any, the image count is not shown.
    if (!parts.text.isEmpty())
        return parts.text;
    if (parts.images.isEmpty())
        return {};
    return QStringLiteral("🖼 ") + QString::number(parts.images.size()) + QStringLiteral(" hình ảnh");
}

} // namespace tl
