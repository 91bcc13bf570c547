/*
 * Shows modal content over a window as a child widget covering the whole window. A ModalRoute
 * paints the scrim and holds a ModalSurface, which paints the rounded dialog or bottom sheet and
 * holds the content inside a scroll area. open builds the content through the builder, sizes the
 * surface from the content's hints and runs an enter animation whose progress drives the surface's
 * offset, its fade and the scrim. pop emits closed, plays the animation in reverse and deletes the
 * route. The route follows its window's resizes through an event filter, keeps Tab inside itself
 * and lets a sheet be dragged down to dismiss; when animations are off, progress jumps at once.
 */
#include "src/core/widgets/modal_route.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/soft_shadow.h"

namespace tl {

namespace {

// Read by open and pop; when false, progress is set to 1 at once and pop closes without an exit
// animation.
bool gAnimations = true;
constexpr int kDialogEnterMs = 180;
constexpr int kSheetEnterMs = 250;
constexpr int kExitMs = 160;
// Top margin kept above a sheet's content for the drag handle, which is painted at y 14.
constexpr qreal kHandleArea = 34;
constexpr qreal kSheetMaxWidth = 640;

// Only routes that are direct children of the window and not closing are returned, so while one
// exits, topmost already gives the route beneath it.
QList<ModalRoute*> routesOf(const QWidget* window)
{
    QList<ModalRoute*> out;
    if (!window)
        return out;
    for (QObject* child : window->children()) {
        if (auto* r = qobject_cast<ModalRoute*>(child); r && !r->isClosing())
            out.append(r);
    }
    return out; // children() keeps creation order: last is topmost
}

// Scrolls the content of a route once the route's room is shorter than the content's minimum
// height. Until then the content fills the viewport exactly as it would fill the surface, so a
// content that shrinks its own rows (a calendar grid) keeps doing so and shows no bar. The
// content is never pressed below its minimum height: past it, it scrolls. Unlike a resizable
// QScrollArea this ignores the content's preferred height-for-width, which would make such
// content scroll while it could still shrink.
class RouteScrollArea : public QScrollArea {
public:
    // Both bars start off, and fit switches the vertical bar on only when needed; the area is not
    // resizable because fit sizes the content itself.
    RouteScrollArea()
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

    // Example: with 400 px of room and a content minimum of 500, the bar turns on and the content
    // becomes 500 tall; with a minimum of 300, the content gets exactly the viewport's height.
    void fit()
    {
        QWidget* content = widget();
        if (!content)
            return;
        const int minH = qMax(content->minimumSizeHint().height(), content->minimumHeight());
        const int room = maximumViewportSize().height();
        const bool scrolls = minH > room;
        // Switching the bar lays the viewport out at once.
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        const QSize view = viewport()->size();
        content->resize(view.width(), scrolls ? minH : view.height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
    // The base class handles the event first; a layout request from the content, such as a change
    // of its minimum, then refits it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            fit();
        return handled;
    }
};

} // namespace

// The visible surface of a route: rounded background, optional drag handle; drags that no child
// takes move a sheet.
class ModalSurface : public QWidget {
public:
    explicit ModalSurface(ModalRoute* route)
        : QWidget(route)
        , route_(route)
    {
        setAttribute(Qt::WA_StyledBackground, false);
        setFocusPolicy(Qt::NoFocus);
    }

    // An explicit background option takes precedence over the theme's dialog or sheet colour.
    QColor background() const
    {
        const AppTheme& t = AppTheme::of(this);
        if (route_->options_.backgroundColor)
            return *route_->options_.backgroundColor;
        return route_->form() == ModalRoute::Form::Dialog ? t.components.dialogBackground
                                                          : t.components.sheetBackground;
    }

