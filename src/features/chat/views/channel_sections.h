#pragma once

#include "src/core/models/chat_tag.h"
#include "src/core/models/group_with_preview.h"

#include <QList>
#include <QString>

namespace tl {

// One line of the notification channel list: a section header, the hint under an empty tag, or
// a channel (an index into the channels given).
struct ChannelEntry {
    enum class Kind { Header, Hint, Channel };
    Kind kind = Kind::Channel;
    int channel = -1;
    int tag = -1; // a header's tag (index into the tags); -1 for "Chưa gắn tag"
    QString title;
    int count = 0;
    qint64 unread = 0;
    bool collapsed = false;
    bool first = false, last = false;
    bool operator==(const ChannelEntry&) const = default;
};

// The channels in sections per tag, in the tags' order (a channel whose tag is none of them is
// untagged); then, only when it has channels, "Chưa gắn tag". Without tags: the channels alone.
QList<ChannelEntry> channelEntries(
    const QList<GroupWithPreview>& channels, const QList<ChatTag>& tags, bool untaggedCollapsed);

inline const QString kChannelHint = QStringLiteral("Chưa có kênh nào — nhấn giữ một kênh rồi chọn \"Gắn tag\".");

} // namespace tl
