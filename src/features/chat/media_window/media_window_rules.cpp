/*
 * Holds the media window's pure rules: day and time labels, the rail's row list and scroll
 * estimate, and the file names used when an item is saved or shared. railRows and
 * estimateRailOffset walk the items with the same day-label grouping, so the offset matches the
 * rows the rail builds from railRows as long as the rail uses the header constants. Every date
 * rule takes "today" as a parameter rather than reading the clock.
 */
#include "src/features/chat/media_window/media_window_rules.h"

#include "src/core/utils/file_types.h"
#include "src/features/chat/media_window/media_window_payload.h"

#include <QFileInfo>
#include <QUrl>

namespace tl::media_rules {

QString dayHeader(const QDateTime& when, const QDate& today)
{
    // daysTo counts from the item's local date to today: an item from yesterday gives 1, a future
    // item a negative count, which falls to the date format.
    const qint64 days = when.toLocalTime().date().daysTo(today);
    if (days == 0)
        return QStringLiteral("Hôm nay");
    if (days == 1)
        return QStringLiteral("Hôm qua");
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString timeLabel(const QDateTime& when, const QDate& today)
{
    // For example, 14:05 today gives "14:05 · Hôm nay".
    return when.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" · ") + dayHeader(when, today);
}

QList<RailRow> railRows(const QList<MediaWindowItem>& items, const QDate& today)
{
    // Labels, not dates, are compared, and only with the previous item, so items are grouped in
    // payload order without sorting. Items dated today, today, yesterday give: header "Hôm nay",
    // item 0, item 1, header "Hôm qua", item 2.
    QList<RailRow> rows;
    QString previous;
    bool first = true;
    for (int i = 0; i < items.size(); ++i) {
        const QString label = dayHeader(items[i].createdAtDate(), today);
        if (first || label != previous) {
            rows.append(RailRow {.header = true, .label = label});
            previous = label;
            first = false;
        }
        rows.append(RailRow {.index = i});
    }
    return rows;
}

int estimateRailOffset(const QList<MediaWindowItem>& items, int current, const QDate& today)
{
    // Mirrors railRows, adding a header height at each label change and an item height per item
    // before `current`.
    int offset = kRailTopSpace;
    QString previous;
    bool first = true;
    for (int i = 0; i < current && i < items.size(); ++i) {
        const QString label = dayHeader(items[i].createdAtDate(), today);
        if (first || label != previous) {
            offset += kHeaderHeight;
            previous = label;
            first = false;
        }
        offset += kItemHeight;
    }
    // The current item's own header is counted too, so the offset is the top of its item row. With
    // today, today, yesterday and current 2: 10 + 34 + 134 + 134 + 34 = 346. A current index past
    // the list stops at the last item with no extra header; a negative one gives 10.
    if (current >= 0 && current < items.size()) {
        const QString label = dayHeader(items[current].createdAtDate(), today);
        if (first || label != previous)
            offset += kHeaderHeight;
    }
    return offset;
}

namespace {

QString extensionOf(const QString& name)
{
    // dot > 0 means a leading dot is not an extension, so ".png" or "." yields none; the result
    // includes the dot.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

} // namespace

QString outName(const MediaWindowItem& item, qint64 nowMs)
{
    QString name = item.fileName;
    // Each of the characters in the literal is replaced by "_": "photo:1.jpg" becomes
    // "photo_1.jpg".
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed();
    QString ext = extensionOf(name);
    const bool nameHasExtension = !ext.isEmpty();
    // Without an extension in the name, the last path segment of the URL supplies one, e.g. "clip"
    // with a URL ending "/v.mov" gives ".mov".
    if (ext.isEmpty())
        ext = extensionOf(QFileInfo(QUrl(item.url).path()).fileName());
    // An extension longer than five characters including the dot, such as ".backup", is not
    // trusted and the MIME type decides; unknown types fall to ".mp4" for videos and ".jpg"
    // otherwise.
    if (ext.isEmpty() || ext.size() > 5) {
        const QString mime = item.mimeType.toLower();
        if (mime.contains(QLatin1String("png")))
            ext = QStringLiteral(".png");
        else if (mime.contains(QLatin1String("gif")))
            ext = QStringLiteral(".gif");
        else if (mime.contains(QLatin1String("webp")))
            ext = QStringLiteral(".webp");
        else
            ext = item.isVideo() ? QStringLiteral(".mp4") : QStringLiteral(".jpg");
    }
    // The name's own extension is dropped and replaced by `ext`, so "report.backup" with an image
    // type becomes "report.jpg".
    if (!name.isEmpty() && nameHasExtension)
        name.chop(extensionOf(name).size());
    // A name emptied by trimming, or one that is just ".", falls back to "media_" plus the given
    // milliseconds, e.g. "media_1700.jpg".
    QString result = (!name.isEmpty() && name != QLatin1String("."))
        ? name + ext
        : QStringLiteral("media_") + QString::number(nowMs) + ext;
    // Names come from other members: the shared rules have the last word.
    return safeFileName(result);
}

QString workFileExtension(const QString& name)
{
    // mid(1) drops the dot, so "clip.MOV" gives "MOV" and then "mov" after lowercasing.
    const QString ext = extensionOf(name).mid(1);
    if (ext.isEmpty() || ext.size() > 10)
        return QStringLiteral("mp4");
    for (const QChar c : ext) {
        // Only ASCII letters and digits pass; one space, dash or non-ASCII letter turns the whole
        // extension into "mp4".
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return QStringLiteral("mp4");
    }
    return ext.toLower();
}

} // namespace tl::media_rules
