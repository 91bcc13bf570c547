/*
 * Flattens channels into list lines grouped by tag. Each tag, in the given order, gets a header
 * followed by its channels, or by a hint when it has none. Channels whose tag id matches no tag go
 * into a trailing untagged section. For tags A and B and channels 0 (A), 1 (no tag) and 2 (A), the
 * lines are: header A with count 2, channel 0, channel 2, header B with count 0, the hint, the
 * untagged header, channel 1.
 */
#include "src/features/chat/views/channel_sections.h"

#include <QHash>

namespace tl {

QList<ChannelEntry> channelEntries(
    const QList<GroupWithPreview>& channels, const QList<ChatTag>& tags, bool untaggedCollapsed)
{
    QList<ChannelEntry> out;
    const auto channelRow = [](int i) { return ChannelEntry {.kind = ChannelEntry::Kind::Channel, .channel = i}; };
    if (tags.isEmpty()) {
        for (int i = 0; i < channels.size(); ++i)
            out.append(channelRow(i));
        return out;
    }
    // Maps each tag id to its position. With a duplicated id, QHash keeps the later tag, so the
    // earlier tag's section stays empty.
    QHash<QString, int> tagIndex;
    for (int t = 0; t < tags.size(); ++t)
        tagIndex.insert(tags[t].id, t);
    QList<QList<int>> buckets(tags.size());
    QList<int> untagged;
    for (int i = 0; i < channels.size(); ++i) {
        const auto& id = channels[i].tagId;
        const auto it = id ? tagIndex.constFind(*id) : tagIndex.constEnd();
        if (it != tagIndex.constEnd())
            buckets[*it].append(i);
        else
            untagged.append(i);
    }
    // The untagged section passes -1, so its header is never first or last and never gets a hint.
    const auto section = [&](const QString& title, const QList<int>& bucket, bool collapsed, int tag) {
        qint64 unread = 0;
        for (int i : bucket)
            unread += channels[i].unreadCount;
        out.append({.kind = ChannelEntry::Kind::Header,
            .tag = tag,
            .title = title,
            .count = int(bucket.size()),
            .unread = unread,
            .collapsed = collapsed,
            .first = tag == 0,
            .last = tag >= 0 && tag == tags.size() - 1});
        // A collapsed section keeps its header, with count and unread, but shows no hint and no
        // channels.
        if (collapsed)
            return;
        if (bucket.isEmpty() && tag >= 0)
            out.append({.kind = ChannelEntry::Kind::Hint, .tag = tag, .title = kChannelHint});
        for (int i : bucket)
            out.append(channelRow(i));
    };
    for (int t = 0; t < tags.size(); ++t)
        section(tags[t].name, buckets[t], tags[t].collapsed, t);
    if (!untagged.isEmpty())
        section(QStringLiteral("Chưa gắn tag"), untagged, untaggedCollapsed, -1);
    return out;
}

} // namespace tl
