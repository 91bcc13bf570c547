#pragma once

#include "src/core/models/closed.h"
#include "src/core/models/file_metadata.h"
#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// What a message holds; decides how it is drawn and previewed.
enum class ContentType { Text, Html, Image, Video, File, Audio, Poll, System, TaskAction, Unknown };

template <> struct ClosedWords<ContentType> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("text"), QLatin1StringView("html"),
        QLatin1StringView("image"), QLatin1StringView("video"), QLatin1StringView("file"), QLatin1StringView("audio"),
        QLatin1StringView("poll"), QLatin1StringView("system"), QLatin1StringView("task_action")};
};

// The quoted summary of a replied-to message, attached by the chat data layer.
struct ReplyInfo {
    QString id;
    QString content;
    Closed<ContentType> contentType = ContentType::Text;
    QString displayName;
};

// One user's emoji on a message (a "message_reactions" row, or an element of a message's
// "message_reactions"). Only the nested display name and avatar are copied from "profiles".
struct MessageReaction {
    QString userId;
    QString emoji;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;

    // Requires "message_id" as text although no field keeps it.
    static MessageReaction fromJson(const QJsonObject& row);
};

// One row of "messages" with its embedded sender and reactions.
struct Message {
    QString id;
    QString groupId;
    QString senderId;
    QString content;
    Closed<ContentType> contentType = ContentType::Text;
    QJsonObject metadata;
    std::optional<QString> replyTo;
    bool recalled = false;
    bool pinned = false;
    bool edited = false;
    std::optional<QDateTime> editedAt;
    QStringList hiddenFor;
    QDateTime createdAt;
    // The backend's own text of "created_at" (microseconds included); empty on a local copy.
    QString createdAtText;
    MiniProfile sender;
    std::optional<ReplyInfo> replyInfo;
    QList<MessageReaction> reactions;
    // True only on the optimistic copy made while a message is being sent.
    bool pending = false;

    // A change given as none keeps the field: nothing can be cleared by a copy.
    struct Changes {
        std::optional<QString> content;
        std::optional<Closed<ContentType>> contentType;
        std::optional<bool> edited;
        std::optional<QDateTime> editedAt;
        std::optional<QJsonObject> metadata;
        std::optional<bool> pinned;
        std::optional<QList<MessageReaction>> reactions;
        std::optional<bool> recalled;
        std::optional<ReplyInfo> replyInfo;
        std::optional<MiniProfile> sender;
    };

    static Message fromJson(const QJsonObject& row);
    Message copyWith(const Changes& changes) const;

    // The creation time in UTC as ISO-8601 with every digit the backend sent, for "older than"
    // page queries: a cursor cut to milliseconds would skip messages within that millisecond.
    QString createdAtCursor() const;

    bool isMultiImage() const;
    std::optional<FileMetadata> file() const;
    // The entries of an image set; throws RecordReadError for an element that is not an object.
    std::optional<QList<FileMetadata>> files() const;
    std::optional<QString> topicReplyTo() const;
};

} // namespace tl
