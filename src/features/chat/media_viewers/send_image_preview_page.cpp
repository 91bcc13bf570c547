#include "src/features/chat/media_viewers/send_image_preview_page.h"

#include "platform/image_editor/image_editor_page.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/media_viewers/full_window_route.h"
#include "src/features/chat/views/composer/composer_rules.h"
#include "src/features/chat/views/message_action_rules.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

constexpr int kThumb = 56;
constexpr int kThumbGap = 8;
constexpr int kRemove = 18;
// The shorter side a picture is decoded at for the page: sharp on a large screen, without
// holding every picked photo at its full size.
constexpr int kShownSide = 2048;

QRectF fitted(const QSize& image, const QRectF& box)
{
    QSizeF s = QSizeF(image).scaled(box.size(), Qt::KeepAspectRatio);
    if (s.width() > image.width())
        s = image; // small pictures keep their own size
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

} // namespace

// The current picture, fitted inside the page with a small margin; a white spinner stand-in
// (a ring) while it cannot be shown.
class SendImagePreviewPage::Canvas : public QWidget {
public:
    explicit Canvas(SendImagePreviewPage* page)
        : QWidget(page)
        , page_(page)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const QImage image = page_->images_.isEmpty() ? QImage() : page_->imageAt(page_->index_);
        if (image.isNull()) {
            p.setPen(QPen(Qt::white, 3));
            p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), 90 * 16, 270 * 16);
            return;
        }
        p.drawImage(fitted(image.size(), QRectF(rect()).adjusted(12, 12, -12, -12)), image);
    }

private:
    SendImagePreviewPage* page_;
};

// The thumbnails: current at full strength with a green border, the others dimmed; each with
// its remove button at the top right.
class SendImagePreviewPage::Strip : public QWidget {
public:
    explicit Strip(SendImagePreviewPage* page)
        : QWidget(page)
        , page_(page)
    {
        setFixedHeight(kThumb + 12);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < page_->images_.size(); ++i) {
            const QRect r = page_->thumbRect(i);
            QPainterPath clip;
            clip.addRoundedRect(r, 8, 8);
            p.save();
            p.setClipPath(clip);
            p.setOpacity(i == page_->index_ ? 1.0 : 0.5);
            const QImage image = page_->pictureAt(i).thumb;
            if (image.isNull()) {
                p.fillRect(r, QColor(255, 255, 255, 30));
            } else {
                const QSize cover = image.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRect(r.center() - QPoint(cover.width() / 2, cover.height() / 2), cover), image);
            }
            p.restore();
            if (i == page_->index_) {
                p.setPen(QPen(AppColors::brandColor, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
            }
            const QRectF x = page_->thumbRemoveRect(i);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 170));
            p.drawEllipse(x);
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            const QRectF c = x.adjusted(5.5, 5.5, -5.5, -5.5);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        for (int i = 0; i < page_->images_.size(); ++i) {
            if (page_->thumbRemoveRect(i).contains(at)) {
                page_->remove(i);
                return;
            }
            if (page_->thumbRect(i).contains(at)) {
                page_->setCurrentIndex(i);
                return;
            }
        }
    }

private:
    SendImagePreviewPage* page_;
};

// The round green send button; with several pictures a badge carries their number.
class SendImagePreviewPage::SendFab : public QToolButton {
public:
    explicit SendFab(SendImagePreviewPage* page)
        : QToolButton(page)
        , page_(page)
    {
        setFixedSize(52, 52);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Gửi"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? AppColors::brandColor.darker(115) : AppColors::brandColor);
        p.drawEllipse(QRectF(2, 6, 44, 44));
        AppIcons::icon(u"paper-plane-right"_s, Qt::white).paint(&p, QRect(14, 18, 20, 20));
        const int n = int(page_->images_.size());
        if (n > 1) {
            const QRectF badge(30, 0, 22, 22);
            p.setBrush(Qt::white);
            p.drawEllipse(badge);
            p.setPen(AppColors::brandColor.darker(130));
            QFont f = font();
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.drawText(badge, Qt::AlignCenter, QString::number(n));
        }
    }

private:
    SendImagePreviewPage* page_;
};

