#pragma once

// The composer's pure rules: mention ranges kept in step with edits, the styled stretches of the
// live formatting, the "@" query before the caret, the attachment tables and limits.

#include <QList>
#include <QString>

#include <optional>

#include "src/core/utils/mention_fragment.h"

namespace tl {

enum class StyleKind { Mention, Marker, Bold, Underline, Italic, Strike, FontSize };

struct StyleRange {
    int start = 0;
    int end = 0;
    StyleKind kind = StyleKind::Marker;
    int fontPx = 0; // FontSize only
    bool operator==(const StyleRange&) const = default;
};

// Every styled stretch of the text, in merge order: mentions, bold, underline, italic, strike,
// font-size spans (markers of each pattern beside its content). Each pattern is one linear scan
// of the whole text that finds exactly the matches of its regular expression; pairs may span
// lines.
QList<StyleRange> findStyleRanges(const QString& text, const QList<TextRange>& mentions);

// Whether the entry for everyone is offered for a query (a run of "all", "tất cả", "tat ca" or
// "tatca", or empty).
bool everyoneMatches(const QString& query);

inline constexpr qint64 kMaxFileBytes = 104'857'600; // "tối đa 100 MB"
inline constexpr qint64 kMaxFolderBytes = 2'147'483'648; // before zipping
inline constexpr int kMaxVoiceSeconds = 300;
inline constexpr int kBuzzCooldownSeconds = 60;

// The text after the last "." of the last path segment (split on "/" and "\"), or the whole name.
QString attachmentExtension(const QString& name);
QString fileNameOf(const QString& path);
// Lower-cased extension to MIME type; "application/octet-stream" for anything not listed.
QString mimeFromExt(const QString& extension);
// The MIME type an image is uploaded with.
QString imageMime(const QString& mimeType, const QString& name);
// The icon name (the kit's icon set) for a MIME type.
QString fileIconName(const QString& mimeType);

// The reply target of one piece of a multi-message send: the first piece always carries it,
// later ones only in threaded (bot or topic) rooms.
std::optional<QString> replyForPiece(const std::optional<QString>& replyTo, bool notFirst, bool threaded);

// Toast texts that depend on counts and names.
QString tooLargeToast(const QString& name);
QString skippedTooLargeToast(int count);
QString buzzCooldownToast(qint64 msSinceLast);
// "mm:ss" of the recording bar.
QString recordingClock(int seconds);

} // namespace tl
