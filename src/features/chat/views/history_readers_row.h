#pragma once

#include "src/core/widgets/list/list_row.h"
#include "src/features/chat/widgets/message_seen_avatars.h"
#include "src/features/chat/widgets/row_tooltips.h"

#include <optional>

namespace tl {

class ImageLoader;

// The faces of the members who have read up to the message above, at the row's right end.
class HistoryReadersRow : public list::ListRow {
public:
    HistoryReadersRow(QList<SeenReader> readers, ImageLoader* images);
    // The faces' action: who has read (outside the bubbles' own actions).
    static constexpr int kSeenByAction = 0x7F;

    const MessageSeenAvatars& avatars() const { return avatars_; }
    void paint(QPainter& painter, const list::RowPaintContext& context) const override;
    int actionAt(QPoint point, int width) const override;
    // A face's name, or the names behind the "+N" disc, after a 300 ms rest or a held press.
    std::optional<RowTip> tipAt(QPoint point, int width) const;

protected:
    QSize computeNaturalSize() const override;
    int computeHeight(int width) const override;

private:
    QRectF cluster(int width) const;
    MessageSeenAvatars avatars_;
    ImageLoader* images_ = nullptr;
};

} // namespace tl
