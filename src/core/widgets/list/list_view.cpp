/*
 * Paints a long scrolling list of rows taken from a ListSource, and keeps the position as an
 * anchor row plus an offset into it rather than as a pixel value, so measuring or inserting rows
 * above the anchor does not move what is on screen. Row heights live in RowHeights: each row
 * starts at an estimate, and measureViewport measures it with heightForWidth only when it comes
 * near the viewport. Nearly every change ends in relayout, which measures, syncs the scroll bar to
 * the anchor, repaints, emits scrolled and asks for more rows near an edge. followEdge_ pins the
 * view to the sticky edge while the user stays within a pixel of it, and a QVariantAnimation
 * drives animated jumps between two anchors.
 */
#include "src/core/widgets/list/list_view.h"

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/list/list_source.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QVarLengthArray>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::list {

namespace {
constexpr int kScreensAhead = 3; // ask for more while fewer screens than this remain
constexpr int kScrollDurationMs = 280;

// Index into armed_: 0 for the top edge, 1 for the bottom.
int edgeIndex(Edge edge)
{
    return edge == Edge::Top ? 0 : 1;
}

// Keeps an index on the same row after count rows are inserted at first: rows at or after first
// move down, so rows inserted exactly at an anchor go above it. A -1 index stays -1 for any first
// of 0 or more.
void shiftOnInsert(int& index, int first, int count)
{
    if (index >= first)
        index += count;
}

// Returns false when `index` was one of the removed rows.
bool shiftOnRemove(int& index, int first, int count)
{
    // Example: removing rows 5 to 7 (first 5, count 3) moves 9 to 6 and keeps 4. For 6 it answers
    // false and leaves the index unchanged.
    if (index >= first + count) {
        index -= count;
        return true;
    }
    return index < first;
}
} // namespace

ListView::ListView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went with the content would change the width and re-wrap every row.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tracking lets mouseMoveEvent update the hovered row and the cursor without a button held.
    viewport()->setMouseTracking(true);
    // paintEvent fills every exposed pixel itself, with the background painter or the list colour,
    // so the viewport need not be cleared first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(48);

    // The animation only runs a progress value from 0 to 1; the pixel positions are worked out on
    // each frame.
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kScrollDurationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (animation_->state() != QAbstractAnimation::Running)
            return;
        // Both ends are recomputed on each frame from the current heights, so rows measured during
        // the jump shift the endpoints with them instead of leaving the jump aimed at a stale
        // pixel.
        const qint64 from = contentTop(animFromRow_) + animFromOffset_;
        const qint64 to = contentTop(animToRow_) + animToOffset_;
        setAnchorFromY(from + qint64(std::llround(double(to - from) * value.toDouble())));
        // Cleared before relayout so that measureViewport does not snap the view back to the
        // sticky edge mid-animation.
        followEdge_ = false;
        relayout();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // The end lands on the exact target anchor; following then resumes only if that leaves the
        // view within a pixel of the sticky edge.
        anchorRow_ = animToRow_;
        anchorOffset_ = animToOffset_;
        followEdge_ = false;
        relayout();
        followEdge_ = distanceToEdge(stickyEdge_) <= 1;
    });
}

ListView::~ListView() = default;

void ListView::setSource(ListSource* source)
{
    source_ = source;
    reset();
}

void ListView::setStickyEdge(Edge edge)
{
    stickyEdge_ = edge;
    // The following relayout puts the anchor at the new edge.
    followEdge_ = true;
    relayout();
}

void ListView::setContentPadding(int top, int bottom)
{
    padTop_ = top;
    padBottom_ = bottom;
    relayout();
}

int ListView::count() const
{
    return heights_.count();
}

int ListView::viewportHeight() const
{
    return viewport()->height();
}

qint64 ListView::maxScroll() const
{
    // Zero when the content fits in the viewport.
    return std::max<qint64>(0, contentHeight() - viewportHeight());
}

qint64 ListView::scrollY() const
{
    // An anchor of -1 means an empty list, shown at position 0.
    return anchorRow_ < 0 ? 0 : contentTop(anchorRow_) + anchorOffset_;
}

int ListView::slack() const
{
    // Example: a 600 viewport over 400 of content with the bottom sticky gives 200, so the rows
    // are painted 200 pixels down and end at the viewport's bottom. With the top sticky, the spare
    // room is left below instead.
    if (stickyEdge_ != Edge::Bottom)
        return 0;
    return int(std::max<qint64>(0, viewportHeight() - contentHeight()));
}

