/*
 * Shows one image on black, fitted below a close button, with zoom and pan held in transform_,
 * which paintEvent applies over the fitted rectangle. Wheel, pinch and touchpad pinch zoom about a
 * point, and dragging pans. A double click resets the view, and a single tap closes after the
 * double-click interval unless a second click cancels it. Close, Escape and the delayed tap all
 * end in done, which pops the route.
 */
#include "src/features/tasks/widgets/full_image_view.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>

#include "src/core/utils/zoom_transform.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/modal_route.h"

namespace tl {

FullImageView::FullImageView(QImage image, ModalRoute* route, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image))
    , route_(route)
{
    setObjectName(QStringLiteral("fullImage"));
    setFocusPolicy(Qt::StrongFocus);
    grabGesture(Qt::PinchGesture);
    auto* close = new IconButton(QStringLiteral("x"), QStringLiteral("Đóng"), this);
    close->setObjectName(QStringLiteral("fullImageClose"));
    close->setIconColor(Qt::white);
    connect(close, &QAbstractButton::clicked, this, [this] { done(); });
    close_ = close;
    tapClose_ = new QTimer(this);
    tapClose_->setSingleShot(true);
    // Waiting one double-click interval lets a double click stop the close that its first release
    // started.
    tapClose_->setInterval(QApplication::doubleClickInterval());
    connect(tapClose_, &QTimer::timeout, this, [this] { done(); });
}

QSize FullImageView::sizeHint() const
{
    // The margins are those of fittedRect: 24 + 24 across and 64 + 24 down.
    return image_.isNull() ? QSize(320, 240) : image_.size() + QSize(48, 88);
}

qreal FullImageView::scale() const
{
    return transformScale(transform_);
}

void FullImageView::zoomBy(qreal factor, QPointF focal)
{
    // The scale is bounded by kMinScale and kMaxScale, and the result goes through clampedPan for
    // the current size, as in the drag and resize paths.
    transform_ = clampedPan(zoomedTransform(transform_, factor, focal, kMinScale, kMaxScale), size());
    update();
}

void FullImageView::resetView()
{
    transform_ = {};
    update();
}

// Clear of the close button above and of the edges.
QRectF FullImageView::fittedRect() const
{
    if (image_.isNull())
        return {};
    const QRectF room = QRectF(rect()).adjusted(24, 64, -24, -24);
    // Example: a 448 × 488 widget leaves a 400 × 400 room. An 800 × 400 image gets s = min(0.5, 1)
    // = 0.5 and is drawn 400 × 200, at 24 from the left and 164 from the top.
    const qreal s = std::min(room.width() / image_.width(), room.height() / image_.height());
    const QSizeF drawn(image_.width() * s, image_.height() * s);
    return {
        room.center().x() - drawn.width() / 2, room.center().y() - drawn.height() / 2, drawn.width(), drawn.height()};
}

bool FullImageView::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gesture = static_cast<QGestureEvent*>(event);
        // gesture() gives null when the event holds no pinch, and the event then goes on to
        // QWidget::event.
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gesture->accept(pinch);
            return true;
        }
    } else if (event->type() == QEvent::NativeGesture) {
        // A touchpad's pinch: the value is the change of scale since the last event.
        auto* native = static_cast<QNativeGestureEvent*>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // Example: a value of 0.05 zooms by 1.05.
            zoomBy(1 + native->value(), native->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void FullImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(transform_);
    p.drawImage(fittedRect(), image_);
}

void FullImageView::resizeEvent(QResizeEvent*)
{
    close_->move(width() - close_->width() - 16, 16);
    transform_ = clampedPan(transform_, size());
}

void FullImageView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    // Each wheel event is one step in or out, whatever the size of the delta.
    if (dy == 0)
        return;
    zoomBy(dy > 0 ? kWheelStep : 1 / kWheelStep, event->position());
    event->accept();
}

void FullImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    dragged_ = false;
    skipRelease_ = false; // the double click comes after its press
    pressAt_ = dragFrom_ = event->position();
}

void FullImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    if (!dragged_ && (event->position() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragged_ = true;
    // Each move pans by the change since the previous move, not since the press.
    const QPointF d = event->position() - dragFrom_;
    dragFrom_ = event->position();
    transform_ = clampedPan(transform_ * QTransform::fromTranslate(d.x(), d.y()), size());
    update();
}

void FullImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    if (skipRelease_) {
        skipRelease_ = false;
        return;
    }
    // Only a left release that was not a drag starts the delayed close, and only when closesOnTap_
    // is set.
    if (!dragged_ && closesOnTap_)
        tapClose_->start();
}

void FullImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    tapClose_->stop();
    // The release that follows the double click is then ignored, so it cannot start the close
    // again.
    skipRelease_ = true;
    resetView();
}

void FullImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        done();
    else
        QWidget::keyPressEvent(event);
}

void FullImageView::done()
{
    tapClose_->stop();
    if (route_)
        route_->pop();
}

void showFullImage(QWidget* context, const QImage& image)
{
    QPointer<FullImageView> view;
    openFullWindowRoute(
        context,
        [&](ModalRoute* r) -> QWidget* {
            view = new FullImageView(image, r);
            return view;
        },
        Qt::black);
    // A view that was never built or has already closed reads as null here; otherwise focus lets
    // Escape reach keyPressEvent.
    if (view)
        view->setFocus();
}

} // namespace tl
