#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/state/providers.h"
#include "src/core/models/file_metadata.h"
#include "src/core/models/message.h"

namespace tl {

// One image, video or file shared in a room. An image of a message with several carries the
// message id + "_img" + its position in the message's file list.
struct ChatMediaItem {
    QString id;
    Closed<ContentType> contentType = ContentType::Image;
    FileMetadata metadata;
    QDateTime createdAt;
    QString senderName = QStringLiteral("Người dùng");
    std::optional<QString> senderAvatarUrl;

    bool isVideo() const { return contentType == ContentType::Video; }
};

// One distinct link and the newest message it occurs in.
struct ChatLinkItem {
    QString url;
    QString messageId;
    QDateTime createdAt;
};

// What a room's gallery shows, each list newest message first.
struct ChatMediaBundle {
    QList<ChatMediaItem> media; // images and videos
    QList<ChatMediaItem> files;
    QList<ChatLinkItem> links;
};

// Web links in a text: every leftmost match of "https?://[^\s<>()]+" (any letter case, \s being
// any Unicode white space), from left to right (a linear scan, no regular expression).
QStringList scanWebLinks(QStringView text);
// A link without a trailing run of . , ; : ! ?
QString trimLinkEnd(const QString& url);

// The gallery from the rows of the two queries; rows hidden for `me`, and media without a map
// of metadata or a URL, are skipped. `now` stands in for a missing creation time.
void readMediaRows(
    const QJsonArray& rows, const std::optional<QString>& me, const QDateTime& now, ChatMediaBundle& out);
void readLinkRows(const QJsonArray& rows, const std::optional<QString>& me, const QDateTime& now, ChatMediaBundle& out);

// A room's media, files and links (the newest 300 media and 500 text messages), loaded afresh
// for each use.
extern const state::FutureProviderFamily<ChatMediaBundle, QString> chatMediaProvider;

} // namespace tl
