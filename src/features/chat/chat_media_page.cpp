#include "src/features/chat/chat_media_page.h"

#include "src/features/chat/media_viewers/image_viewer_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/state_views.h"
#include "src/features/chat/providers/chat_media_provider.h"
#include "src/features/chat/widgets/bubble_openers.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace chat_media {

int gridColumns(int width)
{
    return qBound(3, width / 160, 10);
}

QString fileIcon(const QString& m)
{
    if (m.startsWith(u"image/"_s))
        return u"image"_s;
    if (m.startsWith(u"video/"_s))
        return u"play-circle"_s;
    if (m.startsWith(u"audio/"_s))
        return u"music-note"_s;
    if (m.contains(u"pdf"_s))
        return u"file-text"_s;
    if (m.contains(u"zip"_s) || m.contains(u"compressed"_s))
        return u"file-zip"_s;
    if (m.contains(u"word"_s) || m.contains(u"document"_s))
        return u"file-text"_s;
    if (m.contains(u"sheet"_s) || m.contains(u"excel"_s))
        return u"table"_s;
    return u"file"_s;
}

QString linkTitle(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
}

} // namespace chat_media

namespace {

enum Role { KindRole = Qt::UserRole + 1 };

// The three lists of the page as one model per list: the grid's tiles and the two card lists.
class ListModel : public QAbstractListModel {
public:
    struct Row {
        QString icon;
        QString title;
        QString subtitle;
        QString url;
        bool video = false;
    };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Row> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const Row& row(int i) const { return rows_.at(i); }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid())
            return rows_.at(index.row()).title;
        return {};
    }

private:
    QList<Row> rows_;
};

// Square tiles: the picture cropped to fill (decoded at tile size), a dark tile with a play
// mark for a video.
class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(QListView* view, ListModel* model)
        : QStyledItemDelegate(view)
        , view_(view)
        , model_(model)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return view_->gridSize(); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& row = model_->row(index.row());
        const QRectF r = QRectF(option.rect).adjusted(2, 2, -2, -2);
        const AppTheme& theme = AppTheme::of(view_);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(r, 6, 6);
        p->fillPath(clip, row.video ? QColor(0x1f, 0x1f, 0x23) : theme.scheme.surfaceContainerHighest);
        const QPointF c = r.center();
        if (row.video) {
            AppIcons::paint(p, QRectF(c.x() - 18, c.y() - 18, 36, 36), u"play-circle"_s, Qt::white);
        } else {
            const int width = int(r.width() * p->device()->devicePixelRatioF());
            ImageLoader* loader = ImageLoader::of(view_);
            const QImage image = loader->peek(row.url, width);
            if (!image.isNull()) {
                p->setClipPath(clip);
                const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawImage(
                    QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()), image);
            } else if (loader->request(row.url, width) == ImageLoader::State::Failed) {
                AppIcons::paint(p, QRectF(c.x() - 14, c.y() - 14, 28, 28), u"image"_s, theme.scheme.onSurfaceVariant);
            }
        }
        p->restore();
    }

private:
    QListView* view_;
    ListModel* model_;
};

