/*
 * Turns a message into the short texts a thread shows for a quoted comment and for the message
 * being edited.
 */
#include "src/features/chat/views/topic_thread_rules.h"

#include "src/core/models/message.h"
#include "src/core/models/record_read_error.h"
#include "src/core/utils/text_format_utils.h"

namespace tl {

QString topicQuotePreview(const Message& m)
{
    if (m.recalled)
        return QStringLiteral("Bình luận đã thu hồi");
    switch (m.contentType.value()) {
    case ContentType::Image:
        if (m.isMultiImage()) {
            qsizetype n = 0;
            // A file list that cannot be read counts as 0 pictures instead of failing the preview.
            try {
                n = m.files().value_or(QList<FileMetadata> {}).size();
            } catch (const RecordReadError&) {
            }
            return QStringLiteral("📷 %1 ảnh").arg(n);
        }
        return QStringLiteral("📷 Hình ảnh");
    case ContentType::Video:
        return QStringLiteral("🎬 Video");
    case ContentType::Audio:
        return QStringLiteral("🎧 Âm thanh");
    case ContentType::File: {
        std::optional<FileMetadata> file;
        try {
            // An unreadable file record falls back to the generic label, the same as an absent
            // one.
            file = m.file();
        } catch (const RecordReadError&) {
        }
        return QStringLiteral("📎 ") + (file ? file->fileName : QStringLiteral("Tệp"));
    }
    case ContentType::Html:
        // Html content is shown as Markdown; every other type, Text included, shows its content as
        // stored.
        return TextFormatUtils::htmlToMarkdown(m.content);
    default:
        return m.content;
    }
}

QString topicEditPreview(const Message& m)
{
    QString text = TextFormatUtils::htmlToMarkdown(m.content);
    // Newlines become spaces, so a two-line edit "a\nb" previews as "a b"; trimming then drops
    // spaces at the ends.
    text.replace(u'\n', u' ');
    return text.trimmed();
}

} // namespace tl
