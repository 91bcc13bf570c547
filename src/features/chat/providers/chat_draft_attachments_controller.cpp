/*
 * Keeps each room's pending images and files in an in-memory map keyed by group id, and formats
 * the one-line summary the chat list shows. The map starts empty and is rebuilt empty when the
 * current user id changes. setAttachments replaces a room's entry whole, and drops it when both
 * lists are empty, so it never stores an empty entry.
 */
#include "src/features/chat/providers/chat_draft_attachments_controller.h"

#include "src/core/providers/auth_controller.h"

namespace tl {

QString ChatDraftAttachments::previewLabel() const
{
    QStringList parts;
    if (images.size() == 1)
        parts.append(QStringLiteral("📷 Hình ảnh"));
    else if (images.size() > 1)
        parts.append(QStringLiteral("📷 %1 hình ảnh").arg(images.size()));
    if (files.size() == 1)
        parts.append(QStringLiteral("📎 ") + files.first().name);
    else if (files.size() > 1)
        parts.append(QStringLiteral("📎 %1 tệp").arg(files.size()));
    return parts.join(QStringLiteral(" · "));
}

QHash<QString, ChatDraftAttachments> ChatDraftAttachmentsController::build()
{
    // Watching the user id makes the provider rebuild on a change of user, which discards all
    // pending attachments.
    ref().watch(currentUserIdProvider); // another user starts with nothing pending
    return {};
}

void ChatDraftAttachmentsController::setAttachments(
    const QString& groupId, const QList<PastedImage>& images, const QList<ChatDraftFile>& files)
{
    auto next = state();
    if (images.isEmpty() && files.isEmpty()) {
        // Notifies only if an entry was actually removed; clearing a room with nothing pending
        // leaves the state and its listeners untouched.
        if (next.remove(groupId))
            setState(std::move(next));
        return;
    }
    next.insert(groupId, ChatDraftAttachments {images, files});
    setState(std::move(next));
}

} // namespace tl