    // The outline, optionally grown outward by `grow` pixels all round.
    QPainterPath shape(qreal grow = 0) const
    {
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(-grow, -grow, grow, grow);
        if (route_->form() == ModalRoute::Form::Dialog) {
            // The radius grows by the same amount as the rectangle, so a grown outline stays
            // parallel to the painted one.
            path.addRoundedRect(r, route_->options_.radius + grow, route_->options_.radius + grow);
        } else {
            // Top corners rounded, bottom corners square.
            const qreal k = route_->options_.topRadius + grow;
            path.moveTo(r.left(), r.bottom() + 1);
            path.lineTo(r.left(), r.top() + k);
            path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
            path.lineTo(r.right() + 1 - k, r.top());
            path.arcTo(QRectF(r.right() + 1 - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
            path.lineTo(r.right() + 1, r.bottom() + 1);
            path.closeSubpath();
        }
        return path;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Content that paints its own background (lists, editors) is clipped to the rounded
        // outline too. The mask lies a pixel outside the outline, so the surface's own
        // anti-aliased edge is never cut into steps.
        setMask(QRegion(shape(1).toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape(), background());
        if (route_->form() == ModalRoute::Form::Sheet && route_->options_.showDragHandle) {
            const AppTheme& t = AppTheme::of(this);
            const QRectF handle(width() / 2.0 - 16, 14, 32, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(t.scheme.onSurfaceVariant, 0.4));
            p.drawRoundedRect(handle, 2, 2);
        }
    }
    // Only sheets drag, and only with the left button. The press records the start y and time and
    // resets the velocity.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (route_->form() != ModalRoute::Form::Sheet || e->button() != Qt::LeftButton)
            return;
        dragging_ = true;
        lastY_ = e->globalPosition().y();
        lastTime_ = e->timestamp();
        velocity_ = 0;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!dragging_)
            return;
        // Speed from the events' own timestamps: events can reach us in bursts.
        const qreal y = e->globalPosition().y();
        // dt is at least 1 ms, so equal timestamps cannot divide by zero. Velocity is in px/s: 6
        // px in 4 ms gives 1500, above the 700 fling threshold in dragEnd.
        const qreal dt = qMax<qint64>(1, qint64(e->timestamp()) - qint64(lastTime_));
        velocity_ = (y - lastY_) / dt * 1000.0;
        route_->dragBy(y - lastY_);
        lastY_ = y;
        lastTime_ = e->timestamp();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!dragging_)
            return;
        dragging_ = false;
        // Only the velocity of the last move decides whether the release counts as a fling.
        route_->dragEnd(velocity_);
    }

private:
    ModalRoute* route_;
    bool dragging_ = false;
    qreal lastY_ = 0;
    qreal velocity_ = 0;
    quint64 lastTime_ = 0;
};

// Affects routes opened or popped after the call.
void ModalRoute::setAnimationsEnabled(bool enabled)
{
    gAnimations = enabled;
}

// previousFocus_ is taken before the route takes any focus, and pop gives the focus back to it.
// Escape acts only inside the route and its children, and only when the barrier is dismissible.
// anim_ runs from 0 to 1, and each value is passed to setProgress.
ModalRoute::ModalRoute(QWidget* window, const Options& options)
    : QWidget(window)
    , options_(options)
    , window_(window)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    previousFocus_ = QApplication::focusWidget();
    window->installEventFilter(this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (options_.barrierDismissible)
            pop();
    });
    anim_ = new QVariantAnimation(this);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
}

// Guarantees closed is emitted at most once; a route deleted without pop still emits it, carrying
// whatever result_ holds.
ModalRoute::~ModalRoute()
{
    if (window_)
        window_->removeEventFilter(this);
    if (!emitted_) {
        emitted_ = true;
        emit closed(result_);
    }
}

// Order matters: build runs before sizing because surfaceRect reads content_, and the route takes
// the window's rect before relayout computes the surface from it. raise puts the route above
// earlier siblings, including older routes.
ModalRoute* ModalRoute::open(QWidget* context, const ModalBuilder& builder, const Options& options)
{
    Q_ASSERT(context);
    QWidget* window = context->window();
    // A route opened from inside another route's popup still belongs to the main window.
    auto* route = new ModalRoute(window, options);
    route->build(builder);
    route->setGeometry(window->rect());
    route->relayout();
    route->show();
    route->raise();
    route->focusFirst();
    if (gAnimations) {
        route->anim_->setDuration(options.form == Form::Dialog ? kDialogEnterMs : kSheetEnterMs);
        route->anim_->setEasingCurve(options.form == Form::Dialog ? QEasingCurve::OutCubic : QEasingCurve::OutCubic);
        if (options.form == Form::Dialog) {
            // The dialog fades in through an opacity effect that setProgress drives.
            auto* fade = new QGraphicsOpacityEffect(route->surface_);
            fade->setOpacity(0);
            route->surface_->setGraphicsEffect(fade);
            // This connection stays in place after pop reuses anim_ for the exit. The closing_
            // check keeps the fade effect on when the exit animation finishes.
            connect(route->anim_, &QVariantAnimation::finished, route, [route] {
                if (!route->closing_)
                    route->surface_->setGraphicsEffect(nullptr);
            });
        }
        route->anim_->start();
    } else {
        route->setProgress(1.0);
    }
    return route;
}

// Walks up the parents to the nearest enclosing route.
ModalRoute* ModalRoute::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* r = qobject_cast<const ModalRoute*>(w))
            return const_cast<ModalRoute*>(r);
    }
    return nullptr;
}

// Returns null for a null widget or a window without open routes.
ModalRoute* ModalRoute::topmost(const QWidget* widget)
{
    const QList<ModalRoute*> routes = routesOf(widget ? widget->window() : nullptr);
    return routes.isEmpty() ? nullptr : routes.last();
}

