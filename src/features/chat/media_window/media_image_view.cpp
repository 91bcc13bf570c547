/*
 * Shows one network picture in a widget. start resets the state and asks the shared ImageLoader
 * for a decode at the widget's stepped size. onFinished accepts a result only for the URL and
 * width still pending. Zoom, pan and the quarter turn are kept in transform_ and quarterTurns_ and
 * applied only when painting. maybeSharpen asks for a full-size decode once the zoom shows the
 * picture beyond its decoded pixels. A stall timer (restarted by each progress report) and any
 * failed or empty result lead to markFailed, which shows the error box and the retry button.
 */
#include "src/features/chat/media_window/media_image_view.h"

#include "src/core/theme/app_icons.h"
#include "src/core/utils/zoom_transform.h"
#include "src/core/widgets/image_loader.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace tl {
namespace {

// Each wheel notch zooms in by this factor or out by its inverse.
constexpr qreal kWheelStep = 1.2;
// Decode widths move in steps, so that a resize of the window does not decode again.
constexpr int kWidthStep = 256;

} // namespace

MediaImageView::MediaImageView(QWidget* parent)
    : QWidget(parent)
{
    // Every paint fills the whole rect with the backdrop first, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    stallTimer_ = new QTimer(this);
    stallTimer_->setSingleShot(true);
    stallTimer_->setInterval(kStallMs);
    // The stall only counts while nothing is shown yet. An empty error makes failureReason pick
    // the stall text through stalled_.
    connect(stallTimer_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::Loading && image_.isNull()) {
            stalled_ = true;
            markFailed({});
        }
    });
    retryButton_ = new QPushButton(
        AppIcons::icon(QStringLiteral("arrow-clockwise"), Qt::white), QStringLiteral("Thử lại"), this);
    retryButton_->setCursor(Qt::PointingHandCursor);
    retryButton_->hide();
    // Evicting the URL makes the loader forget its cached failure. The reload itself is left to
    // whoever handles retryRequested.
    connect(retryButton_, &QPushButton::clicked, this, [this] {
        if (auto* l = loader())
            l->evict(url_);
        emit retryRequested();
    });
}

ImageLoader* MediaImageView::loader() const
{
    return ImageLoader::of(this);
}

void MediaImageView::setUrl(const QString& url)
{
    url_ = url;
    start();
}

void MediaImageView::start()
{
    image_ = QImage();
    decodeWidth_ = -1;
    pendingWidth_ = -1;
    error_.clear();
    stalled_ = false;
    retryButton_->hide();
    if (url_.isEmpty()) {
        phase_ = Phase::Empty;
        stallTimer_->stop();
        update();
        return;
    }
    auto* l = loader();
    // Once the widget lives under a different loader, the old connections are dropped. Otherwise
    // two loaders could feed onFinished.
    if (l != connectedLoader_) {
        if (connectedLoader_)
            disconnect(connectedLoader_, nullptr, this, nullptr);
        connectedLoader_ = l;
        connect(l, &ImageLoader::finished, this, &MediaImageView::onFinished);
        // Each progress report restarts the timer, so a stall means 12 s without progress, not 12
        // s in total.
        connect(l, &ImageLoader::progressed, this, [this](const QString& url) {
            if (url == url_ && phase_ == Phase::Loading)
                stallTimer_->start();
        });
    }
    phase_ = Phase::Loading;
    stallTimer_->start();
    requestAt(wantedWidth());
    update();
}

int MediaImageView::wantedWidth() const
{
    // The shorter side in device pixels, rounded up to a multiple of kWidthStep. For example,
    // 800×600 at ratio 2 gives 1200, and ceil(1200/256)·256 = 1280. qMax keeps a hidden zero-size
    // widget at 1.
    const qreal side = qMax(1, qMin(width(), height())) * devicePixelRatioF();
    return int(std::ceil(side / kWidthStep)) * kWidthStep;
}

void MediaImageView::requestAt(int w)
{
    auto* l = loader();
    // pendingWidth_ is set before the request, so a result already cached and reported at once
    // still passes onFinished's guard.
    pendingWidth_ = w;
    const auto state = l->request(url_, w);
    if (state == ImageLoader::State::Ready)
        onFinished(url_, w, true);
    else if (state == ImageLoader::State::Failed)
        onFinished(url_, w, false);
}