// One card of the file and link lists: a green-tinted icon tile, title over muted subtitle, a chevron.
class CardDelegate : public QStyledItemDelegate {
public:
    CardDelegate(QListView* view, ListModel* model, int subtitleLines)
        : QStyledItemDelegate(view)
        , view_(view)
        , model_(model)
        , lines_(subtitleLines)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {200, lines_ > 1 ? 84 : 68};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& row = model_->row(index.row());
        const AppTheme& theme = AppTheme::of(view_);
        const QRectF card = QRectF(option.rect).adjusted(12, 4, -12, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(option.state.testFlag(QStyle::State_MouseOver) ? theme.scheme.surfaceContainerHigh
                                                                   : theme.scheme.surfaceContainerLow);
        p->drawRoundedRect(card, 12, 12);
        const QColor green(0x0E, 0x9F, 0x5D);
        const QRectF tile(card.left() + 12, card.center().y() - 20, 40, 40);
        QColor tint = green;
        tint.setAlphaF(0.12f);
        p->setBrush(tint);
        p->drawRoundedRect(tile, 10, 10);
        AppIcons::paint(p, tile.adjusted(10, 10, -10, -10), row.icon, green);
        const qreal textLeft = tile.right() + 12;
        const qreal textWidth = card.right() - 36 - textLeft;
        QFont f = view_->font();
        f.setBold(true);
        p->setFont(f);
        p->setPen(theme.scheme.onSurface);
        const QFontMetricsF fm(f);
        p->drawText(QRectF(textLeft, card.top() + 12, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(row.title, Qt::ElideRight, textWidth));
        f.setBold(false);
        p->setFont(f);
        p->setPen(theme.scheme.onSurfaceVariant);
        const QFontMetricsF sm(f);
        QString subtitle = row.subtitle;
        if (lines_ == 1)
            subtitle = sm.elidedText(subtitle, Qt::ElideRight, textWidth);
        p->drawText(QRectF(textLeft, card.top() + 14 + fm.height(), textWidth, sm.height() * lines_),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, subtitle);
        AppIcons::paint(p, QRectF(card.right() - 30, card.center().y() - 9, 18, 18), u"caret-right"_s,
            theme.scheme.onSurfaceVariant);
        p->restore();
    }

private:
    QListView* view_;
    ListModel* model_;
    int lines_;
};

QListView* makeList(QWidget* parent)
{
    auto* v = new QListView(parent);
    v->setFrameShape(QFrame::NoFrame);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setMouseTracking(true);
    v->setUniformItemSizes(true);
    return v;
}

// The grid lays its tiles out in as many columns as the width allows.
class MediaGrid : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const int w = viewport()->width();
        const int side = w / chat_media::gridColumns(w);
        setGridSize(QSize(side, side));
        QListView::resizeEvent(event);
    }
};

} // namespace

class ChatMediaPage::Rows {
public:
    QList<ChatMediaItem> media;
    ListModel* grid = nullptr;
    ListModel* files = nullptr;
    ListModel* links = nullptr;
};

ChatMediaPage::ChatMediaPage(state::ProviderContainer& container, QString groupId, int tab, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , groupId_(std::move(groupId))
    , rows_(std::make_unique<Rows>())
{
    setObjectName(u"ChatMediaPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(u"Phương tiện, tệp & liên kết"_s, this);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    title->setContentsMargins(16, 12, 16, 4);
    column->addWidget(title);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(12, 4, 12, 8);
    auto* group = new QButtonGroup(this);
    const QString names[3] = {u"Phương tiện"_s, u"Tệp"_s, u"Liên kết"_s};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(names[i], this);
        b->setCheckable(true);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        group->addButton(b, i);
        strip->addWidget(b, 1);
        tabs_[i] = b;
    }
    column->addLayout(strip);
    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);
    body_->addWidget(new LoadingView(body_));
    const QString id = groupId_;
    state::ProviderContainer* c = &container_;
    body_->addWidget(new ErrorView(
        u"Không tải được nội dung"_s, [c, id] { c->invalidate(chatMediaProvider(id)); }, body_));
    pages_ = new QStackedWidget(body_);
    body_->addWidget(pages_);

    auto* gridPage = new QStackedWidget(pages_);
    grid_ = new MediaGrid(gridPage);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows_->grid = new ListModel(grid_);
    grid_->setModel(rows_->grid);
    grid_->setItemDelegate(new TileDelegate(grid_, rows_->grid));
    gridPage->addWidget(new EmptyState(u"image"_s, u"Chưa có ảnh hoặc video nào"_s, {}, nullptr, gridPage));
    gridPage->addWidget(grid_);
    connect(ImageLoader::of(grid_), &ImageLoader::finished, grid_->viewport(), qOverload<>(&QWidget::update));
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& i) { openMedia(i.row()); });

    const auto listPage
        = [this](QListView*& view, ListModel*& model, const QString& icon, const QString& empty, int lines) {
              auto* page = new QStackedWidget(pages_);
              view = makeList(page);
              model = new ListModel(view);
              view->setModel(model);
              view->setItemDelegate(new CardDelegate(view, model, lines));
              page->addWidget(new EmptyState(icon, empty, {}, nullptr, page));
              page->addWidget(view);
              connect(view, &QListView::clicked, this,
                  [this, model](const QModelIndex& i) { openUrl(model->row(i.row()).url); });
              return page;
          };
    pages_->addWidget(gridPage);
    pages_->addWidget(listPage(files_, rows_->files, u"file-text"_s, u"Chưa có tệp nào"_s, 1));
    pages_->addWidget(listPage(links_, rows_->links, u"link"_s, u"Chưa có liên kết nào"_s, 2));
    connect(group, &QButtonGroup::idClicked, this, &ChatMediaPage::setTab);
    setTab(tab);

    state::watch(this, container_, chatMediaProvider(groupId_), [this](const state::AsyncValue<ChatMediaBundle>& v) {
        if (v.hasValue())
            showBundle(v.value());
        else
            body_->setCurrentIndex(v.hasError() ? 1 : 0);
    });
}

