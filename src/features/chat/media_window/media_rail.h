#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include "src/features/chat/media_window/media_window_payload.h"
#include "src/features/chat/media_window/media_window_rules.h"

namespace tl {

// The media window's thumbnail rail: one QListView whose rows are day headers and items, the
// current item framed in the accent colour. Thumbnails are decoded at rail size × pixel ratio,
// asked for only as rows are painted (so only near the visible rows), at most kMaxLoads at a
// time; a load whose row scrolls more than a screen away is cancelled.
class MediaRail : public QListView {
    Q_OBJECT
public:
    explicit MediaRail(QWidget* parent = nullptr);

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
    class Model;
    class Delegate;
    // Starts (or joins) the thumbnail load of `row`'s picture unless the loads are at their cap;
    // what request() said, or Loading while it waits for a free place.
    int thumbWidth() const;
    bool requestThumb(const QString& url, int row);
    void cancelFarLoads();
    Model* model_ = nullptr;
    QList<MediaWindowItem> items_;
    QList<media_rules::RailRow> rows_;
    int current_ = -1;
    QHash<QString, int> loading_;
};

} // namespace tl