qint64 ListView::distanceToEdge(Edge edge) const
{
    if (edge == Edge::Top)
        return scrollY();
    return std::max<qint64>(0, maxScroll() - scrollY());
}

void ListView::measure(int row)
{
    // A height depends on the width, so rows are measured again as they are next laid out. An
    // unchanged height skips setHeight and the block re-sum it would cost.
    const int h = source_->rowAt(row).heightForWidth(width_);
    if (h != heights_.height(row))
        heights_.setHeight(row, h);
}

void ListView::measureEnd()
{
    // Measures rows upward from the last one until they and the bottom padding fill a screen, so
    // maxScroll is exact at the end. Example: viewport 600, padding 10, rows 200 tall: the last
    // three rows are measured (210, 410, 610).
    qint64 covered = padBottom_;
    for (int i = count() - 1; i >= 0 && covered < viewportHeight(); --i) {
        measure(i);
        covered += heights_.height(i);
    }
}

void ListView::setAnchorFromY(qint64 y)
{
    if (count() == 0) {
        anchorRow_ = -1;
        anchorOffset_ = 0;
        return;
    }
    // The top padding is inside the scroll range. For y inside it, rowAt gets a negative value and
    // answers row 0, and the offset comes out negative. Example: padTop 20 and y 5 give row 0 with
    // offset -15.
    y = std::clamp<qint64>(y, 0, maxScroll());
    anchorRow_ = heights_.rowAt(y - padTop_);
    anchorOffset_ = int(y - contentTop(anchorRow_));
}

void ListView::measureViewport()
{
    const int n = count();
    if (n == 0 || !source_) {
        anchorRow_ = -1;
        anchorOffset_ = 0;
        return;
    }
    const int vh = viewportHeight();
    // Without a width or a height nothing can be measured, but the anchor is still clamped so that
    // the estimates place it.
    const bool canMeasure = width_ > 0 && vh > 0;
    // Following an edge overrides the stored anchor: the bottom goes to the end of the measured
    // content, the top to scrollY 0.
    if (followEdge_) {
        if (stickyEdge_ == Edge::Bottom) {
            if (canMeasure)
                measureEnd();
            setAnchorFromY(maxScroll());
        } else {
            anchorRow_ = 0;
            anchorOffset_ = -padTop_;
        }
    }
    anchorRow_ = std::clamp(anchorRow_, 0, n - 1);
    if (!canMeasure)
        return;
    // Measuring moves rows only away from the anchor, so what the user reads stays put; a list
    // that got shorter than the viewport below the anchor is clamped, and the rows this brings in
    // are measured in the next pass.
    for (int pass = 0; pass < 3; ++pass) {
        // Rows above the anchor are measured only when a negative offset shows part of them: i
        // runs upward while the span from row i+1 down to the anchor's top is shorter than how far
        // the viewport reaches above that top.
        for (int i = anchorRow_ - 1; i >= 0 && contentTop(anchorRow_) - contentTop(i + 1) < -anchorOffset_; --i)
            measure(i);
        const qint64 anchorTop = contentTop(anchorRow_);
        // Then the anchor row and the rows below it are measured until a screen past the offset is
        // covered.
        for (int i = anchorRow_; i < n && contentTop(i) - anchorTop < anchorOffset_ + vh; ++i)
            measure(i);
        // New heights can leave the position past maxScroll when rows below got shorter. Clamping
        // moves the anchor up and brings in unmeasured rows, so the loop measures again, at most
        // three times.
        const qint64 y = scrollY();
        const qint64 clamped = std::clamp<qint64>(y, 0, maxScroll());
        setAnchorFromY(clamped);
        if (y == clamped)
            break;
    }
    // The last pass may have changed the content height, so the view is pinned to the true end
    // again.
    if (followEdge_ && stickyEdge_ == Edge::Bottom)
        setAnchorFromY(maxScroll());
}

void ListView::syncScrollBar()
{
    // Set while the bar is changed here, so that scrollContentsBy ignores the moves this causes.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    // The bar works in int: a position beyond INT_MAX shows at the bar's end, while scrollY keeps
    // the full value.
    bar->setRange(0, int(std::min<qint64>(maxScroll(), INT_MAX)));
    bar->setPageStep(viewportHeight());
    bar->setValue(int(std::min<qint64>(scrollY(), INT_MAX)));
    syncing_ = false;
}