ChatMediaPage::~ChatMediaPage() = default;

int ChatMediaPage::currentTab() const
{
    return pages_->currentIndex();
}

void ChatMediaPage::setTab(int tab)
{
    tab = qBound(0, tab, 2);
    pages_->setCurrentIndex(tab);
    for (int i = 0; i < 3; ++i) {
        tabs_[i]->setChecked(i == tab);
        QFont f = tabs_[i]->font();
        f.setBold(i == tab);
        tabs_[i]->setFont(f);
    }
}

void ChatMediaPage::showBundle(const ChatMediaBundle& bundle)
{
    rows_->media = bundle.media;
    QList<ListModel::Row> tiles;
    for (const auto& m : bundle.media)
        tiles.append({.url = m.metadata.url, .video = m.isVideo()});
    rows_->grid->setRows(tiles);
    QList<ListModel::Row> files;
    for (const auto& m : bundle.files) {
        files.append({.icon = chat_media::fileIcon(m.metadata.mimeType),
            .title = m.metadata.fileName,
            .subtitle = Formatters::fileSize(m.metadata.fileSize) + u" · "_s + Formatters::date(m.createdAt),
            .url = m.metadata.url});
    }
    rows_->files->setRows(files);
    QList<ListModel::Row> links;
    for (const auto& l : bundle.links)
        links.append({.icon = u"link"_s, .title = chat_media::linkTitle(l.url), .subtitle = l.url, .url = l.url});
    rows_->links->setRows(links);
    static_cast<QStackedWidget*>(pages_->widget(0))->setCurrentIndex(tiles.isEmpty() ? 0 : 1);
    static_cast<QStackedWidget*>(pages_->widget(1))->setCurrentIndex(files.isEmpty() ? 0 : 1);
    static_cast<QStackedWidget*>(pages_->widget(2))->setCurrentIndex(links.isEmpty() ? 0 : 1);
    body_->setCurrentIndex(2);
}

void ChatMediaPage::openMedia(int row)
{
    if (row < 0 || row >= rows_->media.size())
        return;
    const ChatMediaItem& item = rows_->media[row];
    if (item.isVideo()) {
        openUrl(item.metadata.url);
        return;
    }
    // The chat's pictures in the in-app viewer, newest first as the grid shows them.
    QList<ChatMediaItem> images;
    for (const ChatMediaItem& m : std::as_const(rows_->media))
        if (!m.isVideo())
            images.append(m);
    openImageViewer(this, groupId_, images, item.id);
}

// Addresses come from other members' messages: only web addresses are launched.
void ChatMediaPage::openUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        return;
    if (const auto opener = container_.read(linkOpenerProvider))
        opener->open(parsed);
}

} // namespace tl
