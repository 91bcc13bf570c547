/*
 * Shows one chat's pictures full-window, one at a time, through a MediaImageView on a black
 * backdrop that the page paints itself. Around the picture are a top bar with close, download and
 * options buttons and the shared previous/next row. Paging goes through goTo, which clamps the
 * index and reloads the view only on a change; the first load waits for showEvent. An event filter
 * on the view turns a vertical drag of the unzoomed picture into dragBy and endDrag, which fade
 * the backdrop and close the page past a threshold. Menu entries run as coroutines under a busy
 * flag that BusyScope clears, and edit opens an editor over the page whose result is sent into the
 * chat or saved to Pictures.
 */
#include "src/features/chat/media_viewers/image_viewer_page.h"

#include "platform/image_editor/image_editor_page.h"
#include "platform/state/provider_container.h"
#include "platform/state/widget_watch.h"
#include "src/core/models/message.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/media_viewers/full_window_route.h"
#include "src/features/chat/media_window/media_image_view.h"
#include "src/features/chat/media_window/media_window_actions.h"
#include "src/features/chat/media_window/media_window_manager.h"
#include "src/features/chat/media_window/media_window_rules.h"
#include "src/features/chat/sheets/forward_message_dialog.h"
#include "src/features/chat/views/composer/composer_services.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

MediaWindowItem itemOf(const ChatMediaItem& m)
{
    // Puts a chat item in the media window's terms, as an "image", so the media window's naming
    // and copy actions can work on it.
    return mediaWindowFallbackItem(m.createdAt, m.metadata, m.id, m.senderAvatarUrl, m.senderName, u"image"_s);
}

// Saves into the desktop's picture gallery, the user's Pictures folder, never over a file already
// there. Gives nothing on success, else the text of the failure's kind.
std::optional<QString> saveToPictures(const QByteArray& bytes, const QString& name)
{
    const QString unexpected = u"An unexpected error has occurred."_s;
    QBuffer buffer;
    buffer.setData(bytes);
    // The format is sniffed from the bytes' header; bytes that no image reader knows are turned
    // away before anything touches the disk.
    if (!buffer.open(QIODevice::ReadOnly) || QImageReader::imageFormat(&buffer).isEmpty())
        return u"Unsupported file formats."_s;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An empty location (no Pictures folder on the platform) and a failed mkpath, which also
    // creates missing parents, both count as denied access.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return u"Permission to access the gallery is denied."_s;
    QFile file(media_actions::freePath(dir, name));
    // Sorts an errno into the three messages: a read-only disk (EROFS) reads as denied access, a
    // full disk or quota (ENOSPC, EDQUOT) or a too-large file (EFBIG) as no space, anything else
    // as unexpected.
    const auto kindOf = [&](int error) -> QString {
        if (error == EACCES || error == EPERM || error == EROFS)
            return u"Permission to access the gallery is denied."_s;
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return u"Not enough space for storage."_s;
        return unexpected;
    };
    // Unbuffered, so that a failed write sets errno here and not at closing.
    if (!file.open(QIODevice::NewOnly | QIODevice::Unbuffered))
        return kindOf(errno);
    // A short write leaves a partial file: errno is kept before remove, whose own calls may change
    // it, and the partial file is deleted.
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        file.remove();
        return kindOf(error);
    }
    return std::nullopt;
}

// The toast of a gallery save.
QString savedText(const std::optional<QString>& failure)
{
    // The failure's kind follows the fixed prefix; no failure gives the success text.
    return failure ? u"Không lưu được ảnh: "_s + *failure : u"Đã lưu ảnh vào máy"_s;
}

// Clears the busy flag however the action ends, while the viewer still exists.
struct BusyScope {
    QPointer<ImageViewerPage> page;
    bool* flag;
    std::function<void()> refresh;
    // The scope lives on the coroutine frame, so this runs at whichever co_return or end the
    // action reaches.
    ~BusyScope()
    {
        // The QPointer guards `flag`, which points into the page: once the page is gone, nothing
        // is written.
        if (page) {
            *flag = false;
            refresh();
        }
    }
};

} // namespace

