#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tl {

// Whether the text typed after "@" up to the caret can no longer be a mention query: it holds a
// newline or U+200B (the end of an inserted mention), starts with a space, holds two spaces in
// a row, or holds more than four spaces.
bool isMentionFragmentEnded(const QString& fragment);

// A stretch of a composer's text in UTF-16 units, end exclusive.
struct TextRange {
    int start = 0;
    int end = 0;
    bool operator==(const TextRange&) const = default;
};

// The ranges after the text changed from `oldText` to `newText`, by the common prefix of the two
// (Qt's reported change position differs when the edit touches repeated characters): a range
// reaching into the removed stretch goes, ranges after it move by the length difference.
QList<TextRange> updateMentionRanges(const QString& oldText, const QString& newText, QList<TextRange> ranges);

// The open mention query: the lower-cased fragment after the last "@" before the caret and that
// "@"'s offset; none when there is no "@" before the caret or the fragment can no longer be a
// mention.
struct MentionQuery {
    QString query;
    int start = -1;
    bool operator==(const MentionQuery&) const = default;
};
std::optional<MentionQuery> detectMentionQuery(const QString& text, int caret);

} // namespace tl
