/*
 * Builds the media window's widgets: MediaWindowRoot stacks a title bar over a body on a dark
 * palette. Both watch mediaWindowPayloadProvider; the title bar shows the payload's title and the
 * body keeps the payload and a current index into its items. The body's refresh is the one place
 * that brings the centre view, toolbar, arrows and rail in line with the current item, and it runs
 * after every index change or new payload. A video player is created per video item from
 * videoPlayerFactoryProvider, together with its own seek bar, and is released when the shown item
 * changes to another item.
 */
#include "src/features/chat/media_window/media_window_ui.h"

#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/services/video_player.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/chat/media_window/media_image_view.h"
#include "src/features/chat/media_window/media_rail.h"
#include "src/features/chat/media_window/media_video_view.h"
#include "src/features/chat/media_window/media_window_actions.h"
#include "src/features/chat/media_window/media_window_rules.h"
#include "src/features/chat/media_window/video_seek_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace tl {
namespace {

const QColor kIconColour(0xd4, 0xd4, 0xd8);

// No focus on buttons, so Space and the arrow keys keep reaching the body's keyPressEvent after a
// click.
QToolButton* iconButton(QWidget* parent, const QString& icon, const QString& tip, const QColor& colour = kIconColour)
{
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, colour));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    return b;
}

// The bottom bar with its thin line along the top.
class ToolbarStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Draws only a one-pixel translucent white line along the top; the rest shows the parent's
        // background.
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 30));
    }
};

QLabel* whiteLabel(QWidget* parent, int pixelSize, bool bold, int alpha = 255)
{
    auto* l = new QLabel(parent);
    // Plain text, so sender names and titles are never read as rich text.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    l->setPalette(pal);
    return l;
}

} // namespace

