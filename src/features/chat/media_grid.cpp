/*
 * Shows media as a grid of square tiles inside a list view, where each list row is one line of
 * tiles. setTiles, or a resize that changes the column count, groups tiles_ into TileRows of
 * columns_ tiles. Each TileRow keeps its first index and count and reads its tiles back from the
 * grid when it paints. The tile side is the viewport width divided by chat_media::gridColumns, and
 * each line is one side tall. Pictures come from the ImageLoader at the tile's device-pixel width,
 * and its finished signal repaints the viewport so late images appear.
 */
#include "src/features/chat/media_grid.h"

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/chat_media_page.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace tl {

namespace {
constexpr qreal kTileInset = 2;
constexpr qreal kTileRadius = 6;
const QColor kVideoTile(0x1f, 0x1f, 0x23);

int sideFor(int width)
{
    // Integer division leaves the remainder unused at the right: if gridColumns gives 3 for a
    // width of 500, the side is 166 and 2 px are spare.
    return width / chat_media::gridColumns(width);
}
} // namespace

// One line of tiles: a picture cropped to fill (decoded at tile size), a dark tile with a play
// mark for a video.
class MediaGrid::TileRow : public list::ListRow {
public:
    TileRow(MediaGrid* grid, int first, int count)
        : grid_(grid)
        , first_(first)
        , count_(count)
    {
    }

    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const int side = sideFor(c.width);
        p.setRenderHint(QPainter::Antialiasing);
        ImageLoader* loader = ImageLoader::of(grid_);
        for (int k = 0; k < count_; ++k) {
            const QRect cell(k * side, 0, side, side);
            // Cells sit side by side from x = 0, and cells outside the area being repainted are
            // skipped.
            if (!cell.intersects(c.clip))
                continue;
            const MediaTile& tile = grid_->tiles_.at(first_ + k);
            const QRectF r = QRectF(cell).adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
            QPainterPath clip;
            clip.addRoundedRect(r, kTileRadius, kTileRadius);
            // The background is filled first, so a tile that is still loading or has failed shows
            // a rounded placeholder.
            p.fillPath(clip, tile.video ? kVideoTile : c.theme.scheme.surfaceContainerHighest);
            const QPointF centre = r.center();
            if (tile.video) {
                AppIcons::paint(&p, QRectF(centre.x() - 18, centre.y() - 18, 36, 36), u"play-circle"_s, Qt::white);
                continue;
            }
            // Asking at device-pixel width decodes the image at tile size rather than at full
            // size.
            const int width = int(r.width() * c.devicePixelRatio);
            const QImage image = loader->peek(tile.url, width);
            if (!image.isNull()) {
                p.save();
                p.setClipPath(clip);
                // The picture covers the whole tile: an 800×400 image on a 100×100 tile is drawn
                // at 200×100, centred, and the rounded clip cuts off the overflow.
                const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(
                    QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()),
                    image);
                p.restore();
            } else if (loader->request(tile.url, width) == ImageLoader::State::Failed) {
                AppIcons::paint(
                    &p, QRectF(centre.x() - 14, centre.y() - 14, 28, 28), u"image"_s, c.theme.scheme.onSurfaceVariant);
            }
        }
    }

    // The tile under the point, counted from 1.
    int actionAt(QPoint point, int width) const override
    {
        const int side = sideFor(width);
        // A side of zero would divide by zero below; points left of, above or below the tile
        // square hit no tile.
        if (side <= 0 || point.x() < 0 || point.y() < 0 || point.y() >= side)
            return 0;
        const int k = point.x() / side;
        // Points past the last tile of a short final line give 0. With side 100, x = 250 gives k =
        // 2, which returns 3 only if the line has three tiles.
        return k < count_ ? k + 1 : 0;
    }

protected:
    QSize computeNaturalSize() const override { return {count_ * 160, 160}; }
    int computeHeight(int width) const override { return sideFor(width); }

private:
    MediaGrid* grid_;
    int first_;
    int count_;
};

MediaGrid::MediaGrid(QWidget* parent)
    : list::ListView(parent)
{
    setStickyEdge(list::Edge::Top);
    setEstimatedRowHeight(160);
    setSource(this);
    connect(ImageLoader::of(this), &ImageLoader::finished, viewport(), qOverload<>(&QWidget::update));
    connect(this, &list::ListView::actionActivated, this, [this](int row, int action) {
        // With 4 columns, row 2 and action 3 give tile 10; action 0 means no tile was hit.
        const int index = row * columns_ + action - 1;
        if (action > 0 && index < tiles_.size())
            emit tileClicked(index);
    });
}

MediaGrid::~MediaGrid() = default;

int MediaGrid::tileSide() const
{
    return sideFor(viewport()->width());
}

QRect MediaGrid::tileRect(int index) const
{
    if (index < 0 || index >= tiles_.size())
        return {};
    const QRect line = rowRect(index / columns_);
    const int side = tileSide();
    return {(index % columns_) * side, line.top(), side, line.height()};
}

void MediaGrid::setTiles(QList<MediaTile> tiles)
{
    tiles_ = std::move(tiles);
    rebuildLines();
}

void MediaGrid::rebuildLines()
{
    lines_.clear();
    // Ceiling division: 10 tiles in 4 columns make 3 lines, and the last line holds 2 tiles.
    lines_.reserve(size_t((tiles_.size() + columns_ - 1) / columns_));
    const int width = viewport()->width();
    for (int first = 0; first < tiles_.size(); first += columns_) {
        lines_.push_back(std::make_unique<TileRow>(this, first, std::min<int>(columns_, int(tiles_.size()) - first)));
        // Heights are measured only once the viewport has a width.
        if (width > 0)
            lines_.back()->heightForWidth(width); // every line is as tall as a tile is wide
    }
    reset();
}

void MediaGrid::resizeEvent(QResizeEvent* event)
{
    const int columns = chat_media::gridColumns(viewport()->width());
    // With the same column count, every line keeps its tiles and only its height changes, so the
    // base resize is enough.
    if (columns == columns_) {
        list::ListView::resizeEvent(event);
        return;
    }
    // Other columns regroup the tiles into new lines: the first tile shown stays in view.
    const int shown = firstShownRow();
    const int firstTile = shown >= 0 ? shown * columns_ : 0;
    columns_ = columns;
    rebuildLines();
    list::ListView::resizeEvent(event);
    // Tile 0, or no shown row, needs no scroll.
    if (firstTile > 0)
        scrollToRow(firstTile / columns_);
}

} // namespace tl
