/*
 * Makes changed copies of chat-list entries and previews and derives what the list shows: name,
 * avatar, mute state, sort time and preview source. compareForList orders entries by pin state and
 * pin time, then by sortTime.
 */
#include "src/core/models/group_with_preview.h"

namespace tl {

MessagePreview MessagePreview::copyWith(const Changes& c) const
{
    MessagePreview p = *this;
    if (c.content)
        p.content = c.content;
    if (c.contentType)
        p.contentType = c.contentType;
    // metadata is doubly optional: a given empty inner optional clears the preview's metadata.
    if (c.metadata)
        p.metadata = *c.metadata;
    if (c.recalled)
        p.recalled = *c.recalled;
    return p;
}

GroupWithPreview GroupWithPreview::copyWith(const Changes& c) const
{
    GroupWithPreview g = *this;
    if (c.dmPeerLastReadAt)
        g.dmPeerLastReadAt = *c.dmPeerLastReadAt;
    // Only a given text replaces the content, so the last message's content can be changed but not
    // cleared.
    if (c.lastMessageContent)
        g.lastMessageContent = c.lastMessageContent;
    if (c.lastMessageContentType)
        g.lastMessageContentType = c.lastMessageContentType;
    if (c.lastMessageId)
        g.lastMessageId = *c.lastMessageId;
    if (c.lastMessageMetadata)
        g.lastMessageMetadata = *c.lastMessageMetadata;
    if (c.lastMessageRecalled)
        g.lastMessageRecalled = *c.lastMessageRecalled;
    if (c.muted)
        g.muted = *c.muted;
    if (c.mutedUntil)
        g.mutedUntil = *c.mutedUntil;
    if (c.pinned)
        g.pinned = *c.pinned;
    if (c.pinnedAt)
        g.pinnedAt = *c.pinnedAt;
    if (c.seenBy)
        g.seenBy = *c.seenBy;
    if (c.tagId)
        g.tagId = *c.tagId;
    if (c.topicPost)
        g.topicPost = *c.topicPost;
    if (c.unreadCount)
        g.unreadCount = *c.unreadCount;
    return g;
}

QString GroupWithPreview::displayName() const
{
    // A direct chat shows its peer's name, with a fixed fallback when the peer's name is missing,
    // and never the group's own name.
    if (isDm())
        return dmPeerDisplayName.value_or(QStringLiteral("Tin nhắn riêng"));
    return group.name;
}

std::optional<QString> GroupWithPreview::displayAvatar() const
{
    return isDm() ? dmPeerAvatarUrl : group.avatarUrl;
}

bool GroupWithPreview::isMuted() const
{
    return isMuted(QDateTime::currentDateTime());
}

bool GroupWithPreview::isMuted(const QDateTime& now) const
{
    // Muted with no end time stays muted. With an end time it counts only while that time is later
    // than now, so an end time of 09:00 checked at 10:00 reads as not muted.
    return muted && (!mutedUntil || *mutedUntil > now);
}

QDateTime GroupWithPreview::sortTime() const
{
    // Falls back to the group's creation time, and then to the epoch, so entries with no time sort
    // after all timed ones.
    if (lastMessageAt)
        return *lastMessageAt;
    if (group.createdAt)
        return *group.createdAt;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

MessagePreview GroupWithPreview::previewSource() const
{
    // A topic group with a topic post previews that post. Otherwise the preview is built from the
    // last-message fields.
    if (isTopicGroup() && topicPost)
        return *topicPost;
    MessagePreview p;
    p.id = lastMessageId;
    p.content = lastMessageContent;
    p.contentType = lastMessageContentType;
    p.sender = lastMessageSender;
    p.senderId = lastMessageSenderId;
    p.recalled = lastMessageRecalled;
    p.metadata = lastMessageMetadata;
    return p;
}

namespace {

int laterFirst(qint64 a, qint64 b)
{
    // Returns -1 when a is later, so newer items come first.
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

int GroupWithPreview::compareForList(const GroupWithPreview& a, const GroupWithPreview& b)
{
    if (a.pinned != b.pinned)
        return a.pinned ? -1 : 1;
    // Two pins are compared by pin time only when both have one. For pins at 10:00 and 09:00 the
    // result is -1. If either pin has no time, latest activity decides.
    if (a.pinned && b.pinned && a.pinnedAt && b.pinnedAt)
        return laterFirst(a.pinnedAt->toMSecsSinceEpoch(), b.pinnedAt->toMSecsSinceEpoch());
    return laterFirst(a.sortTime().toMSecsSinceEpoch(), b.sortTime().toMSecsSinceEpoch());
}

} // namespace tl