MediaWindowBody::MediaWindowBody(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The date is taken once; every day label and the rail are computed against it for the life of
    // the body.
    today_ = QDate::currentDate();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* main = new QVBoxLayout;
    main->setSpacing(0);
    mainColumn_ = main;
    row->addLayout(main, 1);

    auto* centreBox = new QWidget(this);
    auto* grid = new QGridLayout(centreBox);
    grid->setContentsMargins(0, 0, 0, 0);
    // The centre stacks three pages: image view, video view and an empty placeholder shown when
    // there is no current item.
    centre_ = new QStackedWidget(centreBox);
    imageView_ = new MediaImageView(centre_);
    imageView_->setFocusPolicy(Qt::NoFocus);
    videoView_ = new MediaVideoView(centre_);
    connect(videoView_, &MediaVideoView::toggleRequested, this, &MediaWindowBody::togglePlay);
    loading_ = new QWidget(centre_);
    centre_->addWidget(imageView_);
    centre_->addWidget(videoView_);
    centre_->addWidget(loading_);
    grid->addWidget(centre_, 0, 0);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 12, 0);
    auto* previous = iconButton(centreBox, u"caret-up"_s, QString());
    auto* next = iconButton(centreBox, u"caret-down"_s, QString());
    buttons_.insert(u"previous"_s, previous);
    buttons_.insert(u"next"_s, next);
    arrows->addStretch();
    arrows->addWidget(previous);
    arrows->addWidget(next);
    arrows->addStretch();
    // The arrows sit in the same grid cell as the centre stack, so they float over its right edge
    // instead of taking space from it.
    grid->addLayout(arrows, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    main->addWidget(centreBox, 1);
    // goTo clamps, so these clicks are harmless at the ends even though refresh also disables the
    // buttons there.
    connect(previous, &QToolButton::clicked, this, [this] { goTo(index_ - 1); });
    connect(next, &QToolButton::clicked, this, [this] { goTo(index_ + 1); });

    toolbar_ = new ToolbarStrip(this);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(12, 6, 12, 6);
    auto* left = new QHBoxLayout;
    avatar_ = new UserAvatar({.radius = 16, .noDiskCache = true}, toolbar_);
    left->addWidget(avatar_);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    sender_ = whiteLabel(toolbar_, 14, true);
    time_ = whiteLabel(toolbar_, 12, false, 160);
    names->addWidget(sender_);
    names->addWidget(time_);
    left->addLayout(names, 1);
    bar->addLayout(left, 1);
    addButton(toolbar_, u"play"_s, u"play"_s, u"Phát (Space)"_s);
    addButton(toolbar_, u"mute"_s, u"speaker-high"_s, u"Tắt tiếng"_s);
    addButton(toolbar_, u"forward"_s, u"arrow-right"_s, u"Chuyển tiếp"_s);
    addButton(toolbar_, u"download"_s, u"download-simple"_s, u"Tải xuống"_s);
    addButton(toolbar_, u"copy"_s, u"copy"_s, u"Sao chép ảnh"_s);
    addButton(toolbar_, u"rotate"_s, u"arrows-clockwise"_s, u"Xoay"_s);
    addButton(toolbar_, u"zoomOut"_s, u"magnifying-glass-minus"_s, u"Thu nhỏ"_s);
    addButton(toolbar_, u"zoomIn"_s, u"magnifying-glass-plus"_s, u"Phóng to"_s);
    bar->addStretch(1);
    // The rail button starts in the brand colour, the colour toggleRail gives it while the rail is
    // shown.
    addButton(toolbar_, u"rail"_s, u"sidebar"_s, u"Ẩn dải thu nhỏ"_s)
        ->setIcon(AppIcons::icon(u"sidebar"_s, AppColors::brandColor));
    addButton(toolbar_, u"options"_s, u"dots-three"_s, u"Tùy chọn"_s);
    main->addWidget(toolbar_);

    rail_ = new MediaRail(this);
    row->addWidget(rail_);
    connect(rail_, &MediaRail::itemSelected, this, &MediaWindowBody::goTo);

    // Wraps an action so it runs only when there is a current item, handing it a guarded pointer
    // to the body and the item.
    const auto withItem = [this](auto action) {
        return [this, action] {
            if (const MediaWindowItem* item = currentItem())
                action(QPointer<QWidget>(this), *item);
        };
    };
    connect(button(u"forward"_s), &QAbstractButton::clicked, this,
        withItem([this](QPointer<QWidget> self, const MediaWindowItem& item) {
            // Without a payload no forward targets are offered.
            media_actions::forward(self, item, payload_ ? payload_->forwardTargets : QList<MediaWindowForwardTarget>());
        }));
    connect(button(u"download"_s), &QAbstractButton::clicked, this,
        withItem([](QPointer<QWidget> self, const MediaWindowItem& item) { media_actions::download(self, item); }));
    connect(button(u"copy"_s), &QAbstractButton::clicked, this,
        withItem([](QPointer<QWidget> self, const MediaWindowItem& item) { media_actions::copy(self, item); }));
    connect(button(u"rotate"_s), &QAbstractButton::clicked, imageView_, &MediaImageView::rotate);
    // Zoom steps by a factor of 1.3 each way, so one zoom out undoes one zoom in.
    connect(button(u"zoomOut"_s), &QAbstractButton::clicked, this, [this] { imageView_->zoomBy(1 / 1.3); });
    connect(button(u"zoomIn"_s), &QAbstractButton::clicked, this, [this] { imageView_->zoomBy(1.3); });
    connect(button(u"play"_s), &QAbstractButton::clicked, this, &MediaWindowBody::togglePlay);
    connect(button(u"mute"_s), &QAbstractButton::clicked, this, &MediaWindowBody::toggleMute);
    connect(button(u"rail"_s), &QAbstractButton::clicked, this, &MediaWindowBody::toggleRail);
    connect(button(u"options"_s), &QAbstractButton::clicked, this, [this] {
        QMenu menu(this);
        QAction* shareAction = menu.addAction(AppIcons::icon(u"share"_s, Qt::black), u"Chia sẻ"_s);
        auto* b = button(u"options"_s);
        // exec blocks until the menu closes; the current item is looked up again afterwards, so
        // nothing is shared if the payload went away meanwhile.
        if (menu.exec(b->mapToGlobal(QPoint(0, 0))) == shareAction) {
            if (const MediaWindowItem* item = currentItem())
                media_actions::share(QPointer<QWidget>(this), *item);
        }
    });
    connect(imageView_, &MediaImageView::retryRequested, this, &MediaWindowBody::retryFailedImages);
    connect(imageView_, &MediaImageView::contextMenuWanted, this, &MediaWindowBody::showContextMenu);

    // Each payload the provider holds is applied through applyPayload, which replaces the index
    // and the rail.
    state::watch(
        this, container, mediaWindowPayloadProvider, [this](const MediaPayloadPtr& payload) { applyPayload(payload); });
}

