/*
 * Provides a multi-line description input that also gathers images from a file dialog, from
 * pasting, from the context menu and from drag and drop. Every source ends in DescImage entries
 * appended to images_ after a size check by descImageVerdict. After each change the whole list
 * goes to DescImageThumbs, which decodes thumbnails, lays them out in a wrapping grid and reports
 * taps on a thumbnail or on its remove badge. Drag events arrive at eventFilter from the
 * PasteImageInput wrapper, which shows a tinted overlay while a drag is over it. Opening a
 * thumbnail shows ImagePreview, a zoomable view in a black adaptive sheet.
 */
#include "src/features/tasks/widgets/task_description_field.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/image_loader.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/features/tasks/task_tile_rules.h"
#include "src/widgets/paste_image_input.h"

namespace tl {

namespace {

// Error text that names the file over the size limit.
QString tooLarge(const QString& name)
{
    return name + QStringLiteral(" quá lớn — tối đa 20 MB");
}

// Makes a thumbnail whose shorter side is 2 × kSize and whose longer side keeps the ratio, so it
// can cover a square cell when cropped. No bytes, or bytes that fail to load, give a null image.
QImage decode(const DescImage& image)
{
    QImage img;
    if (!image.bytes.isEmpty())
        img.loadFromData(image.bytes);
    return img.isNull() ? img
                        : img.scaled(DescImageThumbs::kSize * 2, DescImageThumbs::kSize * 2,
                            Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// The full view of a description image: fitted inside, centred, zoomed by the wheel or a pinch up
// to 5 times; a tap anywhere closes it.
class ImagePreview : public QWidget {
public:
    ImagePreview(const QImage& image, ModalRoute* route)
        : image_(image)
        , route_(route)
    {
        setObjectName(QStringLiteral("descImagePreview"));
        setMinimumSize(320, 240);
    }
    qreal zoom() const { return zoom_; }
    // Asks for the image's own size capped at 800 by 600, or 320 by 240 when there is no image.
    QSize sizeHint() const override { return image_.isNull() ? QSize(320, 240) : image_.size().boundedTo({800, 600}); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is fitted to the widget with its aspect ratio kept and then multiplied by the
        // zoom; above zoom 1 the parts outside the widget are cut off.
        QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio) * zoom_;
        // Offset by half the leftover space on each axis; the offset turns negative once zoomed,
        // which keeps the image centred.
        p.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size), image_);
    }
    // One wheel notch of 120 multiplies the zoom by 1.0015^120, about 1.2; a notch the other way
    // divides by the same factor.
    void wheelEvent(QWheelEvent* e) override { setZoom(zoom_ * std::pow(1.0015, e->angleDelta().y())); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::NativeGesture) {
            const auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // A pinch reports a change relative to the current zoom; e.g. 0.1 makes it 10
                // percent larger.
                setZoom(zoom_ * (1 + g->value()));
                return true;
            }
        }
        return QWidget::event(e);
    }
    // Any release closes the preview, so it has no drag or pan.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (route_)
            route_->pop();
    }

private:
    void setZoom(qreal zoom)
    {
        // The zoom never goes below the fitted size.
        zoom_ = std::clamp(zoom, 1.0, 5.0);
        update();
    }

    QImage image_;
    QPointer<ModalRoute> route_;
    qreal zoom_ = 1;
};

} // namespace

DescImageThumbs::DescImageThumbs(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("descImageThumbs"));
    setCursor(Qt::PointingHandCursor);
    // paintEvent requests remote thumbnails; repainting on each finished load draws them once they
    // are cached.
    connect(ImageLoader::of(this), &ImageLoader::finished, this, [this] { update(); });
}

void DescImageThumbs::setImages(const QList<DescImage>& images)
{
    images_ = images;
    decoded_.clear();
    for (const DescImage& i : images_)
        decoded_.append(decode(i));
    // Hidden when empty, so it takes no room in the form.
    setVisible(!images_.isEmpty());
    updateGeometry();
    update();
}

int DescImageThumbs::perRow(int width) const
{
    // Cells are kSize wide with 8-pixel gaps between them. Adding one gap to the width accounts
    // for the last cell having no gap after it, e.g. a width of 3 × kSize + 16 fits exactly 3.
    // There is at least one cell per row, even in a narrower width.
    return std::max(1, (width + 8) / (kSize + 8));
}