ImageViewerPage::ImageViewerPage(
    QString groupId, QList<ChatMediaItem> images, const QString& firstId, bool actions, QWidget* parent)
    : QWidget(parent)
    , groupId_(std::move(groupId))
    , images_(std::move(images))
    , actions_(actions)
{
    setObjectName(u"imageViewer"_s);
    // The background is painted here: it fades while the picture is dragged to close.
    setFocusPolicy(Qt::StrongFocus);
    // `index_` keeps its default 0 when no picture has `firstId`.
    for (int i = 0; i < images_.size(); ++i) {
        if (images_[i].id == firstId) {
            index_ = i;
            break;
        }
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* topBar = new QWidget(this);
    topBar_ = topBar;
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 0, 0, 0);
    // Unfilled buttons: the top bar shows bare icons until one is hovered.
    QToolButton* close = overlayIconButton(topBar, u"x"_s, u"Đóng"_s, false);
    QToolButton* download = overlayIconButton(topBar, u"download-simple"_s, u"Tải ảnh xuống"_s, false);
    QToolButton* options = overlayIconButton(topBar, u"dots-three-vertical"_s, u"Tùy chọn"_s, false);
    buttons_.insert(u"close"_s, close);
    buttons_.insert(u"download"_s, download);
    buttons_.insert(u"options"_s, options);
    connect(close, &QToolButton::clicked, this, &ImageViewerPage::closeRequested);
    // The download button goes through runMenu, so it meets the same busy and empty-picture checks
    // as the menu's save.
    connect(download, &QToolButton::clicked, this, [this] { runMenu(u"save"_s); });
    // The menu drops from the options button's lower left corner and has no save entry, since the
    // download button sits beside it.
    connect(options, &QToolButton::clicked, this,
        [this, options] { showMenu(options->mapToGlobal(QPoint(0, options->height())), false); });
    top->addWidget(close);
    top->addStretch(1);
    top->addWidget(download);
    top->addWidget(options);
    column->addWidget(topBar);

    view_ = new MediaImageView(this);
    // The view takes no focus, so arrows and Escape stay with the page; the filter lets the page
    // see the view's mouse events first.
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setBackdrop(Qt::transparent);
    view_->setDoubleClickZoom(2.6, true);
    view_->installEventFilter(this);
    // After a drag that does not close, glide animates the offset from its current value back to 0
    // over 240 ms, each step going through setDrag.
    glide_ = new QVariantAnimation(this);
    glide_->setDuration(240);
    glide_->setEasingCurve(QEasingCurve::OutCubic);
    glide_->setEndValue(0.0);
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setDrag(v.toReal()); });
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(view_, &MediaImageView::contextMenuWanted, this, [this](QPoint at) { showMenu(at, true); });
    // A failed load is retried by the view itself.
    connect(view_, &MediaImageView::retryRequested, view_, &MediaImageView::retry);
    // The arrows page through goTo, which clamps the index, so a click past either end changes
    // nothing.
    column->addLayout(pagerRow(this, view_, buttons_, [this](int step) { goTo(index_ + step); }), 1);
    // Sets the buttons now; the picture itself is loaded in showEvent.
    refresh();
}

void ImageViewerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first load waits until the page sits in its window: the picture comes from that
    // window's loader and its disk cache, not from one of a page without a window.
    if (view_->url().isEmpty())
        goTo(index_);
}

void ImageViewerPage::goTo(int index)
{
    // No pictures: nothing to load, and the buttons stay as they are.
    if (images_.isEmpty())
        return;
    // With 3 pictures, -1 becomes 0 and 5 becomes 2, so stepping at an end reloads nothing.
    const int to = qBound(0, index, int(images_.size()) - 1);
    // The view is reset before the url is set, so each new picture starts from a reset view and
    // not at the last one's zoom.
    if (to != index_ || view_->url().isEmpty()) {
        index_ = to;
        view_->resetView();
        view_->setUrl(images_[index_].metadata.url);
    }
    refresh();
}

void ImageViewerPage::refresh()
{
    // A lone picture hides both arrows; at either end the arrow on that side is disabled, e.g.
    // index 0 disables previous.
    const bool several = images_.size() > 1;
    buttons_.value(u"previous"_s)->setVisible(several);
    buttons_.value(u"next"_s)->setVisible(several);
    buttons_.value(u"previous"_s)->setEnabled(index_ > 0);
    buttons_.value(u"next"_s)->setEnabled(index_ < images_.size() - 1);
    buttons_.value(u"download"_s)->setEnabled(!busy_);
}

