/*
 * Classifies attachments by MIME type first and by lower-cased extension second, and turns a name
 * received from elsewhere into one local file name. fileExtension serves both the video check and
 * the length cap in safeFileName. safeFileName cleans in a fixed order: strip the path, drop or
 * replace characters, trim the ends, guard device names, then cap the length.
 */
#include "src/core/utils/file_types.h"

#include <QSet>

namespace tl {

QString fileExtension(const QString& name)
{
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz"; "name." and "name" both give an empty string.
    if (dot < 0 || dot == lower.size() - 1)
        return {};
    return lower.mid(dot + 1);
}

bool isVideoFile(const QString& name, const QString& mimeType)
{
    // A MIME type starting with video/, in any case, decides before the name is looked at.
    if (mimeType.toLower().startsWith(u"video/"))
        return true;
    static const QSet<QString> kVideo {
        QStringLiteral("mp4"),
        QStringLiteral("webm"),
        QStringLiteral("mov"),
        QStringLiteral("mkv"),
        QStringLiteral("m4v"),
        QStringLiteral("avi"),
        QStringLiteral("3gp"),
        QStringLiteral("wmv"),
        QStringLiteral("asf"),
        QStringLiteral("flv"),
        QStringLiteral("mpg"),
        QStringLiteral("mpeg"),
        QStringLiteral("ts"),
        QStringLiteral("mts"),
        QStringLiteral("m2ts"),
        QStringLiteral("ogv"),
    };
    return kVideo.contains(fileExtension(name));
}

bool isHtmlAttachment(const QString& name, const QString& mimeType)
{
    // The whole lower-cased type must equal text/html, so a value that carries parameters falls
    // through to the name check.
    if (mimeType.toLower() == u"text/html")
        return true;
    const QString lower = name.toLower();
    return lower.endsWith(u".html") || lower.endsWith(u".htm");
}

QString safeFileName(const QString& name, const QString& fallback)
{
    QString s = name;
    // Both slash kinds count as separators on every platform. For example, "..\x/CON.txt" keeps
    // "CON.txt", and the device step below turns that into "_CON.txt".
    const qsizetype sep = qMax(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\'));
    if (sep >= 0)
        s = s.mid(sep + 1);

    QString cleaned;
    cleaned.reserve(s.size());
    for (const QChar c : std::as_const(s)) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x200E || u == 0x200F
            || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue; // control and bidi-override characters
        if (u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'|' || u == u'?' || u == u'*')
            cleaned.append(u'_');
        else
            cleaned.append(c);
    }
    // Windows drops trailing dots and spaces, which would turn "a.html." into another name.
    while (!cleaned.isEmpty() && (cleaned.back() == u'.' || cleaned.back() == u' '))
        cleaned.chop(1);
    while (!cleaned.isEmpty() && cleaned.front() == u' ')
        cleaned.remove(0, 1);
    if (cleaned.isEmpty() || cleaned == u"." || cleaned == u"..")
        return fallback;

    const qsizetype dot = cleaned.indexOf(u'.');
    const QString stem = (dot < 0 ? cleaned : cleaned.left(dot)).trimmed().toUpper();
    static const QSet<QString> kDevices {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    // COM or LPT followed by exactly one more character, either a digit or one of the three listed
    // code points, is also reserved. The stem is trimmed and upper-cased first, so "com1 .log" is
    // caught.
    const bool numberedDevice = stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT"))
        && (stem[3].isDigit() || stem[3] == QChar(0xB9) || stem[3] == QChar(0xB2) || stem[3] == QChar(0xB3));
    if (kDevices.contains(stem) || numberedDevice)
        cleaned.prepend(u'_');

    constexpr qsizetype kMaxBytes = 200;
    if (cleaned.toUtf8().size() > kMaxBytes) {
        const QString ext = fileExtension(cleaned);
        // The suffix is cut from cleaned rather than taken from fileExtension, so it keeps its
        // original case. An extension longer than 16 characters is not kept.
        const QString suffix = ext.isEmpty() || ext.size() > 16 ? QString() : u'.' + cleaned.right(ext.size());
        QString head = cleaned.left(cleaned.size() - suffix.size());
        // Drops one UTF-16 unit at a time until the UTF-8 form fits, and also drops a dangling
        // high surrogate so that no pair is split. If the head empties, only the suffix is left.
        while (!head.isEmpty() && (head + suffix).toUtf8().size() > kMaxBytes) {
            head.chop(1);
            if (!head.isEmpty() && head.back().isHighSurrogate())
                head.chop(1);
        }
        cleaned = head + suffix;
    }
    return cleaned;
}

} // namespace tl
