/*
 * Lets a message row be dragged sideways by filtering the list viewport's mouse events. A left
 * press records the row, kept only if its bubble canSwipe, and the direction; a move becomes a
 * drag once it is at least 8 px and more horizontal than vertical, then its clamped offset is
 * pushed to the bubble through setOffset. Release calls release(), which may call onReply_ and
 * runs return_ from releasedAt_ back to zero; its finished handler clears row_. Presses while
 * return_ runs are ignored, so row_ is not replaced mid-slide.
 */
#include "src/features/chat/widgets/swipe_to_reply.h"

#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/widgets/message_bubble.h"

#include <QMouseEvent>
#include <QVariantAnimation>

#include <cmath>

namespace tl {

SwipeToReply::SwipeToReply(list::ListView* view, BubbleAt bubbleAt, std::function<void(int row)> onReply)
    : QObject(view)
    , view_(view)
    , bubbleAt_(std::move(bubbleAt))
    , onReply_(std::move(onReply))
    , return_(new QVariantAnimation(this))
{
    return_->setDuration(220);
    return_->setStartValue(0.0);
    return_->setEndValue(1.0);
    connect(return_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { setOffset(releasedAt_ * (1 - v.toDouble())); });
    connect(return_, &QVariantAnimation::finished, this, [this] {
        setOffset(0);
        row_ = -1;
    });
    view->viewport()->installEventFilter(this);
}

SwipeToReply::~SwipeToReply() = default;

void SwipeToReply::setOffset(qreal dx)
{
    dx_ = dx;
    // dx_ is stored first; the row-count check keeps bubbleAt_ from being asked for a row the
    // source no longer has.
    if (!view_ || row_ < 0 || row_ >= (view_->source() ? view_->source()->rowCount() : 0))
        return;
    if (MessageBubble* b = bubbleAt_(row_)) {
        b->setSwipeOffset(dx);
        view_->updateRow(row_);
    }
}

bool SwipeToReply::eventFilter(QObject*, QEvent* event)
{
    if (!view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || return_->state() == QAbstractAnimation::Running)
            return false;
        const int row = view_->rowAt(e->position().toPoint());
        MessageBubble* b = row >= 0 ? bubbleAt_(row) : nullptr;
        row_ = b && b->canSwipe() ? row : -1;
        // Direction is taken from any bubble, but row_ stays -1 for one that can't swipe, so later
        // moves do nothing.
        if (b)
            toRight_ = !b->flags().own;
        start_ = e->position().toPoint();
        dragging_ = false;
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (row_ < 0 || !(e->buttons() & Qt::LeftButton))
            return false;
        const QPoint d = e->position().toPoint() - start_;
        if (!dragging_) {
            // A move of (10, 4) starts the drag; (6, 1) or (10, 12) does not and stays with the
            // list.
            if (std::abs(d.x()) < 8 || std::abs(d.x()) <= std::abs(d.y()))
                return false;
            dragging_ = true;
        }
        // For another member's message d.x 90 gives 72 and -20 gives 0; for one's own -90 gives
        // -72.
        const qreal next = toRight_ ? std::clamp<qreal>(d.x(), 0, kMaxDrag) : std::clamp<qreal>(d.x(), -kMaxDrag, 0);
        if (next == dx_)
            return true;
        if (std::abs(next) >= kArm && !armed_) {
            armed_ = true;
            // armings_ counts every crossing into the armed zone; dropping below kArm and crossing
            // again counts again.
            ++armings_;
        } else if (std::abs(next) < kArm && armed_) {
            armed_ = false;
        }
        setOffset(next);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A press that never became a drag releases normally to the list.
        if (!dragging_ || row_ < 0)
            return false;
        release();
        return true; // the drag was no click
    default:
        return false;
    }
}

void SwipeToReply::release()
{
    dragging_ = false;
    const int row = row_;
    // The reply depends on the offset at release, which uses the same kArm threshold as armed_.
    if (std::abs(dx_) >= kArm && onReply_)
        onReply_(row);
    armed_ = false;
    releasedAt_ = dx_;
    return_->stop();
    // stop() then start() restarts the slide from the current offset.
    return_->start();
}

} // namespace tl