QRect DescImageThumbs::thumbRect(int i) const
{
    const int n = perRow(width());
    // Placement is row by row; e.g. i = 4 with 3 per row lands in column 1 of row 1.
    return QRect((i % n) * (kSize + 8), (i / n) * (kSize + 8), kSize, kSize);
}

QRect DescImageThumbs::removeRect(int i) const
{
    const QRect r = thumbRect(i);
    // An 18-pixel badge in the top right corner, 4 pixels in from the thumbnail's top and right
    // edges.
    return QRect(r.right() - 22, r.top() + 4, 18, 18);
}

int DescImageThumbs::heightForWidth(int width) const
{
    if (images_.isEmpty())
        return 0;
    // The row count is rounded up and each row counts its 8-pixel gap; e.g. 5 images at 3 per row
    // need 2 rows.
    const int rows = int((images_.size() + perRow(width) - 1) / perRow(width));
    return rows * (kSize + 8);
}

QSize DescImageThumbs::sizeHint() const
{
    // Asks for room for four cells, or for the current width when that is wider.
    return {kSize * 4, heightForWidth(std::max(width(), kSize * 4))};
}

void DescImageThumbs::paintEvent(QPaintEvent*)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < images_.size(); ++i) {
        const QRect r = thumbRect(i);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(r), 10, 10);
        p.save();
        p.setClipPath(clip);
        // The background shows behind images that do not fill the cell and behind the placeholder
        // icon.
        p.fillRect(r, t.scheme.surfaceContainerHigh);
        QImage img = decoded_.value(i);
        // Images that arrived as bytes use the decoded thumbnail. Remote ones are looked up in the
        // loader at the cell's physical pixel width, and a request is queued when the lookup
        // misses.
        if (img.isNull() && images_[i].isRemote()) {
            const int w = int(kSize * devicePixelRatioF());
            img = ImageLoader::of(this)->peek(images_[i].url, w);
            if (img.isNull())
                ImageLoader::of(this)->request(images_[i].url, w);
        }
        if (!img.isNull()) {
            // Scaled to cover the cell and centred; the rounded clip crops whatever overflows.
            const QSize s = img.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s), img);
        } else {
            AppIcons::paint(&p, QRectF(r).adjusted(28, 28, -28, -28), QStringLiteral("image"), t.mutedText);
        }
        // Restored before the badge is drawn, so the badge is not clipped by the rounded cell.
        p.restore();
        const QRect x = removeRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(x);
        AppIcons::paint(&p, QRectF(x).adjusted(4, 4, -4, -4), QStringLiteral("x"), Qt::white);
    }
}

void DescImageThumbs::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < images_.size(); ++i) {
        // The remove badge lies inside the thumbnail, so it is tested first, with 2 extra pixels
        // around it to make it easier to hit.
        if (removeRect(i).adjusted(-2, -2, 2, 2).contains(at)) {
            emit removeRequested(i);
            return;
        }
        if (thumbRect(i).contains(at)) {
            emit openRequested(i);
            return;
        }
    }
}

