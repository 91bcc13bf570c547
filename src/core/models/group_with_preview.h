#pragma once

#include "src/core/models/group.h"
#include "src/core/models/message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// The short form of one message that a chat-list entry shows as its preview line.
struct MessagePreview {
    std::optional<QString> id;
    std::optional<QString> content;
    std::optional<Closed<ContentType>> contentType;
    std::optional<QString> sender; // display name
    std::optional<QString> senderId;
    bool recalled = false;
    std::optional<QJsonObject> metadata;

    // content, contentType, recalled: none keeps. metadata: not given keeps, a given empty
    // optional clears (`.metadata = std::optional<QJsonObject>()`).
    struct Changes {
        std::optional<QString> content;
        std::optional<Closed<ContentType>> contentType;
        std::optional<std::optional<QJsonObject>> metadata;
        std::optional<bool> recalled;
    };
    MessagePreview copyWith(const Changes& changes) const;

    bool operator==(const MessagePreview&) const = default;
};

// One entry of the signed-in user's chat list, built and patched by the chat data layer.
struct GroupWithPreview {
    Group group;
    std::optional<QString> lastMessageContent;
    std::optional<Closed<ContentType>> lastMessageContentType;
    std::optional<QDateTime> lastMessageAt;
    std::optional<QString> lastMessageSender;
    std::optional<QString> lastMessageSenderId;
    bool lastMessageRecalled = false;
    std::optional<QString> lastMessageId;
    std::optional<QJsonObject> lastMessageMetadata;
    qint64 unreadCount = 0;
    bool muted = false;
    std::optional<QDateTime> mutedUntil;
    bool pinned = false;
    std::optional<QDateTime> pinnedAt;
    std::optional<QString> tagId;
    std::optional<MessagePreview> topicPost;
    std::optional<QString> dmPeerUserId;
    std::optional<QString> dmPeerDisplayName;
    std::optional<QString> dmPeerAvatarUrl;
    std::optional<QDateTime> dmPeerLastReadAt;
    QStringList seenBy;

    // Plain members: none keeps. Doubly optional members: not given keeps, a given empty
    // optional clears, e.g. `.tagId = std::optional<QString>()`. The group, the last message's
    // time and sender and the direct-chat peer never change in a copy.
    struct Changes {
        std::optional<std::optional<QDateTime>> dmPeerLastReadAt;
        std::optional<QString> lastMessageContent;
        std::optional<Closed<ContentType>> lastMessageContentType;
        std::optional<std::optional<QString>> lastMessageId;
        std::optional<std::optional<QJsonObject>> lastMessageMetadata;
        std::optional<bool> lastMessageRecalled;
        std::optional<bool> muted;
        std::optional<std::optional<QDateTime>> mutedUntil;
        std::optional<bool> pinned;
        std::optional<std::optional<QDateTime>> pinnedAt;
        std::optional<QStringList> seenBy;
        std::optional<std::optional<QString>> tagId;
        std::optional<std::optional<MessagePreview>> topicPost;
        std::optional<qint64> unreadCount;
    };
    GroupWithPreview copyWith(const Changes& changes) const;

    bool isDm() const { return group.type == GroupType::Dm; }
    bool isTopicGroup() const { return group.type == GroupType::Topic; }
    QString displayName() const;
    std::optional<QString> displayAvatar() const;
    bool isMuted() const;
    bool isMuted(const QDateTime& now) const;
    bool isEmptyDm() const { return isDm() && !lastMessageAt; }
    QDateTime sortTime() const;
    MessagePreview previewSource() const;

    // Chat-list order: pinned first (newest pin first), then by latest activity. Not a strict
    // weak order when pins without a time mix with timed ones: sort with stable merge sort
    // (mergeSort), never std::sort.
    static int compareForList(const GroupWithPreview& a, const GroupWithPreview& b);

    bool operator==(const GroupWithPreview&) const = default;
};

} // namespace tl