void ImageViewerPage::keyPressEvent(QKeyEvent* event)
{
    // Held keys act once: a held arrow moves one picture, not one per repeat.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        emit closeRequested();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A zoomed picture keeps its place: the arrows page only at rest.
        if (view_->scale() <= 1.001)
            goTo(index_ + (event->key() == Qt::Key_Left ? -1 : 1));
        // Arrows are taken here even when zoomed, so they do not reach the base class.
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

qreal ImageViewerPage::backgroundOpacity() const
{
    // The backdrop fades linearly with the offset in either direction: 210 px gives 0.5, and 420
    // px or more gives 0.
    return qBound<qreal>(0, 1 - qAbs(dragY_) / 420, 1);
}

void ImageViewerPage::setDrag(qreal dy)
{
    dragY_ = dy;
    // The picture also shrinks with the offset, by 1 - |dy|/1600 but never below 0.82: 160 px
    // gives 0.9, and 400 px gives 0.82.
    view_->setDragDisplacement(dy, qBound<qreal>(0.82, 1 - qAbs(dy) / 1600, 1));
    // The bar fades through an effect only while the picture is away: at rest it is drawn directly.
    const qreal opacity = backgroundOpacity();
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(topBar_->graphicsEffect());
    // The effect is made once and kept while the drag lasts, and it is removed as soon as the
    // opacity is back to full.
    if (opacity >= 1) {
        topBar_->setGraphicsEffect(nullptr);
    } else {
        if (!fade) {
            fade = new QGraphicsOpacityEffect(topBar_);
            topBar_->setGraphicsEffect(fade);
        }
        fade->setOpacity(opacity);
    }
    // The backdrop is painted in paintEvent from the new offset.
    update();
}

void ImageViewerPage::dragBy(qreal dy)
{
    // A new drag during the glide takes over from the offset the glide had reached.
    glide_->stop();
    setDrag(dragY_ + dy);
}

void ImageViewerPage::endDrag(qreal velocity)
{
    // Only a downward drag closes: 120 px closes, 30 px closes at 900 px/s but glides back at 400
    // px/s, and any upward drag glides back.
    if (dragY_ > 110 || (velocity > 700 && dragY_ > 16)) {
        emit closeRequested();
        return;
    }
    glide_->stop();
    // The end value of 0 was set once in the constructor.
    glide_->setStartValue(dragY_);
    glide_->start();
}

void ImageViewerPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Opacity 0.5 gives alpha 128 over black, letting the page below show through the transparent
    // route.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * backgroundOpacity())));
}

