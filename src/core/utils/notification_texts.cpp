#include "src/core/utils/notification_texts.h"

namespace tl::notification_texts {

namespace {

constexpr QChar kMarker(0x200B);

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

QString withoutTags(const QString& html)
{
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        if (html[i] == QLatin1Char('<')) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
            if (end >= 0) {
                out += QLatin1Char(' ');
                i = end + 1;
                continue;
            }
        }
        out += html[i++];
    }
    return out;
}

bool mentionsEveryone(const QString& content)
{
    const QString all = QStringLiteral("@all");
    for (qsizetype i = content.indexOf(all); i >= 0; i = content.indexOf(all, i + 1)) {
        const qsizetype next = i + all.size();
        if (next < content.size() && content[next] == kMarker)
            return true;
        const bool startOk = i == 0 || !isAsciiLetter(content[i - 1]);
        const bool endOk = next == content.size() || content[next].isSpace();
        if (startOk && endOk)
            return true;
    }
    return false;
}

} // namespace

QString previewOf(const QString& contentType, const QString& content)
{
    QString text;
    if (contentType == QStringLiteral("image"))
        text = QStringLiteral("Hình ảnh");
    else if (contentType == QStringLiteral("video"))
        text = QStringLiteral("Video");
    else if (contentType == QStringLiteral("file"))
        text = QStringLiteral("Tệp đính kèm");
    else if (contentType == QStringLiteral("audio"))
        text = QStringLiteral("Tin nhắn thoại");
    else if (contentType == QStringLiteral("poll"))
        text = QStringLiteral("Bình chọn mới");
    else if (contentType == QStringLiteral("html"))
        text = withoutTags(content).trimmed();
    else
        text = content.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Tin nhắn mới");
    if (text.size() > 150)
        return text.left(147) + QChar(0x2026);
    return text;
}

bool mentionsMe(const QString& contentType, const QString& content, const QString& myName)
{
    if (!contentType.isEmpty() && contentType != QStringLiteral("text") && contentType != QStringLiteral("html"))
        return false;
    if (content.isEmpty())
        return false;
    if (mentionsEveryone(content))
        return true;
    const QString me = myName.trimmed();
    if (me.isEmpty())
        return false;
    qsizetype i = content.indexOf(QLatin1Char('@'));
    while (i >= 0) {
        qsizetype j = i + 1;
        while (j < content.size() && content[j] != kMarker && content[j] != QLatin1Char('\n')
            && content[j] != QLatin1Char('\r'))
            ++j;
        if (j < content.size() && content[j] == kMarker && j > i + 1) {
            if (content.mid(i + 1, j - i - 1).trimmed().compare(me, Qt::CaseInsensitive) == 0)
                return true;
            i = content.indexOf(QLatin1Char('@'), j + 1);
        } else {
            i = content.indexOf(QLatin1Char('@'), i + 1);
        }
    }
    return false;
}

QString toastBody(const QString& senderName, const QString& preview, bool mentions, GroupType groupType)
{
    if (mentions)
        return senderName + QStringLiteral(" đã nhắc tới bạn");
    if (groupType == GroupType::Normal)
        return senderName + QStringLiteral(": ") + preview;
    return preview;
}

} // namespace tl::notification_texts
