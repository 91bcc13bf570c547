#pragma once

#include <QString>

namespace tl {

// HTML of a message is other members' data, and the composer sends typed tags raw: only an
// allow-list reaches the renderer. Kept: b/strong, i/em, u, s/del, br, p, div, span, ul/ol/li,
// blockquote, code/pre and a; attributes only "href" on links (http, https, mailto) and "style"
// limited to colour, background colour, font size/weight/style, text decoration and alignment.
// Scripts, styles, frames, objects and their contents are dropped; images, event attributes and
// url() values are dropped; other tags are dropped with their content kept. The result is well
// formed: every kept element is closed, and nesting deeper than kMaxDepth keeps only the text.
class HtmlSanitizer {
public:
    static constexpr int kMaxDepth = 24;
    static QString sanitize(const QString& html);
    // A URL a user may open from a message: http, https or mailto, and parsable.
    static bool isOpenableUrl(const QString& url);
};

} // namespace tl
