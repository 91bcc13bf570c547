/*
 * Shows the pictures picked for sending full-window on black, before they go out: a Canvas pager
 * for the current picture, a Strip of thumbnails with remove buttons, a caption field and a send
 * button with a count badge. Entries in images_ are paired with keys_, one unique number per
 * entry; reads_ and pictures_ are keyed by that number, so removing or editing an entry cannot mix
 * it up with reads still running on a worker. Each picture is read and decoded on a worker when it
 * is first painted. setCurrentIndex and remove move the page and end any slide.
 * showSendImagePreview opens the page on a route and returns the entries and trimmed caption when
 * send is pressed, and nothing when the page is closed.
 */
#include "src/features/chat/media_viewers/send_image_preview_page.h"

#include "platform/image_editor/image_editor_page.h"
#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/widgets/adaptive_sheet.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/media_viewers/full_window_route.h"
#include "src/features/chat/media_viewers/pointer_drag.h"
#include "src/features/chat/views/composer/composer_rules.h"
#include "src/features/chat/views/message_action_rules.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent>

#include <utility>

using namespace Qt::StringLiterals;

namespace tl {

namespace {

// The thumbnail side and gap, and the side of each thumbnail's remove button, in pixels.
constexpr int kThumb = 56;
constexpr int kThumbGap = 8;
constexpr int kRemove = 18;
// The shorter side a picture is decoded at for the page: sharp on a large screen, without
// holding every picked photo at its full size.
constexpr int kShownSide = 2048;
// The release speed, in pixels per second, past which even a short drag changes the picture.
constexpr qreal kFlickVelocity = 700;

// Centres the picture in `box` at the largest size that fits, never enlarged: 4000×3000 in an
// 800×600 box gives 800×600, while 400×300 stays 400×300.
QRectF fitted(const QSize& image, const QRectF& box)
{
    QSizeF s = QSizeF(image).scaled(box.size(), Qt::KeepAspectRatio);
    if (s.width() > image.width())
        s = image; // small pictures keep their own size
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

} // namespace

// The pager: the current picture fitted inside the page with a small margin, a white spinner
// stand-in (a ring) while it is read. A horizontal drag pulls the neighbours in; let go past a
// quarter of the width, or flicked, it settles on the neighbour over 240 ms, else glides back.
class SendImagePreviewPage::Canvas : public QWidget {
public:
    explicit Canvas(SendImagePreviewPage* page)
        : QWidget(page)
        , page_(page)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(240);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        // dx_ is the horizontal offset of the whole pager, and the slide drives it.
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            dx_ = v.toReal();
            update();
        });
        // At the end the offset returns to 0 and, if the slide was a step, the index moves; the
        // neighbour that had slid to the centre is then drawn in the same place as current.
        // exchange clears step_ before setCurrentIndex calls settle.
        connect(slide_, &QVariantAnimation::finished, this, [this] {
            dx_ = 0;
            if (step_ != 0)
                page_->setCurrentIndex(page_->index_ + std::exchange(step_, 0));
            update();
        });
    }
    // The page just moved `direction` (+1 forward, -1 back) by a tap: the new picture slides in
    // over 240 ms.
    void slideIn(int direction)
    {
        // The index has already moved, so the finished slide must not step again; going forward
        // starts the new picture one width to the right.
        step_ = 0;
        slide_->stop();
        slide_->setStartValue(qreal(direction * width()));
        slide_->setEndValue(0.0);
        slide_->start();
    }
    // Whatever moved the page otherwise (arrows, removal) ends a running slide.
    void settle()
    {
        // The pending step is dropped, not taken, because whatever called this has already set the
        // index.
        if (slide_->state() == QAbstractAnimation::Running) {
            step_ = 0;
            slide_->stop();
        }
        dx_ = 0;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const int index = page_->index_;
        // Only the current picture and its two neighbours can be in view; each is offset by dx_
        // plus one width per place away from the current.
        for (int i = index - 1; i <= index + 1; ++i) {
            if (i < 0 || i >= page_->images_.size())
                continue;
            const QRectF box = QRectF(rect()).translated(dx_ + (i - index) * width(), 0);
            // Skips a neighbour lying wholly off the canvas, so it is not read before it is
            // dragged into view.
            if (!box.intersects(QRectF(rect())))
                continue;
            const QImage image = page_->imageAt(i);
            // Not read yet (imageAt starts the read): a 270° white arc at the centre, with angles
            // in sixteenths of a degree, starting at 12 o'clock.
            if (image.isNull()) {
                p.setPen(QPen(Qt::white, 3));
                p.drawArc(QRectF(box.center().x() - 14, box.center().y() - 14, 28, 28), 90 * 16, 270 * 16);
                continue;
            }
            // A 12 px margin on each side of the canvas.
            p.drawImage(fitted(image.size(), box.adjusted(12, 12, -12, -12)), image);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        page_->setFocus(); // a tap puts the caption away
        // No new drag starts while a slide runs, so the pointer cannot cut a settling step short.
        if (event->button() == Qt::LeftButton && slide_->state() != QAbstractAnimation::Running)
            drag_.press(event->position(), qint64(event->timestamp()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Nothing happens until PointerDrag decides this is a horizontal drag.
        if (!drag_.move(event->position(), qint64(event->timestamp())))
            return;
        // Past the first or the last picture the page only gives a little.
        const qreal moved = drag_.total();
        // The offset follows the whole way since the press, not each move; pulling toward nothing,
        // e.g. right on the first picture, moves 0.3 of it, so 100 px becomes 30 px.
        const bool beyond
            = (moved > 0 && page_->index_ == 0) || (moved < 0 && page_->index_ == page_->images_.size() - 1);
        dx_ = beyond ? moved * 0.3 : moved;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const std::optional<qreal> velocity = drag_.release(qint64(event->timestamp()));
        // A tap, or a drag that never passed the slop, changes nothing.
        if (!velocity)
            return;
        const int n = int(page_->images_.size());
        step_ = 0;
        // On an 800 px canvas, a dx_ of -250 passes -200 and steps forward, as does a flick faster
        // than -700 px/s; no step is taken past either end. A drag that rested before release has
        // velocity 0.
        if ((dx_ < -width() / 4.0 || *velocity < -kFlickVelocity) && page_->index_ < n - 1)
            step_ = 1;
        else if ((dx_ > width() / 4.0 || *velocity > kFlickVelocity) && page_->index_ > 0)
            step_ = -1;
        // With no step, the slide glides the offset back to 0; with a step, it goes one full width
        // so the neighbour reaches the centre.
        slide_->setStartValue(dx_);
        slide_->setEndValue(qreal(-step_ * width()));
        slide_->start();
    }

private:
    SendImagePreviewPage* page_;
    QVariantAnimation* slide_;
    qreal dx_ = 0;
    int step_ = 0; // where the running slide settles: -1, 0 or +1
    // Horizontal, unlike the viewer's drag.
    PointerDrag drag_ {.axis = Qt::Horizontal};
};

// The thumbnails: current at full strength with a green border, the others dimmed; each with
// its remove button at the top right.
class SendImagePreviewPage::Strip : public QWidget {
public:
    explicit Strip(SendImagePreviewPage* page)
        : QWidget(page)
        , page_(page)
    {
        // 6 px above and below the thumbnails, matching thumbRect's top of 6.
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
            // The current thumbnail is drawn at full strength, the others at half.
            p.setOpacity(i == page_->index_ ? 1.0 : 0.5);
            const QImage image = page_->pictureAt(i).thumb;
            if (image.isNull()) {
                // Not decoded yet: a faint square.
                p.fillRect(r, QColor(255, 255, 255, 30));
            } else {
                // Covers the rounded square and lets the clip cut the rest: a 112×84 thumbnail
                // becomes 75×56, centred, with its sides cut off.
                const QSize cover = image.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRect(r.center() - QPoint(cover.width() / 2, cover.height() / 2), cover), image);
            }
            p.restore();
            if (i == page_->index_) {
                p.setPen(QPen(AppColors::brandColor, 2));
                p.setBrush(Qt::NoBrush);
                // Inset by 1 px so the 2 px border lies inside the clip's edge.
                p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
            }
            // The remove button is drawn after restore, so it is neither dimmed nor clipped to the
            // thumbnail.
            const QRectF x = page_->thumbRemoveRect(i);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 170));
            p.drawEllipse(x);
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            // The cross sits 5.5 px inside the circle.
            const QRectF c = x.adjusted(5.5, 5.5, -5.5, -5.5);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        for (int i = 0; i < page_->images_.size(); ++i) {
            // Each thumbnail's remove button is tested before the thumbnail itself, since it
            // overlaps the thumbnail's top right corner.
            if (page_->thumbRemoveRect(i).contains(at)) {
                page_->remove(i);
                return;
            }
            if (page_->thumbRect(i).contains(at)) {
                const int from = page_->index_;
                page_->setCurrentIndex(i);
                // Slides only when the picture changed, and from the side of the new one.
                if (i != from)
                    page_->canvas_->slideIn(i > from ? 1 : -1);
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
        // The disc sits low and left, leaving the top right corner to the badge.
        p.drawEllipse(QRectF(2, 6, 44, 44));
        AppIcons::icon(u"paper-plane-right"_s, Qt::white).paint(&p, QRect(14, 18, 20, 20));
        const int n = int(page_->images_.size());
        // The badge shows the number of pictures, and only when there is more than one.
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
    // Every entry gets its own key, with keys_ running alongside images_.
    for (int i = 0; i < images_.size(); ++i)
        keys_.append(nextKey_++);
    setAttribute(Qt::WA_StyledBackground);
    // A plain QWidget subclass needs WA_StyledBackground to paint the stylesheet's black
    // background.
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
    // As wide as the close button on the left, so the counter sits in the centre.
    top->addSpacing(40);
    column->addLayout(top);

    canvas_ = new Canvas(this);
    column->addLayout(pagerRow(this, canvas_, buttons_, [this](int step) { setCurrentIndex(index_ + step); }), 1);

    strip_ = new Strip(this);
    column->addWidget(strip_);

    caption_ = new QPlainTextEdit(this);
    caption_->setPlaceholderText(u"Thêm chú thích..."_s);
    caption_->setPlainText(caption);
    // Tab leaves the caption instead of typing a tab.
    caption_->setTabChangesFocus(true);
    const int line = caption_->fontMetrics().lineSpacing();
    caption_->setMinimumHeight(line + 20);
    // Between one and four lines, plus 20 px of padding.
    caption_->setMaximumHeight(4 * line + 20);
    caption_->setStyleSheet(u"QPlainTextEdit{background:rgba(255,255,255,0.10);color:white;border:none;"
                            "border-radius:12px;padding:4px 8px;}"_s);
    connect(caption_->document(), &QTextDocument::contentsChanged, this, [this] {
        // A plain text edit's document height is counted in lines: 6 lines give 4, so the field
        // stops growing at four lines and scrolls.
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
    // Out of range gives a null image.
    if (index < 0 || index >= images_.size())
        return {};
    return pictureAt(index).shown;
}

QWidget* SendImagePreviewPage::canvas() const
{
    return canvas_;
}

// Runs on a worker and uses only its argument: the given bytes, else the file at the entry's path;
// an unreadable file leaves everything empty and the picture blank.
SendImagePreviewPage::Picture SendImagePreviewPage::readPicture(const PreviewImage& entry)
{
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
    return picture;
}

QFuture<SendImagePreviewPage::Picture> SendImagePreviewPage::readOf(int index)
{
    // One read per key: a read already started, finished or not, is handed back.
    const int key = keys_[index];
    if (const auto it = reads_.constFind(key); it != reads_.constEnd())
        return *it;
    // A picked photo can be large and its disk slow: read and decode on a worker, once per entry.
    const PreviewImage entry = images_[index];
    // The entry is copied into the worker, which touches nothing of the page.
    QFuture<Picture> read = QtConcurrent::run([entry] { return readPicture(entry); });
    reads_.insert(key, read);
    // finished arrives on the page's thread, and the watcher is a child of the page, so it goes
    // with the page if the page is deleted first.
    auto* watcher = new QFutureWatcher<Picture>(this);
    connect(watcher, &QFutureWatcher<Picture>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // An entry removed or replaced meanwhile keeps nothing.
        if (keys_.contains(key))
            pictures_.insert(key, watcher->result());
        // Repaints the pager, strip and badge with the new picture.
        refresh();
    });
    watcher->setFuture(read);
    return read;
}

const SendImagePreviewPage::Picture& SendImagePreviewPage::pictureAt(int index)
{
    const int key = keys_[index];
    const auto it = pictures_.constFind(key);
    if (it != pictures_.constEnd())
        return *it;
    // A picture that cannot be read stays blank and is not tried again.
    readOf(index);
    // A shared blank stands in while the read runs; it is static, so the reference stays valid
    // after return.
    static const Picture kNone;
    return kNone;
}

void SendImagePreviewPage::setCurrentIndex(int index)
{
    if (images_.isEmpty())
        return;
    // Clamped like the arrows: from the last picture, +1 stays there.
    index_ = qBound(0, index, int(images_.size()) - 1);
    // Any running slide ends without stepping.
    canvas_->settle();
    refresh();
}

void SendImagePreviewPage::remove(int index)
{
    if (index < 0 || index >= images_.size())
        return;
    // Removing the only picture closes the page instead of leaving it empty.
    if (images_.size() == 1) {
        emit closeRequested();
        return;
    }
    images_.removeAt(index);
    // The key goes with the entry; a read still running for it will find the key gone and keep
    // nothing.
    const int key = keys_.takeAt(index);
    pictures_.remove(key);
    reads_.remove(key);
    // With 3 pictures and the last one current, removing it makes index 1 current.
    if (index_ >= images_.size())
        index_ = int(images_.size()) - 1;
    canvas_->settle();
    refresh();
}

void SendImagePreviewPage::editCurrent()
{
    // One editor at a time: none while one is open or still being read.
    if (editor_ || opening_ || images_.isEmpty())
        return;
    openEditor();
}

QCoro::Task<> SendImagePreviewPage::openEditor()
{
    QPointer<SendImagePreviewPage> self(this);
    opening_ = true;
    // The entry's key, not its index, because the index can change while the picture is read.
    const int key = keys_[index_];
    // The pending read of the entry, shared with the pager and the strip.
    QFuture<Picture> read = readOf(index_);
    const Picture picture = co_await read;
    if (!self)
        co_return;
    // The editor works on the full picture, not on the one decoded for the page.
    const QByteArray bytes = picture.bytes;
    // The full-size decode runs on a worker as well.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return ImageLoader::decodeBytes(bytes); });
    const QImage image = co_await decoding;
    if (!self)
        co_return;
    // Cleared before the checks, so a failed open does not block the next try.
    opening_ = false;
    // Removed while it was read, or no picture: nothing to edit.
    if (image.isNull() || !keys_.contains(key) || editor_)
        co_return;
    editor_ = new image_editor::ImageEditorPage(image, this);
    editor_->setGeometry(rect());
    editor_->show();
    editor_->raise();
    editor_->setFocus();
    QPointer<image_editor::ImageEditorPage> editor(editor_);
    // Shared by finish and cancel; the editor is deleted later because this runs from its own
    // signal.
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
        // nowMs_, when set, supplies the time used in the name.
        const qint64 ms = nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch();
        // The edited PNG replaces the entry, held in memory with no path.
        images_[at]
            = PreviewImage {.path = {}, .bytes = png, .name = u"edited_%1.png"_s.arg(ms), .mimeType = u"image/png"_s};
        // A new key makes the next paint read the new bytes instead of showing the old picture.
        keys_[at] = nextKey_++;
        refresh();
    });
    connect(editor_, &image_editor::ImageEditorPage::cancelled, this, done);
}

ImagePreviewResult SendImagePreviewPage::result() const
{
    // The caption is trimmed; the entries are returned as they stand, with edited ones as PNG
    // bytes.
    return {images_, caption_->toPlainText().trimmed()};
}

QWidget* SendImagePreviewPage::strip() const
{
    return strip_;
}

QRect SendImagePreviewPage::thumbRect(int index) const
{
    const int n = int(images_.size());
    // Thumbnails are centred as a block: 3 take 3×56 + 2×8 = 184 px, so a 400 px strip starts them
    // at 108 and the second at 172; too many to fit start at 0.
    const int total = n * kThumb + qMax(0, n - 1) * kThumbGap;
    const int left = qMax(0, (strip_->width() - total) / 2);
    return {left + index * (kThumb + kThumbGap), 6, kThumb, kThumb};
}

QRect SendImagePreviewPage::thumbRemoveRect(int index) const
{
    const QRect r = thumbRect(index);
    // An 18 px square that juts 3 px past the thumbnail's top right corner.
    return {r.right() - kRemove + 3, r.top() - 3, kRemove, kRemove};
}

void SendImagePreviewPage::refresh()
{
    const int n = int(images_.size());
    // With one picture, the counter, strip and arrows are hidden; otherwise the counter reads e.g.
    // "2 / 3".
    counter_->setVisible(n > 1);
    counter_->setText(u"%1 / %2"_s.arg(index_ + 1).arg(n));
    strip_->setVisible(n > 1);
    buttons_.value(u"previous"_s)->setVisible(n > 1);
    buttons_.value(u"next"_s)->setVisible(n > 1);
    buttons_.value(u"previous"_s)->setEnabled(index_ > 0);
    buttons_.value(u"next"_s)->setEnabled(index_ < n - 1);
    canvas_->update();
    strip_->update();
    // The send button repaints for its count badge.
    send_->update();
}

void SendImagePreviewPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Arrows move without a slide; keys typed in the caption go to the caption instead.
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
        // Entries start with a path only; their bytes are read on first paint.
        const QString name = fileNameOf(path);
        images.append({.path = path, .bytes = {}, .name = name, .mimeType = mimeFromExt(attachmentExtension(name))});
    }
    // No paths means no page and no result.
    if (images.isEmpty())
        co_return std::nullopt;
    // Shared with the page's slot, which writes the result before the route closes.
    auto answer = std::make_shared<std::optional<ImagePreviewResult>>();
    ModalRoute* route = openFullWindowRoute(
        context,
        [images, caption, answer](ModalRoute* route) -> QWidget* {
            auto* page = new SendImagePreviewPage(images, caption);
            QPointer<ModalRoute> r(route);
            // Send stores the result, then closes the route with a valid value.
            QObject::connect(page, &SendImagePreviewPage::sendRequested, page, [page, answer, r] {
                *answer = page->result();
                if (r)
                    r->pop(true);
            });
            // Close pops the route with no value.
            QObject::connect(page, &SendImagePreviewPage::closeRequested, page, [r] {
                if (r)
                    r->pop();
            });
            return page;
        },
        Qt::black);
    const QVariant closedWith = co_await routeResult(route);
    // An invalid result means the page was closed rather than sent.
    if (!closedWith.isValid())
        co_return std::nullopt;
    std::optional<ImagePreviewResult> result = *answer;
    co_return result;
}

} // namespace tl
