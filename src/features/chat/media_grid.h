#pragma once

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tl {

struct MediaTile {
    QString url;
    bool video = false;
};

// A chat's pictures and videos as square tiles, as many columns as the width allows
// (chat_media::gridColumns). Each list row is one line of tiles, hit-tested per tile; pictures
// are decoded at tile size and asked for only as their line is painted.
class MediaGrid : public list::ListView, private list::ListSource {
    Q_OBJECT
public:
    explicit MediaGrid(QWidget* parent = nullptr);
    ~MediaGrid() override;

    void setTiles(QList<MediaTile> tiles);
    int tileCount() const { return int(tiles_.size()); }
    int columns() const { return columns_; }
    int tileSide() const;
    // Where tile `index` is, in viewport coordinates.
    QRect tileRect(int index) const;

signals:
    void tileClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TileRow;
    int rowCount() const override { return int(lines_.size()); }
    const list::ListRow& rowAt(int index) const override { return *lines_[size_t(index)]; }
    void rebuildLines();

    QList<MediaTile> tiles_;
    std::vector<std::unique_ptr<list::ListRow>> lines_;
    int columns_ = 3;
};

} // namespace tl
