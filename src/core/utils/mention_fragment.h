#pragma once

#include <QString>

namespace tl {

// Whether the text typed after "@" up to the caret can no longer be a mention query: it holds a
// newline or U+200B (the end of an inserted mention), starts with a space, holds two spaces in
// a row, or holds more than four spaces.
bool isMentionFragmentEnded(const QString& fragment);

} // namespace tl
