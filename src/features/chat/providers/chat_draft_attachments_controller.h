#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "platform/state/providers.h"
#include "src/core/utils/pasted_image.h"

namespace tl {

// One file waiting in a room's composer.
struct ChatDraftFile {
    QString path;
    QString name;
    qint64 size = 0;
    QString mimeType;

    bool operator==(const ChatDraftFile&) const = default;
};

// The images and files waiting in one room's composer.
struct ChatDraftAttachments {
    QList<PastedImage> images;
    QList<ChatDraftFile> files;

    bool isEmpty() const { return images.isEmpty() && files.isEmpty(); }
    // One line for the chat list: "📷 Hình ảnh" / "📷 3 hình ảnh", "📎 name" / "📎 2 tệp",
    // joined by " · "; "" with nothing pending.
    QString previewLabel() const;
    bool operator==(const ChatDraftAttachments&) const = default;
};

// Pending attachments per room, in memory only (lost on restart and on a change of user).
class ChatDraftAttachmentsController : public state::Notifier<QHash<QString, ChatDraftAttachments>> {
public:
    ChatDraftAttachments of(const QString& groupId) const { return state().value(groupId); }
    void setAttachments(const QString& groupId, const QList<PastedImage>& images, const QList<ChatDraftFile>& files);

protected:
    QHash<QString, ChatDraftAttachments> build() override;
};

inline const state::NotifierProvider<ChatDraftAttachmentsController> chatDraftAttachmentsProvider {
    state::ProviderOptions {.name = "chatDraftAttachmentsProvider"}};

} // namespace tl
