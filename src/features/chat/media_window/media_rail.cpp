/*
 * Shows a vertical rail of day headers and thumbnails for the media window. setItems builds rows_
 * from the payload through media_rules and turns each one into a painted HeaderRow or ItemRow that
 * the list view draws. ItemRow asks MediaRail for its thumbnail only while painting. requestThumb
 * tracks the loads in loading_, up to kMaxLoads of them. The loader's finished signal and
 * scrolling through cancelFarLoads free those places again. current_ is a payload index; rowOfItem
 * maps it to a row for the frame, the repaints and reveal.
 */
#include "src/features/chat/media_window/media_rail.h"

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/image_loader.h"

#include <QPainter>
#include <QPainterPath>

namespace tl {

using media_rules::RailRow;

namespace {

// The media window is dark whatever the app's theme: the rail's look is its own.
struct RailStyle {
    QColor background {0x12, 0x12, 0x14};
    QColor header {255, 255, 255, 160};
    QColor tile {0x26, 0x26, 0x2b};
    QColor placeholder {255, 255, 255, 120};
    QColor playDisc {0, 0, 0, 140};
    QColor current = AppColors::brandColor;
    QFont headerFont = appFont(12, QFont::DemiBold);
    qreal radius = 10;
    qreal thumbLeft = 12, thumbTop = 4;
};

const RailStyle& railStyle()
{
    // Built once, on first use, and shared by every row.
    static const RailStyle style;
    return style;
}

} // namespace

class MediaRail::HeaderRow : public list::ListRow {
public:
    explicit HeaderRow(QString label)
        : label_(std::move(label))
    {
    }
    void paint(QPainter& p, const list::RowPaintContext& c) const override
    {
        const RailStyle& s = railStyle();
        p.setFont(s.headerFont);
        p.setPen(s.header);
        // The label is inset 12 px at the sides and top and 6 px at the bottom.
        p.drawText(QRect(0, 0, c.width, c.height).adjusted(12, 12, -12, -6), Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

protected:
    QSize computeNaturalSize() const override { return {media_rules::kRailWidth, media_rules::kHeaderHeight}; }
    int computeHeight(int) const override { return media_rules::kHeaderHeight; }

private:
    QString label_;
};

class MediaRail::ItemRow : public list::ListRow {
public:
    ItemRow(MediaRail* rail, int item, int row)
        : rail_(rail)
        , item_(item)
        , row_(row)
    {
    }
    void paint(QPainter& p, const list::RowPaintContext&) const override
    {
        const RailStyle& s = railStyle();
        // item_ indexes items_, and row_ is this row's place in rows_; both are valid until the
        // next setItems rebuilds the rows.
        const MediaWindowItem& item = rail_->items_.at(item_);
        const QRectF thumb(s.thumbLeft, s.thumbTop, media_rules::kThumbSide, media_rules::kThumbSide);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(thumb, s.radius, s.radius);
        p.fillPath(clip, s.tile);
        if (!item.isVideo()) {
            const QImage image = ImageLoader::of(rail_)->peek(item.url, rail_->thumbWidth());
            if (!image.isNull()) {
                p.save();
                p.setClipPath(clip);
                // Expanding fills the whole square, and the rounded clip crops the overflow on the
                // longer side.
                const QSizeF size = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target(thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2,
                    size.width(), size.height());
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(target, image);
                p.restore();
            } else if (!rail_->requestThumb(item.url, row_)) {
                AppIcons::paint(&p, thumb.adjusted(48, 48, -48, -48), QStringLiteral("image"), s.placeholder);
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(s.playDisc);
            const QPointF c = thumb.center();
            p.drawEllipse(c, 16, 16);
            AppIcons::paint(
                &p, QRectF(c.x() - 9, c.y() - 9, 18, 18), QStringLiteral("play"), Qt::white, AppIcons::Style::Solid);
        }
        if (item_ == rail_->current_) {
            // Both rounded rects go into one path, and the default odd-even fill paints only the
            // 2.5 px band between them.
            QPainterPath ring;
            ring.addRoundedRect(thumb, s.radius, s.radius);
            ring.addRoundedRect(thumb.adjusted(2.5, 2.5, -2.5, -2.5), s.radius - 2, s.radius - 2);
            p.fillPath(ring, s.current);
        }
    }

protected:
    QSize computeNaturalSize() const override { return {media_rules::kRailWidth, media_rules::kItemHeight}; }
    int computeHeight(int) const override { return media_rules::kItemHeight; }

private:
    MediaRail* rail_; // asks for thumbnails as the row is painted
    int item_;
    int row_;
};

MediaRail::MediaRail(QWidget* parent)
    : list::ListView(parent)
{
    setFixedWidth(media_rules::kRailWidth);
    // The rail is exactly as wide as its rows: it scrolls by wheel and follows the current item.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setStickyEdge(list::Edge::Top);
    setContentPadding(media_rules::kRailTopSpace, 0);
    setEstimatedRowHeight(media_rules::kItemHeight);
    setBackgroundPainter([this](QPainter& p, const QRect& clip) { p.fillRect(clip, railStyle().background); });
    setSource(this);
    connect(this, &list::ListView::rowClicked, this, [this](int row, Qt::KeyboardModifiers) {
        // Header rows and out-of-range rows are ignored; an item row reports its payload index,
        // not its row.
        if (row >= 0 && row < rows_.size() && !rows_[row].header)
            emit itemSelected(rows_[row].index);
    });
    // A finished thumbnail frees its place and repaints the rail's visible part only (whose
    // rows then ask for the thumbnails that waited).
    connect(ImageLoader::of(this), &ImageLoader::finished, this, [this](const QString& url, int width) {
        // Only loads at the rail's own width hold a place. Finishes at other widths from the
        // shared loader still repaint, but do not touch loading_.
        if (width == thumbWidth())
            loading_.remove(url);
        viewport()->update();
    });
    connect(this, &list::ListView::scrolled, this, &MediaRail::cancelFarLoads);
}

MediaRail::~MediaRail() = default;

int MediaRail::thumbWidth() const
{
    // Thumbnails decode at device pixels, so one loader entry per pixel ratio.
    return int(media_rules::kThumbSide * devicePixelRatioF());
}

bool MediaRail::requestThumb(const QString& url, int row)
{
    // A URL already loading passes the cap, so a repaint joins its load instead of waiting.
    if (!loading_.contains(url) && loading_.size() >= kMaxLoads)
        return true; // waits for a free place
    const ImageLoader::State state = ImageLoader::of(this)->request(url, thumbWidth());
    // A Ready result takes no place. A Failed one returns false so that the placeholder shows.
    if (state == ImageLoader::State::Loading)
        loading_.insert(url, row);
    return state != ImageLoader::State::Failed;
}

void MediaRail::cancelFarLoads()
{
    // Rows more than a screen above or below the visible part give their place to nearer ones.
    const int margin = viewport()->height();
    const QRect near = viewport()->rect().adjusted(0, -margin, 0, margin);
    ImageLoader* loader = ImageLoader::of(this);
    for (auto it = loading_.begin(); it != loading_.end();) {
        if (near.intersects(rowRect(it.value()))) {
            ++it;
            continue;
        }
        loader->cancel(it.key(), thumbWidth());
        it = loading_.erase(it);
    }
}

void MediaRail::setItems(const QList<MediaWindowItem>& items, const QDate& today)
{
    ImageLoader* loader = ImageLoader::of(this);
    // The old loads are cancelled because their rows are about to be rebuilt.
    for (auto it = loading_.cbegin(); it != loading_.cend(); ++it)
        loader->cancel(it.key(), thumbWidth());
    loading_.clear();
    items_ = items;
    rows_ = media_rules::railRows(items, today);
    // The new items have no current one until setCurrent is called.
    current_ = -1;
    painted_.clear();
    painted_.reserve(size_t(rows_.size()));
    for (int i = 0; i < rows_.size(); ++i) {
        const RailRow& r = rows_[i];
        if (r.header)
            painted_.push_back(std::make_unique<HeaderRow>(r.label));
        else
            painted_.push_back(std::make_unique<ItemRow>(this, r.index, i));
        // Every row's height is known: the list places far rows (and reveals) exactly.
        painted_.back()->heightForWidth(media_rules::kRailWidth);
    }
    reset();
}

int MediaRail::rowOfItem(int index) const
{
    for (int i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].header && rows_[i].index == index)
            return i;
    }
    return -1;
}

void MediaRail::setCurrent(int index)
{
    // The old row is looked up before current_ changes, so both the old frame and the new frame
    // get repainted.
    const int before = rowOfItem(current_);
    current_ = index;
    updateRow(before);
    updateRow(rowOfItem(index));
}

void MediaRail::reveal()
{
    const int row = rowOfItem(current_);
    // A hidden rail does not scroll; 0.5 puts the row in the middle.
    if (row >= 0 && isVisible())
        scrollToRow(row, 0.5);
}

void MediaRail::retryFailed()
{
    ImageLoader* loader = ImageLoader::of(this);
    const int width = thumbWidth();
    for (const MediaWindowItem& item : items_) {
        // Only failed picture thumbnails with nothing decoded at rail width are evicted. The
        // repaint then makes their visible rows request again.
        if (!item.isVideo() && loader->peek(item.url, width).isNull() && loader->hasFailed(item.url))
            loader->evict(item.url);
    }
    viewport()->update();
}

} // namespace tl