MediaWindowBody::~MediaWindowBody()
{
    // The player and seek bar are released explicitly so the video view and seek bar stop using
    // the player before it goes.
    disposeVideo();
}

void MediaWindowBody::disposeVideo()
{
    // The seek bar was built on the player, so it goes first, then the view is detached, and only
    // then is the player released.
    delete seekBar_;
    seekBar_ = nullptr;
    videoView_->setPlayer(nullptr, QString());
    player_.reset();
    playingItemId_.clear();
}

void MediaWindowBody::syncVideo(const MediaWindowItem* item)
{
    // Any non-video item, or none, ends playback.
    if (!item || !item->isVideo()) {
        disposeVideo();
        return;
    }
    // refresh runs on every change; the same video keeps its player and position instead of
    // restarting.
    if (player_ && playingItemId_ == item->id)
        return;
    disposeVideo();
    auto* container = state::containerOf(this);
    const VideoPlayerFactory factory = container ? container->read(videoPlayerFactoryProvider) : VideoPlayerFactory();
    // Without a factory in the container no player is made, and the video page shows without one.
    if (!factory)
        return;
    player_ = factory();
    playingItemId_ = item->id;
    // The mute state outlives players, so a new video starts silent when muted.
    if (muted_)
        player_->setVolume(0);
    connect(player_.get(), &VideoPlayer::playingChanged, this, &MediaWindowBody::updatePlayButtons);
    videoView_->setPlayer(player_.get(), item->url);
    // Each video gets its own bar, so no drag state carries over.
    seekBar_ = new VideoSeekBar(player_.get(), {}, {}, this);
    // Index 1 puts the bar between the centre box at index 0 and the toolbar.
    static_cast<QVBoxLayout*>(mainColumn_)->insertWidget(1, seekBar_);
    seekBar_->show(); // the body is on screen already
    player_->open(QUrl(item->url));
}

void MediaWindowBody::togglePlay()
{
    if (!player_)
        return;
    // A finished video restarts from the start rather than staying at the end.
    if (player_->isCompleted()) {
        player_->seek(0);
        player_->play();
    } else if (player_->isPlaying()) {
        player_->pause();
    } else {
        player_->play();
    }
}

void MediaWindowBody::toggleMute()
{
    muted_ = !muted_;
    // Volume is 0 muted and 100 otherwise; the muted flag changes even without a player.
    if (player_)
        player_->setVolume(muted_ ? 0 : 100);
    updatePlayButtons();
}

void MediaWindowBody::updatePlayButtons()
{
    const bool playing = player_ && player_->isPlaying();
    auto* play = button(u"play"_s);
    // Play and mute are hidden whenever no player exists, e.g. for images.
    play->setVisible(bool(player_));
    play->setIcon(AppIcons::icon(playing ? u"pause"_s : u"play"_s, kIconColour));
    play->setToolTip(playing ? u"Tạm dừng (Space)"_s : u"Phát (Space)"_s);
    auto* mute = button(u"mute"_s);
    mute->setVisible(bool(player_));
    mute->setIcon(AppIcons::icon(muted_ ? u"speaker-slash"_s : u"speaker-high"_s, kIconColour));
    mute->setToolTip(muted_ ? u"Bật tiếng"_s : u"Tắt tiếng"_s);
}

QToolButton* MediaWindowBody::addButton(QWidget* bar, const QString& name, const QString& icon, const QString& tip)
{
    auto* b = iconButton(bar, icon, tip);
    b->setObjectName(name);
    // The bar's layout must be a QHBoxLayout; the name registered here is what button() and
    // buttons_ look up.
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(b);
    buttons_.insert(name, b);
    return b;
}

const MediaWindowItem* MediaWindowBody::currentItem() const
{
    // The pointer goes into payload_'s items and stays valid only while that payload is held.
    if (!payload_ || index_ < 0 || index_ >= payload_->items.size())
        return nullptr;
    return &payload_->items[index_];
}

