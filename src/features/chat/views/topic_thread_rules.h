#pragma once

#include <QString>

namespace tl {

struct Message;

// One line standing for a comment where another quotes it (a quoted answer, the replying
// banner): the media kinds by a sign and a word, HTML as its markdown, text as stored.
QString topicQuotePreview(const Message& message);

// The editing banner's line: the comment's markdown on one line, trimmed (empty: no line).
QString topicEditPreview(const Message& message);

} // namespace tl