void MediaImageView::onFinished(const QString& url, int w, bool ok)
{
    // Results for an older URL, or for a width that a later request replaced, are dropped.
    if (url != url_ || w != pendingWidth_)
        return;
    pendingWidth_ = -1;
    if (!ok) {
        // A failed sharper decode keeps the picture already shown.
        if (image_.isNull())
            markFailed(loader()->lastError(url));
        return;
    }
    const QImage img = loader()->peek(url, w);
    // Even a successful load can give no image at this width; that counts as a failure.
    if (img.isNull()) {
        if (image_.isNull())
            markFailed(loader()->lastError(url));
        return;
    }
    image_ = img;
    decodeWidth_ = w;
    phase_ = Phase::Ready;
    stallTimer_->stop();
    update();
}

void MediaImageView::markFailed(const QString& error)
{
    // Only the first failure sets the error and stops the timer; later ones are ignored.
    if (phase_ == Phase::Failed)
        return;
    stallTimer_->stop();
    phase_ = Phase::Failed;
    error_ = error;
    retryButton_->show();
    layoutRetry();
    update();
}

void MediaImageView::retry()
{
    if (phase_ == Phase::Failed)
        start();
}

void MediaImageView::setStallTimeout(int ms)
{
    stallTimer_->setInterval(ms);
}

QString MediaImageView::failureReason() const
{
    if (phase_ != Phase::Failed)
        return {};
    return stalled_ ? QStringLiteral("Mạng không phản hồi sau 12 giây.") : reasonText(error_);
}

QString MediaImageView::reasonText(const QString& error)
{
    QString text = error;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > 160)
        text = text.left(160) + QStringLiteral("…");
    return text;
}

qreal MediaImageView::scaleOf(const QTransform& m)
{
    return transformScale(m);
}

QTransform MediaImageView::zoomed(const QTransform& current, qreal factor, QPointF focal)
{
    return zoomedTransform(current, factor, focal, kMinScale, kMaxScale);
}

void MediaImageView::zoomBy(qreal factor, std::optional<QPointF> focal)
{
    setTransform(zoomed(transform_, factor, focal.value_or(QRectF(rect()).center())));
}

void MediaImageView::resetView()
{
    quarterTurns_ = 0;
    setTransform({});
}

void MediaImageView::rotate()
{
    quarterTurns_ = (quarterTurns_ + 1) % 4;
    update();
}

void MediaImageView::setTransform(const QTransform& m)
{
    transform_ = clampPan(m);
    maybeSharpen();
    update();
}

// Panning stops where the zoomed view would leave the widget's own area uncovered.
QTransform MediaImageView::clampPan(const QTransform& m) const
{
    return clampedPan(m, size());
}

QRectF MediaImageView::fittedRect() const
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return {};
    QSizeF size = image_.size();
    const QSizeF turned = quarterTurns_ % 2 ? size.transposed() : size;
    const qreal fit = qMin(width() / turned.width(), height() / turned.height());
    size *= fit;
    const QPointF c = QRectF(rect()).center();
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

void MediaImageView::maybeSharpen()
{
    // A full-size decode already shown (0) or already pending leaves nothing sharper to ask for.
    if (phase_ != Phase::Ready || decodeWidth_ == 0 || pendingWidth_ == 0)
        return;
    const QRectF r = fittedRect();
    // For example, a fitted shorter side of 500 at scale 3 and ratio 1 shows 1500 device pixels. A
    // picture decoded at 512 falls short of 512·1.05, so a full-size decode is asked for. The 5%
    // slack skips near-equal sizes. The new request replaces any pending one.
    const qreal shownShorter = qMin(r.width(), r.height()) * scale() * devicePixelRatioF();
    const int decodedShorter = qMin(image_.width(), image_.height());
    if (shownShorter > decodedShorter * 1.05)
        requestAt(0);
}

void MediaImageView::setDragDisplacement(qreal dy, qreal scale)
{
    displaceY_ = dy;
    displaceScale_ = scale;
    update();
}

void MediaImageView::setDoubleClickZoom(qreal factor, bool aboutPointer)
{
    doubleClickZoom_ = factor;
    doubleClickAtPointer_ = aboutPointer;
}