void ListView::relayout()
{
    measureViewport();
    syncScrollBar();
    viewport()->update();
    const qint64 y = scrollY();
    // Only a real change of position emits scrolled and hit-tests the hover again.
    if (y != lastScrollY_) {
        lastScrollY_ = y;
        // The content moved under a still pointer.
        if (viewport()->underMouse())
            setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
        emit scrolled();
    }
    // Runs after every layout, so any change of position can trigger a request for more rows.
    checkMore();
}

void ListView::checkMore()
{
    const int vh = viewportHeight();
    if (!source_ || count() == 0 || vh <= 0 || width_ <= 0)
        return;
    for (Edge edge : {Edge::Top, Edge::Bottom}) {
        bool& armed = armed_[edgeIndex(edge)];
        // Each edge asks once and stays disarmed until rows are inserted at that edge or rearmMore
        // is called. Example: a 600 viewport asks when fewer than 1800 pixels remain beyond that
        // edge.
        if (armed && distanceToEdge(edge) < qint64(kScreensAhead) * vh) {
            armed = false;
            emit moreWanted(edge);
        }
    }
}

void ListView::rearmMore(Edge edge)
{
    armed_[edgeIndex(edge)] = true;
    checkMore();
}

void ListView::setScrollY(qint64 y)
{
    setAnchorFromY(y);
    // Following is off during the layout so the new position is kept. Afterwards the view follows
    // again if it ended within a pixel of the sticky edge, for example after scrolling back to the
    // bottom.
    followEdge_ = false;
    relayout();
    followEdge_ = distanceToEdge(stickyEdge_) <= 1;
}

void ListView::scrollBy(int dy)
{
    stopAnimation();
    if (dy < 0 && -dy <= 2 * viewportHeight() && source_ && width_ > 0 && anchorRow_ > 0) {
        // Measure the rows about to come in above first, so that their real heights, not the
        // estimates, decide where the viewport lands: scrolling up moves by exactly dy. A longer
        // move (the bar's thumb dragged) lands by the estimates instead of measuring its way.
        const qint64 reach = qint64(-dy) - anchorOffset_;
        // reach is the move minus the part of the anchor row already scrolled past. Example:
        // offset 30 and dy -100 need 70 pixels of measured rows above it.
        for (int i = anchorRow_ - 1; i >= 0 && contentTop(anchorRow_) - contentTop(i + 1) < reach; --i)
            measure(i);
    }
    setScrollY(scrollY() + dy);
}

void ListView::rowsInserted(int first, int count)
{
    if (!source_ || count <= 0)
        return;
    // A row the source measured before keeps that height; the others start at the estimate.
    std::vector<int> estimates(size_t(count), 0);
    for (int k = 0; k < count; ++k) {
        const int last = source_->lastHeightOf(first + k);
        estimates[size_t(k)] = last >= 0 ? last : estimatedHeight_;
    }
    const bool wasEmpty = heights_.count() == 0;
    heights_.insert(first, estimates);
    // The first rows start the list at its top; for a bottom-following view, measureViewport then
    // moves it to the end.
    if (wasEmpty) {
        anchorRow_ = 0;
        anchorOffset_ = -padTop_;
    } else {
        // Rows inserted at or before the anchor push its index on, so the same row stays at the
        // viewport's top.
        shiftOnInsert(anchorRow_, first, count);
    }
    shiftOnInsert(hovered_, first, count);
    shiftOnInsert(pressed_, first, count);
    shiftOnInsert(animFromRow_, first, count);
    shiftOnInsert(animToRow_, first, count);
    // Rows arriving at an edge re-arm that edge's moreWanted. An append is recognised by the
    // insertion reaching the new end.
    if (first == 0)
        armed_[edgeIndex(Edge::Top)] = true;
    if (first + count == heights_.count())
        armed_[edgeIndex(Edge::Bottom)] = true;
    relayout();
}

void ListView::rowsRemoved(int first, int count)
{
    // Out-of-range arguments are clipped to the rows that exist.
    first = std::clamp(first, 0, heights_.count());
    count = std::clamp(count, 0, heights_.count() - first);
    if (count == 0)
        return;
    // An animation runs on unless its target went; one that started among the removed rows
    // continues from where the list stands.
    if (animation_->state() == QAbstractAnimation::Running && !shiftOnRemove(animToRow_, first, count))
        stopAnimation();
    // A start row that was removed is replaced below with the anchor's position after the removal.
    if (!shiftOnRemove(animFromRow_, first, count)) {
        animFromRow_ = -1;
    }
    if (!shiftOnRemove(anchorRow_, first, count)) {
        // The rows after the removed ones take their place.
        anchorRow_ = first;
        // When the removed rows were the last ones, first is past the new end; measureViewport
        // clamps it to the last row.
        anchorOffset_ = 0;
    }
    if (!shiftOnRemove(pressed_, first, count))
        pressed_ = -1;
    // A removed hovered row goes through setHovered(-1), so it repaints and rowHovered(-1) is
    // emitted; a kept one is only renumbered.
    int hovered = hovered_;
    const bool hoverKept = shiftOnRemove(hovered, first, count);
    heights_.remove(first, count);
    if (animFromRow_ < 0) {
        // Clamped because the anchor may sit one past the end here; the offset is kept only when
        // the clamp left the row unchanged.
        animFromRow_ = std::clamp(anchorRow_, 0, std::max(0, heights_.count() - 1));
        animFromOffset_ = anchorRow_ == animFromRow_ ? anchorOffset_ : 0;
    }
    if (hoverKept)
        hovered_ = hovered;
    else
        setHovered(-1);
    relayout();
}

void ListView::rowsChanged(int first, int count)
{
    // Rows on screen are measured again now; the others keep their height as an estimate until
    // they come into view.
    if (heights_.count() == 0 || count <= 0 || first > lastShownRow() || first + count - 1 < firstShownRow())
        return;
    // Shown rows that keep their height repaint alone (a live change of one card); a new height
    // lays the viewport out again.
    if (width_ > 0) {
        // Only the part of the range that is on screen is compared and repainted.
        const int from = std::max(first, firstShownRow());
        const int to = std::min(first + count - 1, lastShownRow());
        bool same = true;
        for (int i = from; i <= to && same; ++i)
            same = source_->rowAt(i).heightForWidth(width_) == heights_.height(i);
        if (same) {
            for (int i = from; i <= to; ++i)
                updateRow(i);
            return;
        }
    }
    // A height changed: relayout measures the shown rows again, storing their new heights, and the
    // anchor keeps the reader's place.
    relayout();
}

int ListView::firstShownRow() const
{
    if (count() == 0)
        return -1;
    // Turns the viewport's top into a row-space y (position minus slack and top padding), clamped
    // to 0 so that padding above the rows maps to row 0.
    return heights_.rowAt(std::max<qint64>(0, scrollY() - slack() - padTop_));
}

int ListView::lastShownRow() const
{
    if (count() == 0)
        return -1;
    // The same for the viewport's last pixel line; below the last row, rowAt answers the last row.
    return heights_.rowAt(std::max<qint64>(0, scrollY() - slack() - padTop_ + viewportHeight() - 1));
}

void ListView::reset()
{
    stopAnimation();
    // Clears all per-row state and follows the sticky edge again. rowsInserted then does the
    // layout, or relayout runs for an empty list.
    heights_.clear();
    anchorRow_ = -1;
    anchorOffset_ = 0;
    pressed_ = -1;
    setHovered(-1);
    followEdge_ = true;
    armed_[0] = armed_[1] = true;
    if (source_ && source_->rowCount() > 0) {
        rowsInserted(0, source_->rowCount());
        return;
    }
    relayout();
}

int ListView::rowAt(QPoint viewportPoint) const
{
    if (count() == 0)
        return -1;
    // Viewport y to row-space y. Points in the padding, in the slack or beyond the width give -1.
    const qint64 y = scrollY() - slack() + viewportPoint.y() - padTop_;
    if (y < 0 || y >= heights_.total() || viewportPoint.x() < 0 || viewportPoint.x() >= width_)
        return -1;
    return heights_.rowAt(y);
}

QRect ListView::rowRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // The top is in viewport coordinates and is negative for a row partly above the view; the rect
    // spans the list's width.
    return QRect(0, int(contentTop(index) - scrollY() + slack()), width_, heights_.height(index));
}

void ListView::stopAnimation()
{
    if (animation_->state() == QAbstractAnimation::Running) {
        // stop() does not emit finished(): the position stays where the animation left it.
        animation_->stop();
    }
}