// A builder that returns null gets an empty widget, so surfaceRect and the scroll area always have
// content.
void ModalRoute::build(const ModalBuilder& builder)
{
    surface_ = new ModalSurface(this);
    surface_->setAccessibleName(options_.accessibleName);
    auto* layout = new QVBoxLayout(surface_);
    layout->setContentsMargins(
        0, (options_.form == Form::Sheet && options_.showDragHandle) ? int(kHandleArea) : 0, 0, 0);
    layout->setSpacing(0);
    content_ = builder ? builder(this) : nullptr;
    if (!content_)
        content_ = new QWidget;
    if (options_.form == Form::Dialog && options_.scrollable) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        content_->setAutoFillBackground(false);
        scroll->setWidget(content_);
        scroll_ = scroll;
    } else {
        // Content taller than the room the route may take (a short window) scrolls instead of
        // losing its last rows; content that fits looks, lays out and tabs as before.
        const bool fills = content_->autoFillBackground();
        auto* scroll = new RouteScrollArea;
        scroll->setWidget(content_);
        content_->setAutoFillBackground(fills);
        scroll_ = scroll;
    }
    layout->addWidget(scroll_);
}

QRect ModalRoute::surfaceRect() const
{
    const QRect area = rect();
    const bool hasHandle = options_.form == Form::Sheet && options_.showDragHandle;
    const int handle = hasHandle ? int(kHandleArea) : 0;
    // Uses height-for-width when the content supports it, else its size hint, and never goes below
    // its minimum.
    auto contentHeightFor = [this](int w) {
        QWidget* c = content_;
        const int h = c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
        return qMax(h, qMax(c->minimumSizeHint().height(), c->minimumHeight()));
    };
    if (options_.form == Form::Dialog) {
        // Example: area 1000x800, inset 24x24, maxWidth 560, hint 300x200, non-expanding content.
        // That gives maxW 560 and w 300; h = min(680, 752, 200) = 200; the surface is centred at
        // (350, 300).
        const qreal maxH = options_.maxHeight ? *options_.maxHeight : area.height() * 0.85;
        const int availW = qMax(0, area.width() - int(2 * options_.inset.width()));
        const int availH = qMax(0, area.height() - int(2 * options_.inset.height()));
        const int maxW = int(qMin<qreal>(options_.maxWidth, availW));
        const QSize hint
            = content_->sizeHint().expandedTo(content_->minimumSizeHint()).expandedTo(content_->minimumSize());
        const bool expand
            = options_.expandWidth || (content_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
        const int w = expand ? maxW : qBound(qMin(280, maxW), hint.width(), maxW);
        const int h = int(qMin<qreal>(qMin<qreal>(maxH, availH), contentHeightFor(w)));
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, qMax(h, 0));
    }
    const int w = int(qMin<qreal>(kSheetMaxWidth, area.width()));
    // A sheet may take 9/16 of the height unless scrollControlled allows the full height; it is
    // bottom-aligned, and the handle area adds to the content's height.
    const qreal maxH = options_.scrollControlled ? area.height() : area.height() * 9.0 / 16.0;
    const int h = int(qMin<qreal>(maxH, contentHeightFor(w) + handle));
    return QRect((area.width() - w) / 2, area.height() - h, w, h);
}

// A dialog sits up to 16 px lower while entering or leaving. A sheet is pushed down by the hidden
// share of its height plus any drag; at progress 0.5 with height 400, it sits 200 px down.
void ModalRoute::relayout()
{
    if (!surface_)
        return;
    QRect r = surfaceRect();
    if (options_.form == Form::Dialog) {
        r.translate(0, qRound((1.0 - progress_) * 16));
    } else {
        r.translate(0, qRound((1.0 - progress_) * r.height() + qMax<qreal>(0, dragOffset_)));
    }
    surface_->setGeometry(r);
    update();
}

// The opacity follows progress only while a fade effect is installed.
void ModalRoute::setProgress(qreal value)
{
    progress_ = value;
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(surface_->graphicsEffect()))
        fade->setOpacity(value);
    relayout();
}

void ModalRoute::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal scrim = options_.form == Form::Dialog ? 0.54 : 0.32;
    // The scrim fades as a drag covers the sheet's height: a 100 px drag of a 400 px sheet leaves
    // 0.75 of 0.32 × progress.
    const qreal dragFade = options_.form == Form::Sheet && surface_->height() > 0
        ? 1.0 - qBound<qreal>(0, dragOffset_ / surface_->height(), 1)
        : 1.0;
    p.fillRect(rect(), AppColors::withOpacity(QColor(Qt::black), scrim * progress_ * dragFade));
    if (options_.form == Form::Dialog) {
        const AppTheme& t = AppTheme::of(this);
        if (t.components.dialogElevation > 0 && progress_ > 0) {
            p.setOpacity(progress_);
            // The shadow is painted by the route because it extends past the surface, whose mask
            // clips at its outline.
            paintSoftShadow(
                &p, surface_->geometry(), options_.radius, t.components.dialogElevation, t.components.dialogShadow);
        }
    }
}

