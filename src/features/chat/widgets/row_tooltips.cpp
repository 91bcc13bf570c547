#include "src/features/chat/widgets/row_tooltips.h"

#include "src/core/widgets/list/list_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace tl {

RowTooltips::RowTooltips(list::ListView* view, TipAt tipAt)
    : QObject(view)
    , view_(view)
    , tipAt_(std::move(tipAt))
{
    rest_.setSingleShot(true);
    connect(&rest_, &QTimer::timeout, this, [this] { show(); });
    view->viewport()->installEventFilter(this);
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
    auto tip = tipAt_(row, at - rect.topLeft(), view_->viewport()->width());
    return tip && !tip->text.isEmpty() ? tip : std::nullopt;
}

void RowTooltips::hide()
{
    rest_.stop();
    if (!shown_.isEmpty())
        QToolTip::hideText();
    shown_.clear();
}

bool RowTooltips::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        at_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        hide();
        // Asked on every move only for the delay; the text is read again when it shows.
        if (const auto tip = tipUnder(at_))
            rest_.start(tip->restMs);
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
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

void RowTooltips::show()
{
    QRect rowRect;
    const auto tip = tipUnder(at_, &rowRect);
    if (!tip)
        return;
    shown_ = tip->text;
    const QRectF box = tip->box.translated(rowRect.topLeft());
    const QPoint above = view_->viewport()->mapToGlobal(QPoint(int(box.left()), int(box.top()) - 28));
    QToolTip::showText(above, shown_, view_->viewport());
}

} // namespace tl