TaskDescriptionField::TaskDescriptionField(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TaskDescriptionField"));
    const AppTheme& t = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    input_ = new QPlainTextEdit;
    input_->setObjectName(QStringLiteral("taskDescription"));
    input_->setPlaceholderText(QStringLiteral("Nhập mô tả chi tiết cho nhiệm vụ này (bắt buộc)..."));
    input_->setTabChangesFocus(true);
    // Drops are turned off on the editor and its viewport so they reach the wrapper, whose events
    // this widget filters.
    input_->setAcceptDrops(false);
    input_->viewport()->setAcceptDrops(false);
    installPasteContextMenu(input_, [this] { pasteFromMenu(); });
    auto* paste = new PasteImageInput(
        input_, [this](const QList<PastedImage>& images) { addPastedImages(images); },
        [this](const QStringList& paths) { addPastedPaths(paths); }, this);
    paste->setAcceptDrops(true);
    paste->installEventFilter(this);
    column->addWidget(paste);
    auto* overlay = new QLabel(QStringLiteral("Thả ảnh vào mô tả"), paste);
    overlay->setObjectName(QStringLiteral("descDropOverlay"));
    // Mouse events pass through the overlay to the input beneath it.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setAlignment(Qt::AlignCenter);
    overlay_ = overlay;
    QColor tint = QColor::fromRgba(kTaskGreen);
    tint.setAlphaF(0.12);
    overlay_->setStyleSheet(QStringLiteral("background: %1; border: 2px solid %2; border-radius: 10px; color: %2;")
                                .arg(tint.name(QColor::HexArgb), QColor::fromRgba(kTaskGreen).name()));
    overlay_->hide();
    connect(input_, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
    // Runs once so the input starts at its four-line minimum.
    fitHeight();

    thumbs_ = new DescImageThumbs(this);
    thumbs_->hide();
    column->addWidget(thumbs_);
    connect(thumbs_, &DescImageThumbs::removeRequested, this, [this](int i) { removeImage(i); });
    connect(thumbs_, &DescImageThumbs::openRequested, this, [this](int i) {
        // value() gives a default DescImage for an index past the end. Images with bytes are
        // decoded at full size; others come from the loader cache at 1024 pixels. A cache miss
        // leaves a null image, which the preview does not draw.
        const DescImage image = images_.value(i);
        QImage full;
        if (!image.bytes.isEmpty())
            full.loadFromData(image.bytes);
        else
            full = ImageLoader::of(this)->peek(image.url, 1024);
        openAdaptiveSheet(
            this, [full](ModalRoute* route) -> QWidget* { return new ImagePreview(full, route); },
            AdaptiveSheetOptions {.backgroundColor = QColor(Qt::black), .dialogMaxWidth = 820});
    });

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* add = textButton(QStringLiteral("Thêm ảnh"), this);
    add->setObjectName(QStringLiteral("addDescImage"));
    add->setIcon(AppIcons::icon(QStringLiteral("image"), QColor::fromRgba(kTaskGreen)));
    connect(add, &QPushButton::clicked, this, [this] { pickImages(); });
    row->addWidget(add);
    auto* hint = new QLabel(QStringLiteral("Hoặc dán ảnh bằng Ctrl+V, kéo ảnh thả vào ô mô tả"), this);
    hint->setWordWrap(true);
    hint->setMaximumHeight(2 * hint->fontMetrics().lineSpacing() + 4);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, t.mutedText);
    hint->setPalette(pal);
    row->addWidget(hint, 1);
    column->addLayout(row);
}

QString TaskDescriptionField::text() const
{
    return input_->toPlainText();
}

void TaskDescriptionField::setText(const QString& text)
{
    input_->setPlainText(text);
}

void TaskDescriptionField::setImages(const QList<DescImage>& images)
{
    images_ = images;
    thumbs_->setImages(images_);
}

void TaskDescriptionField::removeImage(int index)
{
    // Indexes out of range are ignored.
    if (index >= 0 && index < images_.size()) {
        images_.removeAt(index);
        thumbs_->setImages(images_);
    }
}

void TaskDescriptionField::fitHeight()
{
    // At least four lines, growing with the text.
    const int line = input_->fontMetrics().lineSpacing();
    // A QPlainTextEdit's document height counts lines, so this keeps 4 to 14 lines; e.g. 20 lines
    // give 14 × line + 24 and the rest scrolls.
    const int lines = std::clamp(int(input_->document()->size().height()), 4, 14);
    input_->setFixedHeight(lines * line + 24);
}

void TaskDescriptionField::addDroppedFiles(const QList<DroppedFile>& files)
{
    QPointer<TaskDescriptionField> self(this);
    QList<DescImage> accepted;
    bool refused = false;
    for (const DroppedFile& f : files) {
        // A file whose name is not accepted is skipped and counted as refused.
        const DescFileName name = descFileName(f.path);
        if (!name.accepted) {
            refused = true;
            continue;
        }
        QByteArray bytes;
        // Content already in memory is used as it is; otherwise the file is read from its path,
        // and a failed open also counts as refused.
        if (f.content) {
            bytes = *f.content;
        } else {
            QFile file(f.path);
            if (!file.open(QIODevice::ReadOnly)) {
                refused = true;
                continue;
            }
            bytes = file.readAll();
        }
        // Stops without touching any member if the field has been destroyed by this point.
        if (!self)
            return;
        takeFile(accepted, bytes, name);
    }
    // The notice about non-images shows only when nothing at all was accepted. takeFile reports
    // too-large files itself, and they do not count as refused.
    if (!accepted.isEmpty()) {
        images_ += accepted;
        thumbs_->setImages(images_);
    } else if (refused) {
        showAppInfo(this, QStringLiteral("Chỉ thả được ảnh vào phần mô tả"));
    }
}

