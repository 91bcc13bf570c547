#pragma once

#include <QFont>
#include <QPointer>
#include <QString>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_row.h"
#include "src/features/chat/widgets/message_seen_avatars.h"

namespace tl {

class ImageLoader;

// What one conversation row shows, decided by its owner from the entry, the drafts and the user.
struct GroupTileData {
    QString groupId;
    QString name;
    QString avatarUrl;
    QString fallbackIcon; // without a picture; empty for direct chats (initials)
    QString preview; // the preview line, or the draft when `draft`
    bool draft = false;
    QString time;
    qint64 unread = 0;
    bool pinned = false;
    bool muted = false;
    bool online = false; // a direct chat whose peer is online
    QList<SeenReader> seen;

    bool operator==(const GroupTileData& o) const
    {
        return groupId == o.groupId && name == o.name && avatarUrl == o.avatarUrl && fallbackIcon == o.fallbackIcon
            && preview == o.preview && draft == o.draft && time == o.time && unread == o.unread && pinned == o.pinned
            && muted == o.muted && online == o.online && seenIds(seen) == seenIds(o.seen);
    }
    static QStringList seenIds(const QList<SeenReader>& readers);
};

// One conversation of the chat list, painted: accent bar, avatar, name with pin and mute marks,
// time, the preview or draft line, seen faces and the unread badge. Fixed height.
class GroupTile : public list::ListRow {
public:
    // The "…" button that takes the time's place while the pointer is over the row (wide layouts).
    static constexpr int kMoreAction = 1;

    GroupTile(GroupTileData data, const ChatRowStyle& style, QPointer<ImageLoader> images);

    const GroupTileData& data() const { return data_; }
    // `scrollbarGutter` is the list's, so the button lines up with the time it replaces.
    void setHoverMenu(bool on, qreal scrollbarGutter)
    {
        hoverMenu_ = on;
        gutter_ = scrollbarGutter;
    }
    bool hasHoverMenu() const { return hoverMenu_; }
    // The unread accent bar's share of its width: 1 with unread messages, 0 without, between the
    // two while the owner animates a change.
    void setAccent(qreal share) { accent_ = share; }
    qreal accent() const { return accent_; }
    // Where the "…" button sits in a row of this width, in row coordinates.
    QRectF moreButtonRect(int width, qreal scrollbarGutter) const;
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    int actionAt(QPoint point, int width) const override;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    GroupTileData data_;
    ChatRowStyle s_;
    QPointer<ImageLoader> images_;
    MessageSeenAvatars seen_;
    QFont nameFont_, previewFont_, timeFont_;
    bool hoverMenu_ = false;
    qreal gutter_ = 0;
    qreal accent_ = 0;
};

} // namespace tl
