#pragma once

#include <QDate>
#include <QHash>

#include <memory>
#include <vector>

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/media_window/media_window_payload.h"
#include "src/features/chat/media_window/media_window_rules.h"

namespace tl {

// The media window's thumbnail rail: a painted list whose rows are day headers and items, the
// current item framed in the accent colour. Thumbnails are decoded at rail size × pixel ratio,
// asked for only as rows are painted (so only the visible rows), at most kMaxLoads at a time; a
// load whose row scrolls more than a screen away is cancelled.
class MediaRail : public list::ListView, private list::ListSource {
    Q_OBJECT
public:
    explicit MediaRail(QWidget* parent = nullptr);
    ~MediaRail() override;

    void setItems(const QList<MediaWindowItem>& items, const QDate& today);
    void setCurrent(int index);
    int current() const { return current_; }
    const QList<media_rules::RailRow>& rows() const { return rows_; }
    // The row of payload item `index` (-1 when none).
    int rowOfItem(int index) const;
    // Scrolls the current item's row to the middle.
    void reveal();
    // Thumbnails whose load failed load again.
    void retryFailed();
    static constexpr int kMaxLoads = 6;
    // The thumbnails being loaded now, by URL with their rows.
    const QHash<QString, int>& loadingThumbs() const { return loading_; }

signals:
    void itemSelected(int index);

private:
    class HeaderRow;
    class ItemRow;
    int rowCount() const override { return int(painted_.size()); }
    const list::ListRow& rowAt(int index) const override { return *painted_[size_t(index)]; }
    int thumbWidth() const;
    // Starts (or joins) the thumbnail load of `row`'s picture unless the loads are at their cap;
    // false once the load has failed.
    bool requestThumb(const QString& url, int row);
    void cancelFarLoads();

    QList<MediaWindowItem> items_;
    QList<media_rules::RailRow> rows_;
    std::vector<std::unique_ptr<list::ListRow>> painted_;
    int current_ = -1;
    QHash<QString, int> loading_;
};

} // namespace tl