void TaskDescriptionField::takeFile(QList<DescImage>& accepted, const QByteArray& bytes, const DescFileName& name)
{
    // The verdict depends only on the byte count; a skipped file is dropped without a message.
    switch (descImageVerdict(bytes.size())) {
    case DescImageVerdict::Skipped:
        break;
    case DescImageVerdict::Accepted:
        // The second field stays empty for images held as bytes.
        accepted.append({bytes, {}, name.name, descImageMime(name.extension)});
        break;
    case DescImageVerdict::TooLarge:
        showAppError(this, tooLarge(name.name));
        break;
    }
}

void TaskDescriptionField::addPastedPaths(const QStringList& paths)
{
    QList<DroppedFile> files;
    // Pasted paths go through the same checks as dropped files and are read from disk.
    for (const QString& p : paths)
        files.append({p, std::nullopt});
    addDroppedFiles(files);
}

void TaskDescriptionField::addPastedImages(const QList<PastedImage>& images)
{
    QList<DescImage> accepted;
    for (const PastedImage& i : images) {
        switch (descImageVerdict(i.bytes.size())) {
        case DescImageVerdict::Skipped:
            break;
        case DescImageVerdict::Accepted:
            // Pasted images have no file name, so each gets a fixed name with its pasted
            // extension.
            accepted.append({i.bytes, {}, QStringLiteral("anh.") + i.extension, i.mimeType});
            break;
        case DescImageVerdict::TooLarge:
            // Reported once for each image, without a name.
            showAppError(this, QStringLiteral("Ảnh quá lớn — tối đa 20 MB"));
            break;
        }
    }
    if (!accepted.isEmpty()) {
        images_ += accepted;
        thumbs_->setImages(images_);
    }
}

void TaskDescriptionField::pickImages()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Thêm ảnh"), {},
        QStringLiteral("Ảnh (*.png *.jpg *.jpeg *.jfif *.jpe *.gif *.webp *.bmp *.heic *.heif)"));
    QList<DescImage> accepted;
    for (const QString& path : paths) {
        QFile file(path);
        // Unreadable files are skipped here without a message, unlike drops.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        takeFile(accepted, bytes, descFileName(path));
    }
    if (!accepted.isEmpty()) {
        images_ += accepted;
        thumbs_->setImages(images_);
    }
}

QCoro::Task<> TaskDescriptionField::pasteFromMenu()
{
    QPointer<TaskDescriptionField> self(this);
    const QList<PastedImage> images = co_await readClipboardImages();
    // The clipboard read is awaited, so the field may be gone by the time it returns.
    if (!self)
        co_return;
    if (images.isEmpty())
        showAppInfo(this, QStringLiteral("Clipboard không có ảnh để dán"));
    else
        addPastedImages(images);
}

void TaskDescriptionField::setDragging(bool dragging)
{
    dragging_ = dragging;
    // The overlay is stretched over the whole wrapper each time, since the wrapper may have been
    // resized since the last drag.
    if (auto* zone = overlay_->parentWidget())
        overlay_->setGeometry(zone->rect());
    overlay_->setVisible(dragging);
    // Raised so it draws above the text input.
    overlay_->raise();
}

bool TaskDescriptionField::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Only drags that carry URLs are taken; others fall through to the default handling.
        if (e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            setDragging(true);
            return true;
        }
        break;
    }
    case QEvent::DragMove:
        // Accepted on every move so the drop stays allowed across the whole area.
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setDragging(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        setDragging(false);
        QList<DroppedFile> files;
        // Only local files are kept; other URLs are ignored without a message.
        for (const QUrl& url : e->mimeData()->urls()) {
            if (url.isLocalFile())
                files.append({url.toLocalFile(), std::nullopt});
        }
        // The drop is accepted even when none of its URLs was a local file.
        e->acceptProposedAction();
        if (!files.isEmpty())
            addDroppedFiles(files);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl
