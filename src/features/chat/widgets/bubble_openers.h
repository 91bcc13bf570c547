#pragma once

#include "platform/state/providers.h"
#include "src/core/models/file_metadata.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace tl {

// Hands a URL to the system (the default browser or mail client). A provider of the window so
// tests record what would open.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual void open(const QUrl& url) = 0;
};
// The system's opener unless overridden.
extern const state::Provider<std::shared_ptr<LinkOpener>> linkOpenerProvider;

// Opens a link of a message: only parsable http, https and mailto URLs reach the system; others
// are ignored without a word. Returns whether the link was handed on.
bool openMessageLink(const QWidget* context, const QString& url);

// What a tap on a picture of a message opens: the media window at that item.
struct ChatMediaRequest {
    QString groupId;
    QString messageId;
    QString itemId; // the message id, or "<message id>_img<i>" for image i of a set
    FileMetadata file;
    QDateTime createdAt;
    QString senderAvatarUrl;
    QString senderName;
};

// The media window and the full-screen video page, filled in by the media viewers; none until
// then, and a tap does nothing.
class ChatMediaOpener {
public:
    virtual ~ChatMediaOpener() = default;
    virtual void openImage(QWidget* context, const ChatMediaRequest& request) = 0;
    virtual void openVideo(QWidget* context, const QString& url, const QString& title, qint64 size) = 0;
};
extern const state::Provider<std::shared_ptr<ChatMediaOpener>> chatMediaOpenerProvider;

} // namespace tl
