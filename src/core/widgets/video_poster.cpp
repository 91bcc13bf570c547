/*
 * Shows a still image over an optional placeholder widget. A transparent child layer paints the
 * decoded image, scaled to cover or fit the widget, centred and clipped, at the current opacity.
 * load reads a poster source from the provider container found for this widget. Bytes the source
 * already holds in memory show at once at full opacity. Otherwise an asynchronous fetch runs, and
 * its result fades in from 0 to 1 over 200 ms if the URL is still current. When no container is
 * found, showEvent retries the load, and resizeEvent keeps both children covering the widget.
 */
#include "src/core/widgets/video_poster.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QVariantAnimation>

#include "platform/state/widget_watch.h"

namespace tl {

// Kept as a separate child so the image paints above the placeholder. It reads image_, opacity_
// and fit_ from the owner, which calls update() on it whenever any of these change.
class VideoPoster::Layer : public QWidget {
public:
    explicit Layer(VideoPoster* owner)
        : QWidget(owner)
        , owner_(owner)
    {
        // Clicks pass through the image to the widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage& img = owner_->image_;
        // Nothing is drawn until an image is set, so the placeholder stays visible. This also
        // keeps the ratios below from dividing by a zero image size.
        if (img.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(owner_->opacity_);
        const qreal sx = qreal(width()) / img.width(), sy = qreal(height()) / img.height();
        // Cover takes the larger ratio, so the image fills the widget and overflows on one axis;
        // Contain takes the smaller, so the whole image fits. Example: a 200x100 image in a
        // 100x100 widget gives sx 0.5 and sy 1. Cover draws it at 200x100 with x at -50; Contain
        // draws it at 100x50 with y at 25.
        const qreal s = owner_->fit_ == BoxFit::Cover ? qMax(sx, sy) : qMin(sx, sy);
        const QSizeF drawn(img.width() * s, img.height() * s);
        // The clip keeps the overflowing part of a Cover image inside the layer.
        p.setClipRect(rect());
        p.drawImage(
            QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()), img);
    }

private:
    VideoPoster* owner_;
};

VideoPoster::VideoPoster(
    const QString& url, BoxFit fit, QWidget* placeholder, std::optional<int> cacheWidth, QWidget* parent)
    : QWidget(parent)
    , fit_(fit)
    , cacheWidth_(cacheWidth)
    , placeholder_(placeholder)
{
    // Reparented so that it lives and dies with the poster; resizeEvent stretches it over the
    // whole widget.
    if (placeholder_)
        placeholder_->setParent(this);
    // Created after the placeholder, so it stacks above it.
    layer_ = new Layer(this);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(200);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // Each animation step stores the new opacity and repaints the layer.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toReal();
        layer_->update();
    });
    // url_ starts empty, so an empty url returns early in setUrl and any other url starts the
    // first load.
    setUrl(url);
}

void VideoPoster::setUrl(const QString& url)
{
    // Skips only when the URL is unchanged and either a poster is shown or there is nothing to
    // load. The same URL without a poster loads again, which retries a fetch that gave nothing.
    if (url == url_ && (hasPoster() || url.isEmpty()))
        return;
    url_ = url;
    load();
}

void VideoPoster::load()
{
    // Copied so the coroutine below checks against the URL this load started for.
    const QString url = url_;
    auto* container = state::containerOf(this);
    // Without a container no source can be read yet; showEvent retries once the widget sits in a
    // window.
    sourceUnknown_ = !container;
    const std::shared_ptr<VideoPosterSource> source
        = container ? container->read(videoPosterSourceProvider) : std::shared_ptr<VideoPosterSource> {};
    // A poster in memory shows in the very first frame; otherwise the previous one is dropped.
    std::optional<QByteArray> bytes = source && !url.isEmpty() ? source->peek(url) : std::nullopt;
    // The old poster and any fade in progress are dropped first, so a new URL never keeps showing
    // the previous image.
    fade_->stop();
    image_ = QImage();
    // Full opacity, so a hit from memory shows without a fade.
    opacity_ = 1;
    if (bytes) {
        show(*bytes, false);
        return;
    }
    // Repaints the now empty layer so the placeholder shows through while the fetch runs.
    layer_->update();
    if (!source || url.isEmpty())
        return;
    // The coroutine takes the widget as a QPointer and the source and URL by value, so its frame
    // does not rely on the widget outliving the await.
    [](QPointer<VideoPoster> self, std::shared_ptr<VideoPosterSource> source, QString url) -> QCoro::Task<> {
        const std::optional<QByteArray> result = co_await source->get(url);
        // The result is dropped if the widget is gone, the URL changed meanwhile, or the source
        // gave nothing.
        if (!self || self->url_ != url || !result)
            co_return;
        self->show(*result, true);
    }(this, source, url);
}

void VideoPoster::show(const QByteArray& bytes, bool fade)
{
    // Decoding goes through QImageReader over a buffer so that orientation metadata is applied and
    // a large image can decode straight to a smaller size.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Downscales only when a positive cache width is set and the image is wider than it. The
    // height keeps the aspect ratio and is at least 1. Example: a 1920x1080 image with cacheWidth
    // 480 decodes at 480x270.
    if (cacheWidth_ && *cacheWidth_ > 0 && full.isValid() && full.width() > *cacheWidth_)
        reader.setScaledSize(QSize(*cacheWidth_, qMax(1, full.height() * *cacheWidth_ / full.width())));
    const QImage img = reader.read();
    if (img.isNull())
        return; // undecodable bytes leave the placeholder alone
    image_ = img;
    // A fetched poster starts transparent and fades in; one from memory shows at full opacity at
    // once.
    if (fade) {
        opacity_ = 0;
        fade_->start();
    } else {
        opacity_ = 1;
    }
    layer_->update();
}

void VideoPoster::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reloads only a widget that was built outside a window and still has no poster, so ordinary
    // show events do not fetch again.
    if (sourceUnknown_ && !hasPoster())
        load();
}

void VideoPoster::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (placeholder_)
        placeholder_->setGeometry(rect());
    layer_->setGeometry(rect());
    // Raised on every resize so the image stays above the placeholder.
    layer_->raise();
}

// The poster draws nothing itself; the placeholder and the layer do all the painting.
void VideoPoster::paintEvent(QPaintEvent*) { }

} // namespace tl