void MediaImageView::setBackdrop(const QColor& colour)
{
    backdrop_ = colour;
    // A see-through backdrop needs what lies behind painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.alpha() == 255);
    update();
}

void MediaImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), backdrop_);
    if (phase_ == Phase::Ready) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The drag displacement is applied outermost, about the centre, so it moves and scales the
        // already zoomed picture as a whole.
        if (displaceY_ != 0 || displaceScale_ != 1) {
            const QPointF c = QRectF(rect()).center();
            p.translate(c.x(), c.y() + displaceY_);
            p.scale(displaceScale_, displaceScale_);
            p.translate(-c);
        }
        p.setTransform(transform_, true);
        const QRectF r = fittedRect();
        // fittedRect was sized for the turned bounds. Drawing the unturned rect centred on the
        // origin and then rotating it makes it fill those bounds.
        p.translate(r.center());
        p.rotate(90.0 * quarterTurns_);
        p.drawImage(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), image_);
        return;
    }
    const QPointF c = QRectF(rect()).center();
    if (phase_ == Phase::Loading) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 180), 3));
        // Angles are in sixteenths of a degree: a 270° arc starting at 12 o'clock.
        p.drawArc(QRectF(c.x() - 14, c.y() - 14, 28, 28), 90 * 16, 270 * 16);
        return;
    }
    if (phase_ != Phase::Failed)
        return;
    AppIcons::paint(&p, QRectF(c.x() - 24, c.y() - 90, 48, 48), QStringLiteral("image"), QColor(255, 255, 255, 150));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, c.y() - 36, width(), 22), Qt::AlignCenter, QStringLiteral("Không tải được ảnh"));
    p.setFont(font());
    p.setPen(QColor(255, 255, 255, 170));
    // The reason wraps in a column at most 420 wide, with 16 px kept free on each side in narrow
    // widgets.
    const qreal textWidth = qMin<qreal>(width() - 32, 420);
    p.drawText(QRectF(c.x() - textWidth / 2, c.y() - 10, textWidth, 40),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, failureReason());
}

void MediaImageView::layoutRetry()
{
    retryButton_->adjustSize();
    const QSize s = retryButton_->sizeHint();
    // The button sits under the reason text, which paintEvent starts 10 px above the centre.
    retryButton_->setGeometry(QRect(QPoint((width() - s.width()) / 2, height() / 2 + 38), s));
}

void MediaImageView::resizeEvent(QResizeEvent*)
{
    // A smaller widget can leave the old pan showing uncovered area, so it is clamped again.
    transform_ = clampPan(transform_);
    layoutRetry();
    // A window grown much larger than the decoded picture deserves a sharper one.
    if (phase_ == Phase::Ready && decodeWidth_ > 0 && wantedWidth() > decodeWidth_ && pendingWidth_ < 0)
        requestAt(wantedWidth());
}

void MediaImageView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    // Horizontal-only wheel events and pictures not yet shown are ignored.
    if (dy == 0 || phase_ != Phase::Ready)
        return;
    zoomBy(dy > 0 ? kWheelStep : 1 / kWheelStep, event->position());
    event->accept();
}

void MediaImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Above a small slack over 1 counts as zoomed. The zoom is reset to identity, but unlike
    // resetView the quarter turn is kept.
    if (scale() > 1.05)
        setTransform({});
    else
        zoomBy(doubleClickZoom_, doubleClickAtPointer_ ? std::optional(event->position()) : std::nullopt);
}

void MediaImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragFrom_ = event->position();
        dragging_ = true;
    }
}

void MediaImageView::mouseMoveEvent(QMouseEvent* event)
{
    // Panning only applies when zoomed; at scale 1 clampPan would allow no movement anyway.
    if (!dragging_ || scale() <= 1.001)
        return;
    const QPointF d = event->position() - dragFrom_;
    dragFrom_ = event->position();
    // The delta since the last move is appended after the zoom, so it moves the picture in widget
    // pixels whatever the scale.
    transform_ = clampPan(transform_ * QTransform::fromTranslate(d.x(), d.y()));
    update();
}

void MediaImageView::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

void MediaImageView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuWanted(event->globalPos());
}

} // namespace tl