SendImagePreviewPage::SendImagePreviewPage(QList<PreviewImage> images, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , images_(std::move(images))
{
    for (int i = 0; i < images_.size(); ++i)
        keys_.append(nextKey_++);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"tl--SendImagePreviewPage{background:black;}"_s);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(u"sendImagePreview"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    QToolButton* close = overlayIconButton(this, u"x"_s, u"Đóng"_s, true);
    buttons_.insert(u"close"_s, close);
    connect(close, &QToolButton::clicked, this, &SendImagePreviewPage::closeRequested);
    counter_ = new QLabel(this);
    counter_->setStyleSheet(u"color:white;font-weight:600;"_s);
    counter_->setAlignment(Qt::AlignCenter);
    top->addWidget(close);
    top->addStretch(1);
    top->addWidget(counter_);
    top->addStretch(1);
    top->addSpacing(40);
    column->addLayout(top);

    canvas_ = new Canvas(this);
    column->addLayout(pagerRow(this, canvas_, buttons_, [this](int step) { setCurrentIndex(index_ + step); }), 1);

    strip_ = new Strip(this);
    column->addWidget(strip_);

    caption_ = new QPlainTextEdit(this);
    caption_->setPlaceholderText(u"Thêm chú thích..."_s);
    caption_->setPlainText(caption);
    caption_->setTabChangesFocus(true);
    const int line = caption_->fontMetrics().lineSpacing();
    caption_->setMinimumHeight(line + 20);
    caption_->setMaximumHeight(4 * line + 20);
    caption_->setStyleSheet(u"QPlainTextEdit{background:rgba(255,255,255,0.10);color:white;border:none;"
                            "border-radius:12px;padding:4px 8px;}"_s);
    connect(caption_->document(), &QTextDocument::contentsChanged, this, [this] {
        const int lines = qBound(1, int(caption_->document()->size().height()), 4);
        caption_->setFixedHeight(lines * caption_->fontMetrics().lineSpacing() + 20);
    });
    column->addWidget(caption_);

    auto* bottom = new QHBoxLayout;
    auto* edit = new QToolButton(this);
    edit->setText(u"Chỉnh sửa"_s);
    edit->setIcon(AppIcons::icon(u"note-pencil"_s, Qt::white));
    edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setStyleSheet(u"QToolButton{color:white;background:transparent;border:none;padding:6px;}"
                        "QToolButton:hover{background:rgba(255,255,255,0.12);border-radius:8px;}"_s);
    buttons_.insert(u"edit"_s, edit);
    connect(edit, &QToolButton::clicked, this, &SendImagePreviewPage::editCurrent);
    send_ = new SendFab(this);
    buttons_.insert(u"send"_s, send_);
    connect(send_, &QToolButton::clicked, this, &SendImagePreviewPage::sendRequested);
    bottom->addWidget(edit);
    bottom->addStretch(1);
    bottom->addWidget(send_);
    column->addLayout(bottom);
    refresh();
}

QImage SendImagePreviewPage::imageAt(int index)
{
    if (index < 0 || index >= images_.size())
        return {};
    return pictureAt(index).shown;
}

const SendImagePreviewPage::Picture& SendImagePreviewPage::pictureAt(int index)
{
    const int key = keys_[index];
    const auto it = pictures_.constFind(key);
    if (it != pictures_.constEnd())
        return *it;
    // One read per entry: a picture that cannot be read stays blank and is not tried again.
    const PreviewImage& entry = images_[index];
    Picture picture;
    picture.bytes = entry.bytes;
    if (picture.bytes.isEmpty() && !entry.path.isEmpty()) {
        QFile file(entry.path);
        if (file.open(QIODevice::ReadOnly))
            picture.bytes = file.readAll();
    }
    if (!picture.bytes.isEmpty())
        picture.shown = ImageLoader::decodeBytes(picture.bytes, kShownSide);
    // Twice the thumbnail's size: sharp at a pixel ratio of 2, and no scaling of the large
    // picture on every paint of the strip.
    if (!picture.shown.isNull())
        picture.thumb = picture.shown.scaled(
            QSize(2 * kThumb, 2 * kThumb), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return *pictures_.insert(key, std::move(picture));
}

void SendImagePreviewPage::setCurrentIndex(int index)
{
    if (images_.isEmpty())
        return;
    index_ = qBound(0, index, int(images_.size()) - 1);
    refresh();
}

void SendImagePreviewPage::remove(int index)
{
    if (index < 0 || index >= images_.size())
        return;
    if (images_.size() == 1) {
        emit closeRequested();
        return;
    }
    images_.removeAt(index);
    pictures_.remove(keys_.takeAt(index));
    if (index_ >= images_.size())
        index_ = int(images_.size()) - 1;
    refresh();
}

void SendImagePreviewPage::editCurrent()
{
    if (editor_ || images_.isEmpty())
        return;
    // The editor works on the full picture, not on the one decoded for the page.
    const QImage image = ImageLoader::decodeBytes(pictureAt(index_).bytes);
    if (image.isNull())
        return;
    const int key = keys_[index_];
    editor_ = new image_editor::ImageEditorPage(image, this);
    editor_->setGeometry(rect());
    editor_->show();
    editor_->raise();
    editor_->setFocus();
    QPointer<image_editor::ImageEditorPage> editor(editor_);
    auto done = [this, editor] {
        if (editor)
            editor->deleteLater();
        editor_ = nullptr;
        setFocus();
    };
    connect(editor_, &image_editor::ImageEditorPage::finished, this, [this, key, done](const QByteArray& png) {
        done();
        // The entry may have moved while the editor was open (it cannot be removed: the
        // editor covers the page).
        const int at = int(keys_.indexOf(key));
        if (at < 0 || png.isEmpty())
            return;
        const qint64 ms = nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch();
        images_[at]
            = PreviewImage {.path = {}, .bytes = png, .name = u"edited_%1.png"_s.arg(ms), .mimeType = u"image/png"_s};
        keys_[at] = nextKey_++;
        refresh();
    });
    connect(editor_, &image_editor::ImageEditorPage::cancelled, this, done);
}

ImagePreviewResult SendImagePreviewPage::result() const
{
    return {images_, caption_->toPlainText().trimmed()};
}

QWidget* SendImagePreviewPage::strip() const
{
    return strip_;
}

QRect SendImagePreviewPage::thumbRect(int index) const
{
    const int n = int(images_.size());
    const int total = n * kThumb + qMax(0, n - 1) * kThumbGap;
    const int left = qMax(0, (strip_->width() - total) / 2);
    return {left + index * (kThumb + kThumbGap), 6, kThumb, kThumb};
}

QRect SendImagePreviewPage::thumbRemoveRect(int index) const
{
    const QRect r = thumbRect(index);
    return {r.right() - kRemove + 3, r.top() - 3, kRemove, kRemove};
}

void SendImagePreviewPage::refresh()
{
    const int n = int(images_.size());
    counter_->setVisible(n > 1);
    counter_->setText(u"%1 / %2"_s.arg(index_ + 1).arg(n));
    strip_->setVisible(n > 1);
    buttons_.value(u"previous"_s)->setVisible(n > 1);
    buttons_.value(u"next"_s)->setVisible(n > 1);
    buttons_.value(u"previous"_s)->setEnabled(index_ > 0);
    buttons_.value(u"next"_s)->setEnabled(index_ < n - 1);
    canvas_->update();
    strip_->update();
    send_->update();
}

void SendImagePreviewPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        setCurrentIndex(index_ + (event->key() == Qt::Key_Left ? -1 : 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

void SendImagePreviewPage::mousePressEvent(QMouseEvent* event)
{
    // A tap that no control takes puts the caption away.
    setFocus();
    QWidget::mousePressEvent(event);
}

void SendImagePreviewPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (editor_)
        editor_->setGeometry(rect());
}

QCoro::Task<std::optional<ImagePreviewResult>> showSendImagePreview(
    QWidget* context, QStringList paths, QString caption)
{
    QList<PreviewImage> images;
    for (const QString& path : std::as_const(paths)) {
        const QString name = fileNameOf(path);
        images.append({.path = path, .bytes = {}, .name = name, .mimeType = mimeFromExt(attachmentExtension(name))});
    }
    if (images.isEmpty())
        co_return std::nullopt;
    auto answer = std::make_shared<std::optional<ImagePreviewResult>>();
    ModalRoute* route = openFullWindowRoute(
        context,
        [images, caption, answer](ModalRoute* route) -> QWidget* {
            auto* page = new SendImagePreviewPage(images, caption);
            QPointer<ModalRoute> r(route);
            QObject::connect(page, &SendImagePreviewPage::sendRequested, page, [page, answer, r] {
                *answer = page->result();
                if (r)
                    r->pop(true);
            });
            QObject::connect(page, &SendImagePreviewPage::closeRequested, page, [r] {
                if (r)
                    r->pop();
            });
            return page;
        },
        Qt::black);
    const QVariant closedWith = co_await routeResult(route);
    if (!closedWith.isValid())
        co_return std::nullopt;
    std::optional<ImagePreviewResult> result = *answer;
    co_return result;
}

} // namespace tl
