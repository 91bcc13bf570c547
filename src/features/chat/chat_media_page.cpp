/*
 * Shows a chat's pictures and videos, files and links under three tabs, all fed by one watched
 * provider for the group. The body stack switches between loading (0), error (1) and content (2).
 * The content stack holds one page per tab, and each page is itself a stack of an empty state (0)
 * and its view (1). showBundle fills all three views from a bundle and keeps its media for
 * openMedia, while setTab keeps the buttons and pages in step. Pictures open in the image viewer;
 * videos, files and links go through openUrl, which only launches http or https addresses.
 */
#include "src/features/chat/chat_media_page.h"

#include "src/features/chat/media_card_list.h"
#include "src/features/chat/media_grid.h"
#include "src/features/chat/media_viewers/image_viewer_page.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/utils/formatters.h"
#include "src/core/widgets/state_views.h"
#include "src/features/chat/providers/chat_media_provider.h"
#include "src/features/chat/widgets/bubble_openers.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace chat_media {

int gridColumns(int width)
{
    // For example, a width of 800 gives 5 columns, 300 gives 1 (raised to 3), and 2000 gives 12
    // (capped at 10).
    return qBound(3, width / 160, 10);
}

// Order matters and matching is case-sensitive. A spreadsheet type such as
// "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" contains "document", so it
// gets file-text before the "sheet" rule is reached.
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
    // Parsed tolerantly. An invalid URL, or text with no host, is shown as given.
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
}

} // namespace chat_media

// The last bundle's media, in the same order as the grid's tiles, so a clicked row indexes
// straight into it.
class ChatMediaPage::Rows {
public:
    QList<ChatMediaItem> media;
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
    // A QButtonGroup is exclusive by default. Ids 0…2 equal the page indices that setTab uses.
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
    // The order of addWidget fixes the indices the watcher and showBundle use: loading 0, error 1,
    // content 2.
    body_->addWidget(new LoadingView(body_));
    // The retry captures a copy of the id and a pointer to the container instead of this, and only
    // invalidates the provider. The watcher then shows the result.
    const QString id = groupId_;
    state::ProviderContainer* c = &container_;
    body_->addWidget(new ErrorView(
        u"Không tải được nội dung"_s, [c, id] { c->invalidate(chatMediaProvider(id)); }, body_));
    pages_ = new QStackedWidget(body_);
    body_->addWidget(pages_);

    auto* gridPage = new QStackedWidget(pages_);
    grid_ = new MediaGrid(gridPage);
    // Empty state at index 0 and grid at index 1, matching the index showBundle chooses.
    gridPage->addWidget(new EmptyState(u"image"_s, u"Chưa có ảnh hoặc video nào"_s, {}, nullptr, gridPage));
    gridPage->addWidget(grid_);
    connect(grid_, &MediaGrid::tileClicked, this, &ChatMediaPage::openMedia);

    // Builds one list tab and stores its view through the reference. The click handler captures
    // that same list, so a card index is read from the list that was clicked.
    const auto listPage = [this](MediaCardList*& view, const QString& icon, const QString& empty, int lines) {
        auto* page = new QStackedWidget(pages_);
        view = new MediaCardList(lines, page);
        page->addWidget(new EmptyState(icon, empty, {}, nullptr, page));
        page->addWidget(view);
        MediaCardList* list = view;
        connect(view, &MediaCardList::cardClicked, this, [this, list](int i) { openUrl(list->card(i).url); });
        return page;
    };
    pages_->addWidget(gridPage);
    pages_->addWidget(listPage(files_, u"file-text"_s, u"Chưa có tệp nào"_s, 1));
    pages_->addWidget(listPage(links_, u"link"_s, u"Chưa có liên kết nào"_s, 2));
    // idClicked passes the button id, which is the tab index.
    connect(group, &QButtonGroup::idClicked, this, &ChatMediaPage::setTab);
    setTab(tab);

    // Any value shows the content. Without a value, an error shows the error page and anything
    // else shows loading.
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
    // The content page index, which setTab keeps equal to the checked button.
    return pages_->currentIndex();
}

void ChatMediaPage::setTab(int tab)
{
    // Out-of-range tabs are clamped: 5 shows links (2), and -1 shows media (0).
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
    // Kept in the same order as the tiles, so a tile's row indexes this list.
    rows_->media = bundle.media;
    QList<MediaTile> tiles;
    for (const auto& m : bundle.media)
        tiles.append({.url = m.metadata.url, .video = m.isVideo()});
    grid_->setTiles(tiles);
    QList<MediaCard> files;
    for (const auto& m : bundle.files) {
        files.append({.icon = chat_media::fileIcon(m.metadata.mimeType),
            .title = m.metadata.fileName,
            .subtitle = Formatters::fileSize(m.metadata.fileSize) + u" · "_s + Formatters::date(m.createdAt),
            .url = m.metadata.url});
    }
    files_->setCards(files);
    QList<MediaCard> links;
    for (const auto& l : bundle.links)
        links.append({.icon = u"link"_s, .title = chat_media::linkTitle(l.url), .subtitle = l.url, .url = l.url});
    links_->setCards(links);
    // Each tab page is a stack built in the constructor: the empty state when its list is empty,
    // else the view.
    static_cast<QStackedWidget*>(pages_->widget(0))->setCurrentIndex(tiles.isEmpty() ? 0 : 1);
    static_cast<QStackedWidget*>(pages_->widget(1))->setCurrentIndex(files.isEmpty() ? 0 : 1);
    static_cast<QStackedWidget*>(pages_->widget(2))->setCurrentIndex(links.isEmpty() ? 0 : 1);
    // The content is switched in only after all three views are filled.
    body_->setCurrentIndex(2);
}

void ChatMediaPage::openMedia(int row)
{
    // Rows outside the last bundle are ignored.
    if (row < 0 || row >= rows_->media.size())
        return;
    const ChatMediaItem& item = rows_->media[row];
    if (item.isVideo()) {
        openUrl(item.metadata.url);
        return;
    }
    // The chat's pictures in the in-app viewer, newest first as the grid shows them.
    QList<ChatMediaItem> images;
    // Videos are left out, so the viewer's list holds only pictures. It opens at the tapped item's
    // id.
    for (const ChatMediaItem& m : std::as_const(rows_->media))
        if (!m.isVideo())
            images.append(m);
    openImageViewer(this, groupId_, images, item.id);
}

// Addresses come from other members' messages: only web addresses are launched.
void ChatMediaPage::openUrl(const QString& url)
{
    // The scheme is compared case-insensitively. Invalid or non-web addresses do nothing.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        return;
    // If no opener is provided, nothing opens.
    if (const auto opener = container_.read(linkOpenerProvider))
        opener->open(parsed);
}

} // namespace tl