void ListView::animateTo(int row, int offset, int durationMs)
{
    animation_->setDuration(durationMs > 0 ? durationMs : kScrollDurationMs);
    const int vh = viewportHeight();
    const qint64 target = contentTop(row) + offset;
    const qint64 current = scrollY();
    // A jump of more than two screens first moves without animation to one screen short of the
    // target, on the side it comes from, so the animation crosses only a screen. Example: viewport
    // 600, from 0 to 5000: jump to 4400, then animate to 5000.
    if (std::abs(target - current) > 2LL * vh) {
        setAnchorFromY(target + (target > current ? -vh : vh));
        followEdge_ = false;
        relayout();
    }
    // The start is taken after that jump.
    animFromRow_ = anchorRow_;
    animFromOffset_ = anchorOffset_;
    animToRow_ = row;
    animToOffset_ = offset;
    animation_->start();
}

void ListView::scrollToRow(int index, qreal alignment, bool animated, int durationMs)
{
    if (!source_ || index < 0 || index >= count())
        return;
    stopAnimation();
    // Measured first so that the alignment uses the row's real height.
    if (width_ > 0)
        measure(index);
    const int slackRoom = viewportHeight() - heights_.height(index);
    // offset is where the viewport's top sits relative to the row's top. Example: viewport 600,
    // row 100 tall, alignment 1: room 500, offset -500, so the row ends at the viewport's bottom.
    // A row taller than the viewport gives a positive offset and shows its lower part.
    const int offset = -int(std::lround(std::clamp<qreal>(alignment, 0, 1) * slackRoom));
    if (animated) {
        animateTo(index, offset, durationMs);
        return;
    }
    anchorRow_ = index;
    anchorOffset_ = offset;
    followEdge_ = false;
    relayout();
    followEdge_ = distanceToEdge(stickyEdge_) <= 1;
}

void ListView::scrollToEdge(Edge edge, bool animated)
{
    if (!source_ || count() == 0)
        return;
    stopAnimation();
    // Top: an offset of -padTop is scrollY 0. Bottom: the last row's bottom plus the bottom
    // padding meets the viewport's bottom, once measureEnd has made those heights real.
    int row = 0;
    int offset = -padTop_;
    if (edge == Edge::Bottom) {
        if (width_ > 0)
            measureEnd();
        row = count() - 1;
        offset = heights_.height(row) + padBottom_ - viewportHeight();
    }
    if (animated) {
        animateTo(row, offset);
        return;
    }
    anchorRow_ = row;
    anchorOffset_ = offset;
    followEdge_ = false;
    relayout();
    followEdge_ = distanceToEdge(stickyEdge_) <= 1;
}

void ListView::updateRow(int index)
{
    const QRect r = rowRect(index);
    // A row outside the list has an empty rect and repaints nothing, so -1 may be passed.
    if (!r.isEmpty())
        viewport()->update(r);
}

void ListView::setHovered(int row)
{
    if (row == hovered_)
        return;
    const int was = hovered_;
    hovered_ = row;
    // Both the old and the new row repaint, since hover changes how each is drawn.
    updateRow(was);
    updateRow(row);
    emit rowHovered(row);
}

RowHit ListView::hitAt(QPoint viewportPoint, int* row) const
{
    *row = rowAt(viewportPoint);
    if (*row < 0)
        return {};
    // The hit test gets row-local coordinates; x needs no change because every row starts at x 0.
    const QPoint local(viewportPoint.x(), viewportPoint.y() - rowRect(*row).top());
    return source_->rowAt(*row).hitTest(local, width_);
}

