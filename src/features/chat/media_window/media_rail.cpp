#include "src/features/chat/media_window/media_rail.h"

#include "src/core/theme/app_icons.h"
#include "src/core/widgets/image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace tl {

using media_rules::RailRow;

class MediaRail::Model : public QAbstractListModel {
public:
    explicit Model(MediaRail* rail)
        : QAbstractListModel(rail)
        , rail_(rail)
    {
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rail_->rows_.size()); }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void changed(int row)
    {
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const auto& rows = rail_->rows_;
        if (!index.isValid() || index.row() >= rows.size() || rows[index.row()].header)
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    MediaRail* rail_;
};

class MediaRail::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(MediaRail* rail)
        : QStyledItemDelegate(rail)
        , rail_(rail)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const RailRow& row = rail_->rows_.at(index.row());
        // The list's top space belongs to its first row, always a header.
        const int top = index.row() == 0 ? media_rules::kRailTopSpace : 0;
        return {media_rules::kRailWidth, top + (row.header ? media_rules::kHeaderHeight : media_rules::kItemHeight)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RailRow& row = rail_->rows_.at(index.row());
        QRect r = option.rect;
        if (index.row() == 0)
            r.setTop(r.top() + media_rules::kRailTopSpace);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.header) {
            QFont f = option.font;
            f.setPixelSize(12);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            p->setPen(QColor(255, 255, 255, 160));
            p->drawText(r.adjusted(12, 12, -12, -6), Qt::AlignLeft | Qt::AlignVCenter, row.label);
            p->restore();
            return;
        }
        const MediaWindowItem& item = rail_->items_.at(row.index);
        const QRectF thumb(r.left() + 12, r.top() + 4, media_rules::kThumbSide, media_rules::kThumbSide);
        QPainterPath clip;
        clip.addRoundedRect(thumb, 10, 10);
        p->fillPath(clip, QColor(0x26, 0x26, 0x2b));
        if (!item.isVideo()) {
            const int width = rail_->thumbWidth();
            ImageLoader* loader = ImageLoader::of(rail_);
            const QImage image = loader->peek(item.url, width);
            if (!image.isNull()) {
                p->setClipPath(clip);
                const QSizeF size = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target(thumb.center().x() - size.width() / 2, thumb.center().y() - size.height() / 2,
                    size.width(), size.height());
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawImage(target, image);
                p->setClipping(false);
            } else if (!rail_->requestThumb(item.url, index.row())) {
                AppIcons::paint(
                    p, thumb.adjusted(48, 48, -48, -48), QStringLiteral("image"), QColor(255, 255, 255, 120));
            }
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 140));
            const QPointF c = thumb.center();
            p->drawEllipse(c, 16, 16);
            AppIcons::paint(
                p, QRectF(c.x() - 9, c.y() - 9, 18, 18), QStringLiteral("play"), Qt::white, AppIcons::Style::Solid);
        }
        if (row.index == rail_->current_) {
            QPainterPath ring;
            ring.addRoundedRect(thumb, 10, 10);
            ring.addRoundedRect(thumb.adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
            p->fillPath(ring, QColor(0x0E, 0x9F, 0x5D));
        }
        p->restore();
    }

private:
    MediaRail* rail_;
};

MediaRail::MediaRail(QWidget* parent)
    : QListView(parent)
{
    model_ = new Model(this);
    setModel(model_);
    setItemDelegate(new Delegate(this));
    setFixedWidth(media_rules::kRailWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rail is exactly as wide as its rows: it scrolls by wheel and follows the current item.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0x12, 0x12, 0x14));
    setPalette(pal);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < rows_.size() && !rows_[index.row()].header)
            emit itemSelected(rows_[index.row()].index);
    });
    // A finished thumbnail frees its place and repaints the rail's visible part only (whose
    // rows then ask for the thumbnails that waited).
    connect(ImageLoader::of(this), &ImageLoader::finished, this, [this](const QString& url, int width) {
        if (width == thumbWidth())
            loading_.remove(url);
        viewport()->update();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaRail::cancelFarLoads);
}

int MediaRail::thumbWidth() const
{
    return int(media_rules::kThumbSide * devicePixelRatioF());
}

bool MediaRail::requestThumb(const QString& url, int row)
{
    if (!loading_.contains(url) && loading_.size() >= kMaxLoads)
        return true; // waits for a free place
    const ImageLoader::State state = ImageLoader::of(this)->request(url, thumbWidth());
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
        if (near.intersects(visualRect(model_->index(it.value())))) {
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
    for (auto it = loading_.cbegin(); it != loading_.cend(); ++it)
        loader->cancel(it.key(), thumbWidth());
    loading_.clear();
    items_ = items;
    rows_ = media_rules::railRows(items, today);
    current_ = -1;
    model_->reset();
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
    const int before = rowOfItem(current_);
    current_ = index;
    model_->changed(before);
    model_->changed(rowOfItem(index));
}

void MediaRail::reveal()
{
    const int row = rowOfItem(current_);
    if (row >= 0 && isVisible())
        scrollTo(model_->index(row), QAbstractItemView::PositionAtCenter);
}

void MediaRail::retryFailed()
{
    ImageLoader* loader = ImageLoader::of(this);
    const int width = int(media_rules::kThumbSide * devicePixelRatioF());
    for (const MediaWindowItem& item : items_) {
        if (!item.isVideo() && loader->peek(item.url, width).isNull() && loader->hasFailed(item.url))
            loader->evict(item.url);
    }
    viewport()->update();
}

} // namespace tl