// Returns the base result, so the resize still reaches the window.
bool ModalRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

// Remembered so that only a press and a release both on the scrim dismiss the route; a drag from
// the surface out onto the scrim does not.
void ModalRoute::mousePressEvent(QMouseEvent* event)
{
    pressedOnScrim_ = !surface_->geometry().contains(event->position().toPoint());
}

void ModalRoute::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressedOnScrim_ && !surface_->geometry().contains(event->position().toPoint()) && options_.barrierDismissible)
        pop();
    pressedOnScrim_ = false;
}

// The chain holds the route's visible, enabled, tab-focusable descendants in focus-chain order and
// wraps around. With nothing in it focused, Tab goes to the first and Shift+Tab to the last.
// Example: n = 3, at = 2, Tab gives 0. It returns true even when the chain is empty, so the focus
// stays in the route.
bool ModalRoute::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab cycle inside the route: the page under the scrim is out of reach.
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = chain.size();
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalRoute::focusFirst()
{
    // A text field takes the focus at once; otherwise the route holds it, so no button shows a
    // focus ring before the keyboard is used, and the first Tab moves to the first control.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)
                || qobject_cast<QAbstractSpinBox*>(w))) {
            w->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

void ModalRoute::dragBy(qreal dy)
{
    if (closing_)
        return;
    // The offset never goes below 0, so a sheet cannot be pulled above its resting place.
    dragOffset_ = qMax<qreal>(0, dragOffset_ + dy);
    relayout();
}

void ModalRoute::dragEnd(qreal velocity)
{
    if (closing_)
        return;
    // A fling down, or a drag past a third of the height, dismisses the sheet.
    if (velocity > 700 || dragOffset_ > surface_->height() / 3.0) {
        pop();
        return;
    }
    // Otherwise the sheet snaps back at once, without animation.
    dragOffset_ = 0;
    relayout();
}

// A second call does nothing. The focus returns before closed is emitted, and the route stops
// taking mouse events during its exit.
void ModalRoute::pop(const QVariant& result)
{
    if (closing_)
        return;
    closing_ = true;
    result_ = result;
    if (previousFocus_ && previousFocus_->isVisible())
        previousFocus_->setFocus(Qt::OtherFocusReason);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    emitted_ = true;
    QPointer<ModalRoute> self(this);
    emit closed(result_);
    // A closed handler may have deleted the route, which the QPointer detects.
    if (!self)
        return;
    if (!gAnimations) {
        finishClose();
        return;
    }
    // The exit starts from the current progress, so an interrupted enter reverses from where it
    // was.
    anim_->stop();
    anim_->setDuration(kExitMs);
    anim_->setEasingCurve(QEasingCurve::InCubic);
    anim_->setStartValue(progress_);
    anim_->setEndValue(0.0);
    // A dialog whose enter fade was removed gets a new effect, so it fades out too.
    if (options_.form == Form::Dialog && !surface_->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(surface_);
        fade->setOpacity(progress_);
        surface_->setGraphicsEffect(fade);
    }
    connect(anim_, &QVariantAnimation::finished, this, &ModalRoute::finishClose);
    anim_->start();
}

void ModalRoute::finishClose()
{
    hide();
    deleteLater();
}

namespace {

// The route sizes a dialog by its content's hint, within the window: asking for more than any
// window gives all of it.
class FullWindowFrame : public QWidget {
public:
    // The huge size hint lets surfaceRect's bounds clamp the dialog to the window. Without
    // height-for-width, contentHeightFor uses that hint as well.
    explicit FullWindowFrame(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    QSize sizeHint() const override { return {100000, 100000}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return false; }
};

} // namespace

// Options make the dialog fill the window: no inset, square corners and limits larger than any
// window.
ModalRoute* openFullWindowRoute(QWidget* context, const ModalBuilder& builder, const QColor& background)
{
    ModalRoute::Options options;
    options.form = ModalRoute::Form::Dialog;
    options.backgroundColor = background;
    options.maxWidth = 100000;
    options.maxHeight = 100000;
    options.expandWidth = true;
    options.inset = {0, 0};
    options.radius = 0;
    options.barrierDismissible = true; // Escape; the surface covers the scrim
    return ModalRoute::open(
        context, [builder](ModalRoute* route) -> QWidget* { return new FullWindowFrame(builder(route)); }, options);
}

} // namespace tl
