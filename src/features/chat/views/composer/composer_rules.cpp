/*
 * Implements the composer's pure rules: strings in, lists or strings out, with no widgets.
 * findStyleRanges runs one scanner per pattern and appends their stretches in a fixed order, which
 * is the order ComposerInput merges their formats in, so on overlapping properties the later
 * patterns win. The remaining functions are small lookups for attachment names and MIME types, the
 * reply target of each piece of a multi-message send, and the texts of toasts and of the recording
 * clock.
 */
#include "src/features/chat/views/composer/composer_rules.h"

#include "src/core/utils/mention_fragment.h"

#include <QHash>

#include <algorithm>

namespace tl {

namespace {

// Matches of `M(.+?)M` for a two-character marker M, leftmost first, never overlapping.
void scanPairs(const QString& text, QChar m, StyleKind content, QList<StyleRange>& out)
{
    // The closing marker is searched from i + 3, so the content has at least one character.
    // "**a**" gives [0,2) marker, [2,3) bold and [3,5) marker, while "****" gives nothing.
    const QString marker(2, m);
    qsizetype i = text.indexOf(marker);
    while (i >= 0) {
        const qsizetype j = text.indexOf(marker, i + 3);
        if (j < 0)
            return; // no later opening can close either
        out.append({int(i), int(i + 2), StyleKind::Marker});
        out.append({int(i + 2), int(j), content});
        out.append({int(j), int(j + 2), StyleKind::Marker});
        // The search resumes after the closing marker, so matches never overlap: in "**a**b**" the
        // final "**" only opens a pair that never closes.
        i = text.indexOf(marker, j + 2);
    }
}

// `(?<!\*)\*(?!\*)(.+?)(?<!\*)\*(?!\*)`: single stars with no star beside them pair up in order
// (two such stars are never adjacent, so the content is never empty).
void scanItalic(const QString& text, QList<StyleRange>& out)
{
    const qsizetype n = text.size();
    // A star with no star on either side; the bounds checks cover the first and last characters.
    auto isolated = [&](qsizetype k) {
        return text[k] == u'*' && (k == 0 || text[k - 1] != u'*') && (k + 1 >= n || text[k + 1] != u'*');
    };
    qsizetype open = -1;
    // Stars in doubled runs are skipped entirely, so "**b**" adds no italic while "*a*" gives
    // [0,1), [1,2) and [2,3). An opening star without a partner stays unstyled.
    for (qsizetype k = text.indexOf(u'*'); k >= 0 && k < n; k = text.indexOf(u'*', k + 1)) {
        if (!isolated(k))
            continue;
        if (open < 0) {
            open = k;
            continue;
        }
        out.append({int(open), int(open + 1), StyleKind::Marker});
        out.append({int(open + 1), int(k), StyleKind::Italic});
        out.append({int(k), int(k + 1), StyleKind::Marker});
        open = -1;
    }
}

// Case-insensitive comparison at a position; false when the word would run past the end.
bool matchesAt(const QString& text, qsizetype at, QLatin1StringView word)
{
    return at + word.size() <= text.size()
        && QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// `<span\s+style="font-size:\s*(\d+)px;">(.*?)</span>`, letter case ignored.
void scanFontSpans(const QString& text, QList<StyleRange>& out)
{
    static constexpr QLatin1StringView kOpen("<span");
    static constexpr QLatin1StringView kStyle("style=\"font-size:");
    static constexpr QLatin1StringView kPx("px;\">");
    static constexpr QLatin1StringView kClose("</span>");
    const qsizetype n = text.size();
    qsizetype i = text.indexOf(kOpen, 0, Qt::CaseInsensitive);
    while (i >= 0) {
        qsizetype k = i + kOpen.size();
        const qsizetype blanks = k;
        while (k < n && text[k].isSpace())
            ++k;
        // k > blanks requires at least one whitespace after "<span", as the \s+ of the pattern
        // does.
        bool ok = k > blanks && matchesAt(text, k, kStyle);
        int px = 0;
        if (ok) {
            k += kStyle.size();
            while (k < n && text[k].isSpace())
                ++k;
            const qsizetype digits = k;
            while (k < n && text[k] >= u'0' && text[k] <= u'9') {
                // The value is capped at 10000 so a long digit run cannot overflow int: "99999"
                // becomes 10000.
                px = std::min(px * 10 + (text[k].unicode() - '0'), 10'000);
                ++k;
            }
            ok = k > digits && matchesAt(text, k, kPx);
        }
        if (!ok) {
            // After a malformed header, the search restarts one character later, so a later
            // "<span" is still tried.
            i = text.indexOf(kOpen, i + 1, Qt::CaseInsensitive);
            continue;
        }
        const qsizetype bodyStart = k + kPx.size();
        const qsizetype close = text.indexOf(kClose, bodyStart, Qt::CaseInsensitive);
        // Any later span would need this same missing closing tag, so scanning stops here.
        if (close < 0)
            return;
        out.append({int(i), int(bodyStart), StyleKind::Marker});
        // An empty body, as (.*?) allows, yields the two markers only.
        if (close > bodyStart)
            out.append({int(bodyStart), int(close), StyleKind::FontSize, px});
        out.append({int(close), int(close + kClose.size()), StyleKind::Marker});
        i = text.indexOf(kOpen, close + kClose.size(), Qt::CaseInsensitive);
    }
}

} // namespace

QList<StyleRange> findStyleRanges(const QString& text, const QList<TextRange>& mentions)
{
    QList<StyleRange> out;
    const int len = int(text.size());
    // Mention ranges are clamped to the text, and empty or inverted ones are dropped: [3,9) on
    // "abcde" becomes [3,5).
    for (const TextRange& r : mentions) {
        const int s = std::clamp(r.start, 0, len);
        const int e = std::clamp(r.end, 0, len);
        if (s < e)
            out.append({s, e, StyleKind::Mention});
    }
    scanPairs(text, u'*', StyleKind::Bold, out);
    scanPairs(text, u'_', StyleKind::Underline, out);
    scanItalic(text, out);
    scanPairs(text, u'~', StyleKind::Strike, out);
    scanFontSpans(text, out);
    return out;
}

// The query matches as a substring of any word, case-sensitively: "al" and "tat" match, "All" does
// not.
bool everyoneMatches(const QString& query)
{
    static const QStringList words {
        QStringLiteral("all"), QStringLiteral("tất cả"), QStringLiteral("tat ca"), QStringLiteral("tatca")};
    return query.isEmpty()
        || std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.contains(query); });
}

QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 without a separator, so cut + 1 is 0 and the whole path is kept. The
    // max picks the later separator of either kind: "a/b\\c.txt" gives "c.txt".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString attachmentExtension(const QString& name)
{
    const QString last = fileNameOf(name);
    const qsizetype dot = last.lastIndexOf(u'.');
    // "archive.tar.gz" gives "gz", ".bashrc" gives "bashrc", and "Makefile" (no dot) gives the
    // whole name.
    return dot < 0 ? last : last.mid(dot + 1);
}

QString mimeFromExt(const QString& extension)
{
    // Built once, on the first call. Every space-separated extension of a row maps to that row's
    // type, so "jpe" maps to image/jpeg.
    static const QHash<QString, QString> table = [] {
        const QList<std::pair<const char*, const char*>> rows {{"image/jpeg", "jpg jpeg jfif jpe"},
            {"image/png", "png"}, {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/heic", "heic heif"},
            {"image/bmp", "bmp"}, {"image/vnd.wap.wbmp", "wbmp"}, {"video/mp4", "mp4"}, {"video/quicktime", "mov"},
            {"video/x-msvideo", "avi"}, {"video/x-matroska", "mkv"}, {"video/webm", "webm"}, {"video/x-m4v", "m4v"},
            {"video/3gpp", "3gp"}, {"video/x-ms-wmv", "wmv"}, {"video/x-ms-asf", "asf"}, {"video/x-flv", "flv"},
            {"video/mpeg", "mpg mpeg"}, {"video/mp2t", "ts mts m2ts"}, {"video/ogg", "ogv"}, {"audio/mpeg", "mp3"},
            {"audio/wav", "wav"}, {"audio/aac", "aac"}, {"audio/m4a", "m4a"}, {"application/pdf", "pdf"},
            {"application/msword", "doc"},
            {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
            {"application/vnd.ms-excel", "xls"},
            {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
            {"application/vnd.ms-powerpoint", "ppt"},
            {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
            {"text/html", "html htm"}, {"text/plain", "txt"}, {"text/csv", "csv"}, {"application/zip", "zip"},
            {"application/x-rar-compressed", "rar"}, {"application/x-7z-compressed", "7z"}};
        QHash<QString, QString> t;
        for (const auto& [mime, exts] : rows)
            for (const QString& e : QString::fromLatin1(exts).split(u' '))
                t.insert(e, QString::fromLatin1(mime));
        return t;
    }();
    return table.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

QString imageMime(const QString& mimeType, const QString& name)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return mimeType;
    const QString ext = attachmentExtension(name).toLower();
    if (ext == u"png")
        return QStringLiteral("image/png");
    if (ext == u"gif")
        return QStringLiteral("image/gif");
    if (ext == u"webp")
        return QStringLiteral("image/webp");
    if (ext == u"heic" || ext == u"heif")
        return QStringLiteral("image/heic");
    if (ext == u"bmp")
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

// The first match wins, so the order matters: the presentation type contains "document" and gets
// the text icon, and "application/x-7z-compressed" gets the zip icon.
QString fileIconName(const QString& mime)
{
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("play-circle");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("music-note");
    if (mime.contains(QLatin1String("pdf")))
        return QStringLiteral("file-pdf");
    if (mime.contains(QLatin1String("word")) || mime.contains(QLatin1String("document")))
        return QStringLiteral("file-text");
    if (mime.contains(QLatin1String("sheet")) || mime.contains(QLatin1String("excel")))
        return QStringLiteral("file-xls");
    if (mime.contains(QLatin1String("zip")) || mime.contains(QLatin1String("rar"))
        || mime.contains(QLatin1String("compressed")))
        return QStringLiteral("file-zip");
    return QStringLiteral("paperclip");
}

// For three pieces in a normal room, only the first carries the reply; in a bot or topic room all
// three do.
std::optional<QString> replyForPiece(const std::optional<QString>& replyTo, bool notFirst, bool threaded)
{
    return notFirst && !threaded ? std::nullopt : replyTo;
}

QString tooLargeToast(const QString& name)
{
    return name + QStringLiteral(": quá lớn (tối đa 100 MB)");
}

QString skippedTooLargeToast(int count)
{
    return QStringLiteral("Bỏ qua %1 tệp quá lớn (tối đa 100 MB)").arg(count);
}

QString buzzCooldownToast(qint64 msSinceLast)
{
    // Whole seconds left, truncated: 15500 ms since the last buzz gives 60 - 15 = 45.
    return QStringLiteral("Chờ %1s rồi gửi báo khẩn cấp tiếp").arg(kBuzzCooldownSeconds - msSinceLast / 1000);
}

QString recordingClock(int seconds)
{
    // Minutes are not wrapped at an hour: 125 seconds gives "02:05" and 300 gives "05:00".
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace tl
