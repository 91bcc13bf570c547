#pragma once

// The texts of chat-message notifications, from the message row of a change event.

#include <QString>

#include "src/core/models/group.h"

namespace tl::notification_texts {

// The one-line preview of a message: a word for attachments and polls, an HTML text without
// its tags, "Tin nhắn mới" when empty, at most 150 characters (147 and "…").
QString previewOf(const QString& contentType, const QString& content);

// Whether a message mentions the user named `myName`: "@all" (with the mention marker, or standing
// alone), or an "@name" closed by the marker U+200B whose name equals `myName` ignoring case and
// surrounding blanks. Only text and HTML messages (or no type) can mention.
bool mentionsMe(const QString& contentType, const QString& content, const QString& myName);

// "<sender> đã nhắc tới bạn" for a mention; "<sender>: <preview>" in a normal group; the preview
// alone elsewhere.
QString toastBody(const QString& senderName, const QString& preview, bool mentions, GroupType groupType);

} // namespace tl::notification_texts