void MediaWindowBody::applyPayload(MediaPayloadPtr payload)
{
    payload_ = std::move(payload);
    // A new payload restarts at its own initial index, clamped into range, and clears zoom and
    // rotation.
    index_ = payload_ ? payload_->clampedInitialIndex() : 0;
    imageView_->resetView();
    rail_->setItems(payload_ ? payload_->items : QList<MediaWindowItem>(), today_);
    refresh();
    // The rail lays its rows out on the next turn; reveal after it.
    QTimer::singleShot(0, rail_, [rail = rail_] { rail->reveal(); });
}

void MediaWindowBody::goTo(int index)
{
    if (!payload_ || payload_->items.isEmpty())
        return;
    // For example, at index 0 goTo(-1) clamps to 0, equals the current index and returns without
    // resetting zoom.
    index = qBound(0, index, int(payload_->items.size()) - 1);
    if (index == index_)
        return;
    index_ = index;
    resetView();
    refresh();
    // The rail is scrolled to the new item only while it is shown.
    if (railShown_)
        rail_->reveal();
}

void MediaWindowBody::resetView()
{
    imageView_->resetView();
}

void MediaWindowBody::toggleRail()
{
    railShown_ = !railShown_;
    // The button's colour and tip follow, so the two states stay distinguishable.
    rail_->setVisible(railShown_);
    auto* b = button(u"rail"_s);
    b->setToolTip(railShown_ ? u"Ẩn dải thu nhỏ"_s : u"Hiện dải thu nhỏ"_s);
    b->setIcon(AppIcons::icon(u"sidebar"_s, railShown_ ? AppColors::brandColor : kIconColour));
}

void MediaWindowBody::retryFailedImages()
{
    // Both the large image and the rail's failed thumbnails are retried together.
    imageView_->retry();
    rail_->retryFailed();
}

void MediaWindowBody::refresh()
{
    // Without a payload or a valid index every control is hidden and playback is ended.
    const MediaWindowItem* item = currentItem();
    if (!item) {
        // No payload: nothing plays, nothing is kept on screen.
        centre_->setCurrentWidget(loading_);
        imageView_->setUrl(QString());
        syncVideo(nullptr);
        updatePlayButtons();
        toolbar_->setVisible(false);
        for (const QString& name : {u"previous"_s, u"next"_s})
            buttons_[name]->setVisible(false);
        return;
    }
    toolbar_->setVisible(true);
    const bool video = item->isVideo();
    syncVideo(item);
    updatePlayButtons();
    if (video) {
        // The image view is cleared while a video shows.
        imageView_->setUrl(QString());
        centre_->setCurrentWidget(videoView_);
    } else {
        // The URL is set again only when it changed or the view is empty, so returning to a loaded
        // image does not reload it.
        if (imageView_->url() != item->url || imageView_->phase() == MediaImageView::Phase::Empty)
            imageView_->setUrl(item->url);
        centre_->setCurrentWidget(imageView_);
    }
    // Copy, rotate and zoom act on images only and are hidden for videos.
    for (const QString& name : {u"copy"_s, u"rotate"_s, u"zoomOut"_s, u"zoomIn"_s})
        buttons_[name]->setVisible(!video);
    const int count = int(payload_->items.size());
    buttons_[u"previous"_s]->setVisible(count > 1);
    buttons_[u"next"_s]->setVisible(count > 1);
    // With 3 items at index 2, previous stays enabled and next is disabled; with a single item
    // both arrows are hidden.
    buttons_[u"previous"_s]->setEnabled(index_ > 0);
    buttons_[u"next"_s]->setEnabled(index_ < count - 1);
    avatar_->setFields({.avatarUrl = item->senderAvatarUrl.value_or(QString()),
        .displayName = item->senderName,
        .radius = 16,
        .noDiskCache = true});
    sender_->setText(item->senderName);
    time_->setText(media_rules::timeLabel(item->createdAtDate(), today_));
    // The rail's highlight is moved last, after the centre and toolbar match the item.
    rail_->setCurrent(index_);
}

