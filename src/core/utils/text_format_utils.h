#pragma once

// The composer's inline markers (**bold**, *italic*, __underline__, ~~strike~~) and their HTML form.
// The HTML produced here and the HTML read back are message data written by other members:
// whoever renders it must allow-list tags; nothing here sanitises.

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

class TextFormatUtils {
public:
    // True when the text holds a marker pair or one of the recognised inline tags, so the
    // composers send it as content type "html".
    static bool hasMarkdown(const QString& text);

    // Markers to b/i/u/s elements and newlines to "<br>"; every other character passes as typed.
    static QString markdownToHtml(const QString& text);

    // Clipboard, office or message HTML back to composer text with markers (styled spans kept).
    static QString htmlToMarkdown(const QString& html);

    // Same result as htmlToMarkdown; input above kInlineLimit is converted on a worker thread so
    // that pasting megabytes of office HTML never blocks the window.
    static QCoro::Task<QString> htmlToMarkdownAsync(QString html);
    static constexpr qsizetype kInlineLimit = 32 * 1024;

private:
    static QString preprocessHtmlStyles(const QString& html);
    static QString extractFragment(const QString& html);
};

} // namespace tl
