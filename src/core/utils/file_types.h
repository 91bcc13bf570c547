#pragma once

// Attachment names and types: which attachments play as video or open as web pages, and how a
// name that another member chose becomes a safe local file name.

#include <QString>

namespace tl {

// Lower-cased text after the last "."; empty without a dot or when the dot is last (".env" → "env").
QString fileExtension(const QString& name);

bool isVideoFile(const QString& name, const QString& mimeType = {});
bool isHtmlAttachment(const QString& name, const QString& mimeType);

// One file name that is safe to join to a local folder: the last path segment only, no control
// characters, no characters Windows forbids, no trailing dots or spaces, no device names
// (CON, NUL, COM1 …), at most 200 UTF-8 bytes with the extension kept. Ordinary names come back
// unchanged; a name with nothing left becomes `fallback`.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("tep"));

} // namespace tl