void MediaWindowBody::showContextMenu(const QPoint& globalPos)
{
    const MediaWindowItem* shown = currentItem();
    if (!shown)
        return;
    // A copy of the item is taken because exec runs the event loop and the payload may change or
    // the body be destroyed before a choice returns.
    const MediaWindowItem item = *shown;
    QMenu menu(this);
    QAction* forward = menu.addAction(AppIcons::icon(u"arrow-right"_s, Qt::black), u"Chuyển tiếp"_s);
    QAction* download = menu.addAction(AppIcons::icon(u"download-simple"_s, Qt::black), u"Tải xuống"_s);
    // Copy is left out for videos, so it is null and the check below skips it.
    QAction* copy = item.isVideo() ? nullptr : menu.addAction(AppIcons::icon(u"copy"_s, Qt::black), u"Sao chép"_s);
    QAction* share = menu.addAction(AppIcons::icon(u"share"_s, Qt::black), u"Chia sẻ"_s);
    QPointer<QWidget> self(this);
    QAction* chosen = menu.exec(globalPos);
    // The guarded pointer catches the body being destroyed while the menu was open.
    if (!self || !chosen)
        return;
    if (chosen == forward)
        media_actions::forward(self, item, payload_ ? payload_->forwardTargets : QList<MediaWindowForwardTarget>());
    else if (chosen == download)
        media_actions::download(self, item);
    else if (copy && chosen == copy)
        media_actions::copy(self, item);
    else if (chosen == share)
        media_actions::share(self, item);
}

void MediaWindowBody::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is ignored, so holding an arrow moves one item, not many.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        window()->close();
        return;
    case Qt::Key_Space:
        // Space without a player is ignored and passed on to the parent.
        if (!player_) {
            event->ignore();
            return;
        }
        togglePlay();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        goTo(index_ - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        goTo(index_ + 1);
        return;
    default:
        event->ignore();
    }
}

MediaWindowTitleBar::MediaWindowTitleBar(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 4, 0);
    title_ = whiteLabel(this, 14, true);
    title_->setMinimumWidth(0);
    // Ignored horizontal size policy lets a long title shrink with the window instead of widening
    // it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    auto* minimize = iconButton(this, u"minus"_s, u"Thu nhỏ"_s);
    maximize_ = iconButton(this, u"corners-out"_s, u"Phóng to"_s);
    close_ = iconButton(this, u"x"_s, u"Đóng"_s, AppColors::dangerColor);
    row->addWidget(minimize);
    row->addWidget(maximize_);
    row->addWidget(close_);
    connect(minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximize_, &QToolButton::clicked, this, &MediaWindowTitleBar::toggleMaximize);
    connect(close_, &QToolButton::clicked, this, [this] { window()->close(); });
    state::watch(this, container, mediaWindowPayloadProvider,
        [this](const MediaPayloadPtr& payload) { title_->setText(payload ? payload->title : QString()); });
    // Deferred to the next event-loop turn so the filter is installed on window() after
    // construction has finished.
    QTimer::singleShot(0, this, [this] {
        window()->installEventFilter(this);
        updateMaximize();
    });
}

QString MediaWindowTitleBar::title() const
{
    return title_->text();
}

void MediaWindowTitleBar::toggleMaximize()
{
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    updateMaximize();
}

void MediaWindowTitleBar::updateMaximize()
{
    const bool maximized = window()->isMaximized();
    maximize_->setIcon(AppIcons::icon(maximized ? u"corners-in"_s : u"corners-out"_s, kIconColour));
    maximize_->setToolTip(maximized ? u"Khôi phục"_s : u"Phóng to"_s);
}

bool MediaWindowTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // Maximize or restore from outside the bar, e.g. by the system, still updates the icon.
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        updateMaximize();
    return QWidget::eventFilter(watched, event);
}

void MediaWindowTitleBar::mousePressEvent(QMouseEvent* event)
{
    // Pressing the bar lets the window system move the window, except in full screen.
    if (event->button() == Qt::LeftButton && !window()->isFullScreen()) {
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
    }
}

void MediaWindowTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleMaximize();
}

MediaWindowRoot::MediaWindowRoot(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x0b, 0x0b, 0x0d));
    pal.setColor(QPalette::Base, QColor(0x12, 0x12, 0x14));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new MediaWindowTitleBar(container, this);
    body_ = new MediaWindowBody(container, this);
    column->addWidget(titleBar_);
    column->addWidget(body_, 1);
    // Focus is given on the next turn, so keys reach the body once the window is shown.
    QTimer::singleShot(0, body_, [b = body_] { b->setFocus(); });
}

} // namespace tl