bool ImageViewerPage::eventFilter(QObject* watched, QEvent* event)
{
    // A vertical drag of the picture at rest is the viewer's; zoomed, the picture pans.
    if (watched != view_ || view_->scale() > 1.001)
        return QWidget::eventFilter(watched, event);
    // The cast is used only in the mouse cases below.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only the left button starts a drag; PointerDrag gives moves only past its slop and only
        // when they are mostly vertical.
        if (mouse->button() == Qt::LeftButton)
            drag_.press(mouse->position(), qint64(mouse->timestamp()));
        break;
    case QEvent::MouseMove:
        if (const std::optional<qreal> dy = drag_.move(mouse->position(), qint64(mouse->timestamp()))) {
            dragBy(*dy);
            // A move taken as a drag is eaten so the view does not also pan; presses and releases
            // still reach the view.
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
            // A tap gives no velocity and leaves the offset alone.
            if (const std::optional<qreal> velocity = drag_.release(qint64(mouse->timestamp())))
                endDrag(*velocity);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ImageViewerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The editor covers the whole page and follows its size.
    if (editor_)
        editor_->setGeometry(rect());
}

void ImageViewerPage::showMenu(const QPoint& globalPos, bool withSave)
{
    QMenu menu(this);
    auto add = [&menu](const QString& label, const QString& icon, const QString& value) {
        // Each action carries its value in data, which runMenu dispatches on.
        menu.addAction(AppIcons::icon(icon, Qt::black), label)->setData(value);
    };
    // Copy is always offered; forward and edit appear only when actions_ is set, and save only in
    // the context menu.
    if (withSave)
        add(u"Tải ảnh xuống"_s, u"download-simple"_s, u"save"_s);
    if (actions_)
        add(u"Chuyển tiếp"_s, u"arrow-bend-up-right"_s, u"forward"_s);
    add(u"Sao chép"_s, u"copy"_s, u"copy"_s);
    if (actions_)
        add(u"Chỉnh sửa"_s, u"pencil-simple"_s, u"edit"_s);
    // exec runs a nested event loop in which the page may be closed and deleted; the QPointer
    // tells whether it was.
    QPointer<ImageViewerPage> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (self && chosen)
        runMenu(chosen->data().toString());
}

void ImageViewerPage::runMenu(const QString& value)
{
    // Unknown values are dropped before the busy check.
    if (value != u"save"_s && value != u"forward"_s && value != u"copy"_s && value != u"edit"_s)
        return;
    // One action at a time, and only on a picture that has a url.
    if (busy_ || images_.isEmpty() || images_[index_].metadata.url.isEmpty())
        return;
    runAction(value);
}

QCoro::Task<> ImageViewerPage::runAction(QString value)
{
    QPointer<ImageViewerPage> self(this);
    // Busy is set and the download button disabled before the first suspension, so a second click
    // meets the check in runMenu.
    busy_ = true;
    refresh();
    BusyScope scope {self, &busy_, [self] {
                         if (self)
                             self->refresh();
                     }};
    // A copy of the item, because the index and the list may change while the action waits.
    const ChatMediaItem item = images_[index_];
    QPointer<QWidget> body(this);
    if (value == u"save"_s) {
        QByteArray bytes;
        try {
            // A failed load ends as empty bytes and is reported like any other failure to get
            // them.
            bytes = co_await ImageLoader::of(this)->fileBytes(item.metadata.url);
        } catch (const std::exception&) {
        }
        // If the page was closed during the load, no toast is shown.
        if (!self)
            co_return;
        if (bytes.isEmpty()) {
            showAppAuto(window(), u"Không lưu được ảnh"_s);
            co_return;
        }
        // The file name comes from the media window's rule, given the current time.
        const QString name = media_rules::outName(itemOf(item), QDateTime::currentMSecsSinceEpoch());
        showAppAuto(window(), savedText(saveToPictures(bytes, name)));
    } else if (value == u"copy"_s) {
        co_await media_actions::copy(body, itemOf(item));
    } else if (value == u"forward"_s) {
        Message message;
        message.id = item.id;
        message.groupId = groupId_;
        message.content = item.metadata.fileName;
        message.contentType = ContentType::Image;
        message.metadata = item.metadata.toJson();
        message.createdAt = item.createdAt;
        co_await showForwardDialog(this, message, groupId_);
    } else if (value == u"edit"_s) {
        // edit returns once the editor is open, so the busy flag clears while the editor is shown.
        co_await edit();
    }
}

QCoro::Task<> ImageViewerPage::edit()
{
    QPointer<ImageViewerPage> self(this);
    ImageLoader* loader = ImageLoader::of(this);
    // The url is read before the first suspension, while index_ still names the chosen picture.
    const QString url = images_[index_].metadata.url;
    QByteArray bytes;
    try {
        bytes = co_await loader->fileBytes(url);
    } catch (...) {
    }
    if (!self)
        co_return;
    const QImage image = ImageLoader::decodeBytes(bytes);
    if (image.isNull()) {
        showAppAuto(window(), u"Không tải được ảnh để chỉnh sửa"_s);
        co_return;
    }
    // The busy flag ends here: the editor covers the viewer until it closes.
    editor_ = new image_editor::ImageEditorPage(image, this);
    editor_->setGeometry(rect());
    editor_->show();
    editor_->raise();
    editor_->setFocus();
    // The editor is closed before afterEdit starts, so the sheet asking what to do opens over the
    // viewer; an empty result does nothing more.
    connect(editor_, &image_editor::ImageEditorPage::finished, this, [this](const QByteArray& png) {
        closeEditor();
        if (!png.isEmpty())
            afterEdit(png);
    });
    connect(editor_, &image_editor::ImageEditorPage::cancelled, this, &ImageViewerPage::closeEditor);
}

void ImageViewerPage::closeEditor()
{
    if (editor_) {
        // Disconnecting first keeps a late finished or cancelled signal from running this again;
        // deleteLater is used because this may run inside the editor's own signal.
        editor_->disconnect(this);
        editor_->hide();
        editor_->deleteLater();
    }
    editor_ = nullptr;
    // Focus returns to the page so its keys work again.
    setFocus();
}

QCoro::Task<> ImageViewerPage::afterEdit(QByteArray edited)
{
    QPointer<ImageViewerPage> self(this);
    // Two flat buttons, each popping the route with its value, "send" or "save"; closing the sheet
    // any other way matches neither branch below.
    const ModalBuilder askPostEdit = [](ModalRoute* route) -> QWidget* {
        auto* box = new QWidget;
        auto* rows = new QVBoxLayout(box);
        auto row = [route, box, rows](const QString& icon, const QString& label, const QString& value) {
            auto* b = new QPushButton(AppIcons::icon(icon, box->palette().color(QPalette::Text)), label, box);
            b->setFlat(true);
            b->setObjectName(value);
            b->setStyleSheet(u"text-align:left;padding:12px;"_s);
            QObject::connect(b, &QPushButton::clicked, route, [route, value] { route->pop(value); });
            rows->addWidget(b);
        };
        row(u"paper-plane-right"_s, u"Gửi vào đoạn chat"_s, u"send"_s);
        row(u"download-simple"_s, u"Lưu về máy"_s, u"save"_s);
        return box;
    };
    const QVariant answer = co_await showAdaptiveSheet(this, askPostEdit);
    if (!self)
        co_return;
    // An action started while the sheet was open takes precedence, and the edited picture is
    // dropped.
    if (busy_)
        co_return;
    busy_ = true;
    refresh();
    BusyScope scope {self, &busy_, [self] {
                         if (self)
                             self->refresh();
                     }};
    if (answer.toString() == u"send"_s) {
        co_await sendEdited(edited);
    } else if (answer.toString() == u"save"_s) {
        // Saved under a new timestamped name; saveToPictures refuses to overwrite an existing
        // file.
        const QString name = u"TeamLume-edited-%1.png"_s.arg(QDateTime::currentMSecsSinceEpoch());
        showAppAuto(window(), savedText(saveToPictures(edited, name)));
    }
}

QCoro::Task<> ImageViewerPage::sendEdited(QByteArray png)
{
    QPointer<ImageViewerPage> self(this);
    // Without a state container, nothing is sent and no toast is shown.
    auto* container = state::containerOf(this);
    if (!container)
        co_return;
    const ComposerServices services = container->read(composerServicesProvider);
    bool ok = false;
    try {
        std::shared_ptr<RoomPoster> poster = services.poster(*container, groupId_, this);
        // The poster's hold is kept until the end of the try block, across the upload and the
        // send.
        const std::shared_ptr<void> keep = poster->hold();
        const QString name = u"TeamLume-edited-%1.png"_s.arg(QDateTime::currentMSecsSinceEpoch());
        FileMetadata file = co_await poster->upload(png, name, groupId_, u"image/png"_s, {});
        // The size from the picture's header: no need to decode it again.
        QBuffer buffer(&png);
        // QImageReader::size reads only the header; an unreadable one leaves the size as the
        // upload gave it.
        const QSize size = buffer.open(QIODevice::ReadOnly) ? QImageReader(&buffer).size() : QSize();
        if (size.isValid()) {
            file.width = size.width();
            file.height = size.height();
        }
        // The bytes are put in the poster's cache under the uploaded url before the message is
        // sent.
        poster->cacheImage(file.url, png);
        ok = co_await poster->sendFile(u"image"_s, file, std::nullopt, std::nullopt, std::nullopt);
    } catch (...) {
        ok = false;
    }
    // The toast is shown only while the page still exists.
    if (self)
        showAppAuto(window(), ok ? u"Đã gửi ảnh đã chỉnh sửa"_s : u"Gửi ảnh thất bại"_s);
}

void openImageViewer(
    QWidget* context, const QString& groupId, const QList<ChatMediaItem>& images, const QString& firstId, bool actions)
{
    openFullWindowPage<ImageViewerPage>(
        context, [&] { return new ImageViewerPage(groupId, images, firstId, actions); });
}

} // namespace tl