void ListView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const AppTheme& theme = AppTheme::of(this);
    const ListStyles& styles = theme.lists;
    const QRect clip = event->rect();
    // The engine's device is the real target, also when the widget is rendered into an image.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const qreal dpr = target ? target->devicePixelRatioF() : viewport()->devicePixelRatioF();
    struct Shown {
        int row = 0;
        int top = 0;
        int height = 0;
        RowFlags flags;
    };
    QVarLengthArray<Shown, 32> shown;
    if (source_ && count() > 0) {
        // Rows are gathered from the one under the clip's top down to past its bottom; rows ending
        // above the clip are skipped.
        const qint64 origin = scrollY() - slack();
        int row = heights_.rowAt(origin + clip.top() - padTop_);
        qint64 top = contentTop(row) - origin;
        const int n = count();
        for (; row < n && top <= clip.bottom(); ++row) {
            const int h = heights_.height(row);
            if (top + h > clip.top())
                shown.append({row, int(top), h, source_->rowFlags(row)});
            top += h;
        }
    }
    // Each row's context carries the clip in that row's coordinates, cut to the row.
    const auto contextOf = [&](const Shown& s) {
        return RowPaintContext {theme, styles, width_, s.height,
            clip.translated(0, -s.top).intersected(QRect(0, 0, width_, s.height)), dpr, s.flags.selected,
            s.row == hovered_, s.row == pressed_, s.flags.highlighted};
    };
    if (backgroundPainter_) {
        // Each exposed rectangle on its own, and none under what rows cover opaquely: rows
        // repainted far apart do not repaint the background between them, and a chat's
        // wallpaper is not copied under its opaque cards.
        QRegion bare = event->region();
        for (const Shown& s : shown) {
            if (const QRect o = source_->rowAt(s.row).opaqueRect(contextOf(s)); !o.isEmpty())
                bare -= o.translated(0, s.top);
        }
        for (const QRect& r : bare)
            backgroundPainter_(p, r);
    } else {
        p.fillRect(clip, styles.list.background);
    }
    for (const Shown& s : shown) {
        p.save();
        p.translate(0, qreal(s.top));
        // The tint goes under the row's own painting; an invalid or fully transparent colour draws
        // nothing.
        if (s.flags.tint.isValid() && s.flags.tint.alpha() > 0)
            p.fillRect(QRect(0, 0, width_, s.height), s.flags.tint);
        source_->rowAt(s.row).paint(p, contextOf(s));
        p.restore();
    }
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes heightForWidth: relayout measures the shown rows again, and the others
    // keep their old heights as estimates.
    width_ = viewport()->width();
    relayout();
}

void ListView::scrollContentsBy(int, int dy)
{
    // The bar moved by the user (drag, wheel, arrows): go to its value; ours are set in sync.
    if (syncing_)
        return;
    // By the bar's step rather than to its value, so that the move is relative to the anchor row.
    scrollBy(-dy);
}

bool ListView::viewportEvent(QEvent* event)
{
    // Clears the hover when the pointer leaves; the base class still handles the event.
    if (event->type() == QEvent::Leave)
        setHovered(-1);
    return QAbstractScrollArea::viewportEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    int row = -1;
    const RowHit hit = hitAt(event->position().toPoint(), &row);
    setHovered(row);
    // A non-empty hit, such as a link or an action, shows the pointing hand.
    if (hit.isEmpty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::PointingHandCursor);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    const RowHit hit = hitAt(event->position().toPoint(), &row);
    // Set even to -1, so that a press outside the rows clears the pressed state.
    pressed_ = row;
    if (row < 0)
        return;
    updateRow(row);
    emit rowPressed(row, hit, event->button());
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && event->button() == Qt::LeftButton)
        emit rowDoubleClicked(row);
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    int row = -1;
    const RowHit hit = hitAt(event->position().toPoint(), &row);
    const int was = pressed_;
    pressed_ = -1;
    updateRow(was);
    // A click counts only for the left button released on the row it was pressed on. A link wins
    // over an action, and either wins over a plain click.
    if (event->button() != Qt::LeftButton || row < 0 || row != was)
        return;
    if (!hit.link.isEmpty())
        emit linkActivated(row, hit.link);
    else if (hit.action != 0)
        emit actionActivated(row, hit.action);
    else
        emit rowClicked(row, event->modifiers());
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    const RowHit hit = hitAt(event->pos(), &row);
    if (row < 0) {
        // Ignored so that the event goes on to the parent when no row is under the pointer.
        event->ignore();
        return;
    }
    event->accept();
    emit rowContextMenu(row, hit, event->globalPos());
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    // A page keeps one scroll step of the previous screen in view. Example: viewport 600 and step
    // 48 give 552 pixels.
    const int page = std::max(1, viewportHeight() - verticalScrollBar()->singleStep());
    switch (event->key()) {
    case Qt::Key_PageUp:
        scrollBy(-page);
        break;
    case Qt::Key_PageDown:
        scrollBy(page);
        break;
    case Qt::Key_Up:
        scrollBy(-verticalScrollBar()->singleStep());
        break;
    case Qt::Key_Down:
        scrollBy(verticalScrollBar()->singleStep());
        break;
    // Home and End jump without animation.
    case Qt::Key_Home:
        scrollToEdge(Edge::Top);
        break;
    case Qt::Key_End:
        scrollToEdge(Edge::Bottom);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace tl::list
