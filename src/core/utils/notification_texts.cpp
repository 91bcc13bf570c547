/*
 * Builds notification texts from a message row's raw type word and content. previewOf turns the
 * content into a one-line preview capped at 150 characters. mentionsMe decides whether the message
 * mentions everyone or the given name, and toastBody joins the sender, the preview and the mention
 * flag into the toast line. Named mentions are recognised by the U+200B marker that ends an
 * inserted mention.
 */
#include "src/core/utils/notification_texts.h"

#include "src/core/models/message.h"

namespace tl::notification_texts {

namespace {

constexpr QChar kMarker(0x200B);

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Each complete tag becomes one space so words on either side stay apart; a '<' without a later
// '>' is kept as text.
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
    // An "@all" counts when the marker follows it, or when it stands alone with no ASCII letter
    // before and whitespace or the end after, so "x@all" and "@all," do not count.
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

// A row's word read once; a missing one is "text".
ContentType typeOf(const QString& word)
{
    if (word.isEmpty())
        return ContentType::Text;
    return closedFromText<ContentType>(word).value_or(ContentType::Unknown);
}

} // namespace

QString previewOf(const QString& contentType, const QString& content)
{
    QString text;
    switch (typeOf(contentType)) {
    case ContentType::Image:
        text = QStringLiteral("Hình ảnh");
        break;
    case ContentType::Video:
        text = QStringLiteral("Video");
        break;
    case ContentType::File:
        text = QStringLiteral("Tệp đính kèm");
        break;
    case ContentType::Audio:
        text = QStringLiteral("Tin nhắn thoại");
        break;
    case ContentType::Poll:
        text = QStringLiteral("Bình chọn mới");
        break;
    case ContentType::Html:
        text = withoutTags(content).trimmed();
        break;
    default:
        text = content.trimmed();
        break;
    }
    if (text.isEmpty())
        return QStringLiteral("Tin nhắn mới");
    // Longer text keeps 147 characters plus an ellipsis, 148 in all.
    if (text.size() > 150)
        return text.left(147) + QChar(0x2026);
    return text;
}

bool mentionsMe(const QString& contentType, const QString& content, const QString& myName)
{
    // Only text and HTML messages can mention anyone.
    if (const ContentType type = typeOf(contentType); type != ContentType::Text && type != ContentType::Html)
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
        // A candidate name runs from the '@' to the marker, and a line break ends it unmatched;
        // the name is trimmed and compared without case, so " lan " matches "@Lan" followed by the
        // marker.
        while (j < content.size() && content[j] != kMarker && content[j] != QLatin1Char('\n')
            && content[j] != QLatin1Char('\r'))
            ++j;
        if (j < content.size() && content[j] == kMarker && j > i + 1) {
            if (content.mid(i + 1, j - i - 1).trimmed().compare(me, Qt::CaseInsensitive) == 0)
                return true;
            // After a complete mention the search resumes past its marker, otherwise at the next
            // character.
            i = content.indexOf(QLatin1Char('@'), j + 1);
        } else {
            i = content.indexOf(QLatin1Char('@'), i + 1);
        }
    }
    return false;
}

QString toastBody(const QString& senderName, const QString& preview, bool mentions, GroupType groupType)
{
    // A mention replaces the preview; Normal groups prefix the sender's name, and other group
    // types show the preview alone.
    if (mentions)
        return senderName + QStringLiteral(" đã nhắc tới bạn");
    if (groupType == GroupType::Normal)
        return senderName + QStringLiteral(": ") + preview;
    return preview;
}

} // namespace tl::notification_texts
