/*
 * Shows row tooltips on a list view by filtering its viewport's mouse events. A plain move hides
 * any shown tip and restarts rest_ with the delay the row's tip asks for; when it fires, show()
 * asks tipUnder again at the stored at_ and places the text above the tip's box. A left press on a
 * tip flagged onLongPress starts hold_; if that fires, the tip shows and held_ is set, so the next
 * left release is swallowed and linger_ hides the tip later. hide() stops all three timers and is
 * called on every plain move, press, leave and wheel.
 */
#include "src/features/chat/widgets/row_tooltips.h"

#include "src/core/widgets/list/list_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace tl {

RowTooltips::RowTooltips(list::ListView* view, TipAt tipAt)
    : QObject(view)
    , view_(view)
    , tipAt_(std::move(tipAt))
{
    // rest_ has no fixed interval: each start passes the row tip's own restMs.
    rest_.setSingleShot(true);
    connect(&rest_, &QTimer::timeout, this, [this] { show(); });
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        show();
        // held_ is set only when show() actually put text up, so releaseAfterHold swallows a
        // release only after a visible held tip.
        held_ = !shown_.isEmpty();
    });
    linger_.setSingleShot(true);
    linger_.setInterval(kLingerMs);
    connect(&linger_, &QTimer::timeout, this, [this] { hide(); });
    view->viewport()->installEventFilter(this);
    // Without tracking the viewport sends no moves while no button is held, and those moves are
    // what start rest_.
    view->viewport()->setMouseTracking(true);
}

std::optional<RowTip> RowTooltips::tipUnder(QPoint at, QRect* rowRect) const
{
    if (!view_)
        return std::nullopt;
    const int row = view_->rowAt(at);
    if (row < 0)
        return std::nullopt;
    const QRect rect = view_->rowRect(row);
    if (rowRect)
        *rowRect = rect;
    // tipAt_ gets the pointer in row coordinates: a point (30, 210) in a row whose rect starts at
    // (0, 200) is passed as (30, 10).
    auto tip = tipAt_(row, at - rect.topLeft(), view_->viewport()->width());
    // A tip with empty text counts as none, so no timer is started for it.
    return tip && !tip->text.isEmpty() ? tip : std::nullopt;
}

void RowTooltips::hide()
{
    rest_.stop();
    hold_.stop();
    linger_.stop();
    held_ = false;
    if (!shown_.isEmpty())
        QToolTip::hideText();
    shown_.clear();
}

bool RowTooltips::eventFilter(QObject*, QEvent* event)
{
    constexpr int kSlop = 8;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        if (e->buttons() != Qt::NoButton) {
            // A held press keeps its tip until it wanders off.
            if ((hold_.isActive() || held_) && (at - at_).manhattanLength() > kSlop)
                hide();
            // Moves with a button held never update at_, so the slop is measured from the press
            // point; 5 px right and 4 px down (9) hides the tip.
            break;
        }
        at_ = at;
        hide();
        // Asked on every move only for the delay; the text is read again when it shows.
        if (const auto tip = tipUnder(at_))
            rest_.start(tip->restMs);
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        hide();
        if (e->button() != Qt::LeftButton)
            break;
        at_ = e->position().toPoint();
        // The press has already hidden any tip; only a tip flagged onLongPress arms the hold.
        if (const auto tip = tipUnder(at_); tip && tip->onLongPress)
            hold_.start();
        break;
    }
    case QEvent::MouseButtonRelease:
        // Stopping here means a press released before kHoldMs shows nothing.
        hold_.stop();
        return releaseAfterHold(event);
    case QEvent::Leave:
    case QEvent::Wheel:
        hide();
        break;
    case QEvent::ToolTip:
        return true; // ours come from the rest timer
    default:
        break;
    }
    return false;
}

bool RowTooltips::releaseAfterHold(QEvent* event)
{
    const auto* e = static_cast<QMouseEvent*>(event);
    if (!held_ || e->button() != Qt::LeftButton || !view_)
        return false;
    // Cleared before the synthetic release is sent: that event comes back through this filter and,
    // with held_ false, passes on to the list.
    held_ = false;
    linger_.start();
    // The hold was the gesture: the list ends its press with a release that taps nothing.
    QMouseEvent ended(
        QEvent::MouseButtonRelease, e->position(), e->globalPosition(), Qt::RightButton, Qt::NoButton, e->modifiers());
    QCoreApplication::sendEvent(view_->viewport(), &ended);
    return true;
}

void RowTooltips::show()
{
    QRect rowRect;
    const auto tip = tipUnder(at_, &rowRect);
    if (!tip)
        return;
    shown_ = tip->text;
    const QRectF box = tip->box.translated(rowRect.topLeft());
    // 28 px above the box's top-left, mapped to screen coordinates as QToolTip::showText expects.
    const QPoint above = view_->viewport()->mapToGlobal(QPoint(int(box.left()), int(box.top()) - 28));
    QToolTip::showText(above, shown_, view_->viewport());
}

} // namespace tl
