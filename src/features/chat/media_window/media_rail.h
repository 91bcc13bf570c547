#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QListView>
#include <QStyledItemDelegate>

#include "src/features/chat/media_window/media_window_payload.h"
#include "src/features/chat/media_window/media_window_rules.h"

namespace tl {

// The media window's thumbnail rail: one QListView whose rows are day headers and items, the
// current item framed in the accent colour. Thumbnails are decoded at rail size × pixel ratio,
// asked for only as rows are painted (so only near the visible rows).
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

signals:
    void itemSelected(int index);

private:
    class Model;
    class Delegate;
    Model* model_ = nullptr;
    QList<MediaWindowItem> items_;
    QList<media_rules::RailRow> rows_;
    int current_ = -1;
};

} // namespace tl
