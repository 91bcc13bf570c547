/*
 * Turns database rows into GroupWithPreview chat-list entries and applies realtime changes to
 * them. entryFromRows assembles an entry from a group row, its preview row, the user's member row
 * and, for DMs, the peer's member row. The with* functions each take the current entry and one
 * changed row, and return a copy altered only in the fields that row affects. The field readers
 * return nullopt or a fallback for a missing key or wrong JSON type instead of failing. Results
 * are optional, or carry flags, so callers can skip unchanged entries and know when to reorder or
 * reconcile.
 */
#include "src/features/chat/providers/group_entry_rules.h"

#include "src/core/models/iso_date_time.h"

#include <QJsonArray>

namespace tl::group_rules {

// Only a string that IsoDateTime parses gives a time, converted to local time; null, numbers and
// bad text give nullopt.
std::optional<QDateTime> readTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const auto parsed = IsoDateTime::parse(value.toString());
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

// An empty string is still a value; only a missing key, null or another type gives nullopt.
std::optional<QString> readText(const QJsonObject& row, const QString& key)
{
    const auto v = row.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

namespace {

// Text that is present is always passed to fromText, which decides how unknown text maps.
std::optional<Closed<ContentType>> readContentType(const QJsonObject& row, const QString& key)
{
    const auto text = readText(row, key);
    return text ? std::optional(Closed<ContentType>::fromText(*text)) : std::nullopt;
}

std::optional<QJsonObject> readMap(const QJsonObject& row, const QString& key)
{
    const auto v = row.value(key);
    return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
}

// The fallback applies both when the key is missing and when it holds a non-bool.
bool readBool(const QJsonObject& row, const QString& key, bool fallback)
{
    const auto v = row.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

GroupWithPreview entryFromRows(const QJsonObject& groupRow, const QJsonObject& preview, const QJsonObject& member,
    const QJsonObject& peer, bool viewing)
{
    GroupWithPreview e;
    e.group = Group::fromJson(groupRow);
    e.lastMessageContent = readText(preview, QStringLiteral("last_message_content"));
    e.lastMessageContentType = readContentType(preview, QStringLiteral("last_message_content_type"));
    e.lastMessageAt = readTime(preview.value(QStringLiteral("last_message_at")));
    e.lastMessageSender = readText(preview, QStringLiteral("last_message_sender"));
    e.lastMessageSenderId = readText(preview, QStringLiteral("last_message_sender_id"));
    e.lastMessageRecalled = readBool(preview, QStringLiteral("last_message_recalled"), false);
    e.lastMessageMetadata = readMap(preview, QStringLiteral("last_message_metadata"));
    const auto unread = preview.value(QStringLiteral("unread_count"));
    // The count is 0 while the room is viewed or when unread_count is not a number; otherwise it
    // is truncated to an integer.
    e.unreadCount = viewing || !unread.isDouble() ? 0 : qint64(unread.toDouble());
    e.muted = readBool(member, QStringLiteral("muted"), false);
    e.mutedUntil = readTime(member.value(QStringLiteral("muted_until")));
    e.pinned = readBool(member, QStringLiteral("pinned"), false);
    e.pinnedAt = readTime(member.value(QStringLiteral("pinned_at")));
    e.tagId = readText(member, QStringLiteral("tag_id"));
    // A topic preview exists only when topic_id is a string.
    if (const auto topicId = readText(preview, QStringLiteral("topic_id"))) {
        MessagePreview p;
        p.id = topicId;
        p.content = readText(preview, QStringLiteral("topic_content"));
        p.contentType = readContentType(preview, QStringLiteral("topic_content_type"));
        p.sender = readText(preview, QStringLiteral("topic_sender"));
        p.senderId = readText(preview, QStringLiteral("topic_sender_id"));
        p.recalled = readBool(preview, QStringLiteral("topic_recalled"), false);
        p.metadata = readMap(preview, QStringLiteral("topic_metadata"));
        e.topicPost = p;
    }
    // Peer fields are filled only for DMs with a non-empty peer row; a missing profiles object
    // leaves the name and avatar empty.
    if (e.isDm() && !peer.isEmpty()) {
        e.dmPeerUserId = readText(peer, QStringLiteral("user_id"));
        const auto profile = peer.value(QStringLiteral("profiles")).toObject();
        e.dmPeerDisplayName = readText(profile, QStringLiteral("display_name"));
        e.dmPeerAvatarUrl = readText(profile, QStringLiteral("avatar_url"));
        e.dmPeerLastReadAt = readTime(peer.value(QStringLiteral("last_read_at")));
    }
    // Non-string entries are dropped, and a missing seen_by gives an empty list.
    for (const auto& v : preview.value(QStringLiteral("seen_by")).toArray()) {
        if (v.isString())
            e.seenBy.append(v.toString());
    }
    return e;
}

GroupWithPreview withIncomingMessage(const GroupWithPreview& entry, const QJsonObject& row, const QString& me,
    bool viewing, const std::optional<QString>& senderName)
{
    const auto sender = readText(row, QStringLiteral("sender_id"));
    const auto id = readText(row, QStringLiteral("id"));
    // A message without a sender id, or one sent by me, does not count as from another user.
    const bool fromOther = sender && *sender != me;
    GroupWithPreview e = entry;
    const bool isReply = row.value(QStringLiteral("reply_to")).isString();
    // In a topic group each non-reply message becomes the topic post; replies leave it as it was.
    if (entry.isTopicGroup() && !isReply) {
        MessagePreview p;
        p.id = id;
        p.content = readText(row, QStringLiteral("content"));
        p.contentType = readContentType(row, QStringLiteral("content_type"));
        p.sender = senderName;
        p.senderId = sender;
        p.recalled = readBool(row, QStringLiteral("recalled"), false);
        p.metadata = readMap(row, QStringLiteral("metadata"));
        e.topicPost = p;
    }
    // Content, type and time keep their old values when the row lacks them, while sender, id,
    // recalled and metadata are always overwritten.
    if (const auto content = readText(row, QStringLiteral("content")))
        e.lastMessageContent = content;
    if (const auto type = readContentType(row, QStringLiteral("content_type")))
        e.lastMessageContentType = type;
    if (const auto at = readTime(row.value(QStringLiteral("created_at"))))
        e.lastMessageAt = at;
    // My own messages carry no sender name in the preview.
    e.lastMessageSender = fromOther ? senderName : std::nullopt;
    e.lastMessageSenderId = sender;
    e.lastMessageRecalled = false;
    e.lastMessageId = id;
    e.lastMessageMetadata = readMap(row, QStringLiteral("metadata"));
    // Example: with unread 2 and not viewing, another user's message gives 3; my own message
    // leaves 2, and viewing gives 0.
    if (viewing)
        e.unreadCount = 0;
    else if (fromOther)
        e.unreadCount = entry.unreadCount + 1;
    // The same message applied twice (after the send, then from the channel) keeps who saw it.
    if (!(id && entry.lastMessageId == id))
        e.seenBy.clear();
    return e;
}

UpdateOutcome withMessageUpdate(const GroupWithPreview& entry, const QJsonObject& row)
{
    const bool recalled = readBool(row, QStringLiteral("recalled"), false);
    const auto id = readText(row, QStringLiteral("id"));
    bool isLast = false;
    // With a known last id, the match is by id. Otherwise any row created at or after the last
    // message time counts, and a missing time on either side never matches.
    if (entry.lastMessageId) {
        isLast = id && *id == *entry.lastMessageId;
    } else {
        const auto at = readTime(row.value(QStringLiteral("created_at")));
        isLast = at && entry.lastMessageAt && *at >= *entry.lastMessageAt;
    }
    const bool isTopic = entry.topicPost && id && entry.topicPost->id == id;
    // A metadata key that is present replaces the stored metadata even when it is null, which
    // clears it; an absent key keeps the old metadata.
    const bool hasMetadata = row.contains(QStringLiteral("metadata"));
    const auto metadata = readMap(row, QStringLiteral("metadata"));
    const auto content = readText(row, QStringLiteral("content"));
    const auto type = readContentType(row, QStringLiteral("content_type"));

    GroupWithPreview e = entry;
    bool changed = false;
    // A recall only sets the recalled flag, once, and leaves content untouched.
    if (recalled) {
        if (isLast && !entry.lastMessageRecalled) {
            e.lastMessageRecalled = true;
            changed = true;
        }
        if (isTopic && !entry.topicPost->recalled) {
            e.topicPost->recalled = true;
            changed = true;
        }
    } else {
        // True only when the row carries a content or type that differs, so an edit that changes
        // only metadata is not applied.
        const auto differs
            = [&](const std::optional<QString>& oldContent, const std::optional<Closed<ContentType>>& oldType) {
                  return (content && content != oldContent) || (type && type != oldType);
              };
        if (isLast && differs(entry.lastMessageContent, entry.lastMessageContentType)) {
            if (content)
                e.lastMessageContent = content;
            if (type)
                e.lastMessageContentType = type;
            if (hasMetadata)
                e.lastMessageMetadata = metadata;
            if (id)
                e.lastMessageId = id;
            changed = true;
        }
        if (isTopic && differs(entry.topicPost->content, entry.topicPost->contentType)) {
            if (content)
                e.topicPost->content = content;
            if (type)
                e.topicPost->contentType = type;
            if (hasMetadata)
                e.topicPost->metadata = metadata;
            changed = true;
        }
    }
    UpdateOutcome out;
    if (changed)
        out.entry = std::move(e);
    // Reconciling is asked for whenever a recall hits a room with unread messages, whether or not
    // the entry changed.
    out.reconcile = recalled && entry.unreadCount > 0;
    return out;
}

MemberOutcome withMyMemberUpdate(const GroupWithPreview& entry, const QJsonObject& row)
{
    // muted and pinned keep their current values when absent, but mutedUntil and pinnedAt come
    // straight from the row, so an absent time clears them.
    const bool muted = readBool(row, QStringLiteral("muted"), entry.muted);
    const auto mutedUntil = readTime(row.value(QStringLiteral("muted_until")));
    const bool pinned = readBool(row, QStringLiteral("pinned"), entry.pinned);
    const auto pinnedAt = readTime(row.value(QStringLiteral("pinned_at")));
    // A tag_id key that is present replaces the tag even when it is null; an absent key keeps the
    // current tag.
    const auto tag = row.contains(QStringLiteral("tag_id")) ? readText(row, QStringLiteral("tag_id")) : entry.tagId;
    const auto lastRead = readTime(row.value(QStringLiteral("last_read_at")));

    MemberOutcome out;
    GroupWithPreview e = entry;
    bool changed = false;
    if (muted != entry.muted || mutedUntil != entry.mutedUntil || pinned != entry.pinned || pinnedAt != entry.pinnedAt
        || tag != entry.tagId) {
        e.muted = muted;
        e.mutedUntil = mutedUntil;
        e.pinned = pinned;
        e.pinnedAt = pinnedAt;
        e.tagId = tag;
        // Only pin changes ask for a move in the list; mute and tag changes do not.
        out.reposition = pinned != entry.pinned || pinnedAt != entry.pinnedAt;
        changed = true;
    }
    // A read stored by another device clears the count here even without its broadcast.
    if (entry.unreadCount != 0 && lastRead && entry.lastMessageAt && *lastRead >= *entry.lastMessageAt) {
        e.unreadCount = 0;
        changed = true;
    }
    if (changed)
        out.entry = std::move(e);
    return out;
}

std::optional<GroupWithPreview> withPeerRead(
    const GroupWithPreview& entry, const std::optional<QString>& userId, const QJsonObject& row, const QString& me)
{
    const auto readAt = readTime(row.value(QStringLiteral("last_read_at")));
    GroupWithPreview e = entry;
    bool changed = false;
    // For DMs the peer's read time follows the row, and is cleared when the row has no valid time.
    if (entry.isDm() && entry.dmPeerLastReadAt != readAt) {
        e.dmPeerLastReadAt = readAt;
        changed = true;
    }
    // The read counts for my last message when it is at most one second earlier. Example: a
    // message at 10:00:00.500 read at 09:59:59.600 is seen, since that is after 09:59:59.500.
    if (userId && readAt && entry.lastMessageAt && entry.lastMessageSenderId == me && !entry.seenBy.contains(*userId)
        && *readAt >= entry.lastMessageAt->addMSecs(-1000)) {
        e.seenBy.append(*userId);
        changed = true;
    }
    // nullopt tells the caller nothing changed.
    return changed ? std::optional(std::move(e)) : std::nullopt;
}

} // namespace tl::group_rules
