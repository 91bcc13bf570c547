/*
 * Draws the placeholder views a page shows instead of its content: an empty state whose
 * illustration pulses once after each showing, an error view with a retry button, a spinning arc
 * while loading, and pulsing grey skeleton rows. Each animated view starts its animation in
 * showEvent and stops it in hideEvent, so a hidden view schedules no frames. EmptyState drives its
 * pulse with a single-shot timer that sleeps until the next scale step that actually changes, and
 * repaints only the disc's box. The spinner and skeleton rows use looping QVariantAnimations.
 * paintDashedRRect supplies the dashed border of a framed EmptyState.
 */
#include "src/core/widgets/state_views.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "src/core/theme/app_colors.h"
#include "src/core/theme/app_icons.h"
#include "src/core/theme/app_theme.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"

namespace tl {

namespace {

// Builds a looping animation that goes from `from` to `to` and back in halfPeriodMs * 2; it is
// parented to `owner` but not started here. The animation itself runs linear, and the lambda
// reshapes each half through InOutCubic, so onValue sees eased values. Example: from 0.4 to 1.0, a
// raw value of 0.7 gives t = 0.5, eased 0.5, so onValue(0.7).
QVariantAnimation* makePulse(QObject* owner, int halfPeriodMs, qreal from, qreal to, std::function<void(qreal)> onValue)
{
    auto* a = new QVariantAnimation(owner);
    a->setDuration(halfPeriodMs * 2);
    a->setLoopCount(-1);
    a->setStartValue(from);
    a->setEndValue(from);
    // Forward then backward in one loop, each half on an ease-in-out curve.
    a->setKeyValueAt(0.5, to);
    a->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [from, to, onValue](const QVariant& v) {
        // Recovers progress within the current half from the raw value; both halves map onto 0..1
        // the same way, so the way back replays the curve in reverse.
        const qreal t = (v.toReal() - from) / (to - from);
        const qreal eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(qBound<qreal>(0, t, 1));
        onValue(from + (to - from) * eased);
    });
    return a;
}

} // namespace

// Strokes a rounded rectangle inset by 0.8 px, half the 1.6-px pen, so the stroke stays inside
// `size`. Dashes are 6 px long with 5-px gaps, measured along the outline. Nothing is drawn when
// the inset box is empty. Coordinates are relative to the painter's current origin, and its state
// is restored afterwards.
void paintDashedRRect(QPainter* painter, const QSizeF& size, const QColor& color)
{
    const QRectF r(0.8, 0.8, size.width() - 1.6, size.height() - 1.6);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QPainterPath outline;
    outline.addRoundedRect(r, 16, 16);
    const qreal length = outline.length();
    QPainterPath dashes;
    // A dash starts every 11 px; the last one is clipped at the path's end. Each dash is a
    // polyline sampled about once per pixel, with at least two segments, so dashes on the corners
    // follow the curve instead of cutting across it. Example: the dash from 0 to 6 gets 6 steps,
    // with points at 1..6 px.
    for (qreal d = 0; d < length; d += 6 + 5) {
        const qreal end = qMin(d + 6, length);
        const qreal steps = qMax<qreal>(2, std::ceil(end - d));
        const qreal t0 = outline.percentAtLength(d);
        dashes.moveTo(outline.pointAtPercent(t0));
        for (int i = 1; i <= int(steps); ++i)
            dashes.lineTo(outline.pointAtPercent(outline.percentAtLength(d + (end - d) * i / steps)));
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // FlatCap keeps each dash at its sampled length, so the 5-px gaps are not eaten by line caps.
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::FlatCap));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(dashes);
    painter->restore();
}

// A 104-px square holding a faint brand circle of radius 48 and an inner disc of radius 32
// carrying the icon. The inner disc is scaled about the centre by the owner's scale_, which is
// read at paint time, so EmptyState only has to call update() after changing it.
class EmptyState::Illustration : public QWidget {
public:
    Illustration(QString icon, EmptyState* owner)
        : QWidget(owner)
        , icon_(std::move(icon))
        , owner_(owner)
    {
        setFixedSize(104, 104);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme& t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(52, 52);
        const QColor brand = QColor::fromRgba(AppColors::brand);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(brand, 0.07));
        p.drawEllipse(c, 48, 48);
        // save/restore confines the translate and scale to the disc and icon, so the two dots are
        // drawn unscaled in widget coordinates.
        p.save();
        p.translate(c);
        p.scale(owner_->scale_, owner_->scale_);
        p.setBrush(AppColors::withOpacity(brand, 0.14));
        p.drawEllipse(QPointF(0, 0), 32, 32);
        AppIcons::paint(&p, QRectF(-16, -16, 32, 32), icon_, brand);
        p.restore();
        // Two decorative dots ringed in the surface colour.
        auto dot = [&](QPointF at, qreal d, QRgb fill) {
            p.setPen(QPen(t.scheme.surface, 2.5));
            p.setBrush(QColor::fromRgba(fill));
            p.drawEllipse(at, d / 2, d / 2);
        };
        dot(QPointF(86, 20), 14, 0xFFFACC15);
        dot(QPointF(19, 85), 11, 0xFF4ADE80);
    }

private:
    QString icon_;
    EmptyState* owner_;
};

// Stacks the illustration, title, optional subtitle and optional action in a column centred
// between stretches. `framed` adds a 20-px margin on every side for the card that paintEvent
// draws, plus a minimum height of 400.
EmptyState::EmptyState(
    const QString& icon, const QString& title, const QString& subtitle, QWidget* action, bool framed, QWidget* parent)
    : QWidget(parent)
    , framed_(framed)
{
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(framed ? 20 : 0, framed ? 20 : 0, framed ? 20 : 0, framed ? 20 : 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    illustration_ = new Illustration(icon, this);
    column->addWidget(illustration_, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto* titleLabel = new ThemedLabel(title, TextSlot::TitleMedium, this);
    titleLabel->setSizeOverride(18);
    titleLabel->setWeightOverride(700);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        column->addSpacing(8);
        auto* sub = new ThemedLabel(subtitle, TextSlot::BodyMedium, this);
        sub->setColorFn([](const AppTheme& t) { return t.scheme.onSurfaceVariant; });
        sub->setAlignment(Qt::AlignCenter);
        sub->setWordWrap(true);
        sub->setMaximumWidth(420);
        // Centred by stretches, not by an alignment flag: an aligned label is measured at the
        // column's width but placed at its narrower hint, and its last lines are cut off.
        auto* subRow = new QHBoxLayout;
        subRow->setSpacing(0);
        subRow->addStretch(1);
        subRow->addWidget(sub, 1000);
        subRow->addStretch(1);
        column->addLayout(subRow);
    }
    if (action) {
        column->addSpacing(20);
        // The action is reparented here, so it is destroyed together with this view.
        action->setParent(this);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    outer->addLayout(column);
    if (framed)
        setMinimumHeight(360 + 40);
    // Single-shot: pulseStep rearms the timer itself, so the run stops on its own once no rearm
    // happens.
    pulse_ = new QTimer(this);
    pulse_->setSingleShot(true);
    // PreciseTimer keeps the wake-up close to the computed wait, which is chosen to land on the
    // next visible scale change.
    pulse_->setTimerType(Qt::PreciseTimer);
    connect(pulse_, &QTimer::timeout, this, &EmptyState::pulseStep);
}

namespace {

constexpr int kPulseHalfPeriodMs = 1800;
constexpr qreal kPulseFrom = 0.92;
constexpr qreal kPulseTo = 1.06;
// Half a pixel of the 64-pixel circle.
constexpr qreal kPulseStep = 0.5 / 64;
// One out-and-back run after each showing; then the disc rests where it started, so a page left on
// its empty state (the wide shell's chat pane) wakes nothing while idle.
constexpr int kPulseRuns = 1;

// Out and back on an ease-in-out curve, quantised to the steps that show.
qreal pulseScaleAt(qint64 ms)
{
    // The phase runs 0..3600 ms; t rises to 1 at 1800 ms and falls back. Example: 900 ms gives t =
    // 0.5, eased 0.5, v = 0.99, which is rounded to the nearest multiple of 1/128, 127/128 =
    // 0.9921875.
    const qint64 phase = ms % (2 * kPulseHalfPeriodMs);
    const qreal t = phase < kPulseHalfPeriodMs ? qreal(phase) / kPulseHalfPeriodMs
                                               : qreal(2 * kPulseHalfPeriodMs - phase) / kPulseHalfPeriodMs;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    const qreal v = kPulseFrom + (kPulseTo - kPulseFrom) * curve.valueForProgress(t);
    return std::round(v / kPulseStep) * kPulseStep;
}

// A process-wide clock started on first use; its values are only compared with each other, so
// where it starts does not matter.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

void EmptyState::startPulse()
{
    // While a step is scheduled a repeated show does not restart the run midway. Once the run is
    // over the timer is idle, so the next show starts a fresh run.
    if (pulse_->isActive())
        return;
    pulseStartMs_ = monotonicMs();
    pulseStep();
}

void EmptyState::stopPulse()
{
    pulse_->stop();
}

void EmptyState::pulseStep()
{
    // Elapsed is capped at the end of the last run, so a late wake-up still lands on the resting
    // scale. With one run the cap is 3600 ms, whose phase is 0, so the disc rests at 0.92 rounded,
    // 118/128.
    const qint64 elapsed = qMin(monotonicMs() - pulseStartMs_, qint64(kPulseRuns) * 2 * kPulseHalfPeriodMs);
    const qreal now = pulseScaleAt(elapsed);
    if (now != scale_) {
        scale_ = now;
        // Only the inner disc moves. Keeping the repaint to its box also keeps every fill under
        // the raster engine's threshold for farming spans out to its thread pool, whose wake-ups
        // cost far more than the drawing itself.
        const int r = int(std::ceil(32 * kPulseTo)) + 2;
        illustration_->update(QRect(52 - r, 52 - r, 2 * r, 2 * r));
    }
    if (elapsed >= qint64(kPulseRuns) * 2 * kPulseHalfPeriodMs)
        return;
    // Sleep until the next visible step (looked up in 10 ms strides, never past a half period).
    qint64 wait = 16;
    while (wait < kPulseHalfPeriodMs && pulseScaleAt(elapsed + wait) == now)
        wait += 10;
    pulse_->start(int(wait));
}

bool EmptyState::isPulsing() const
{
    return pulse_->isActive();
}

void EmptyState::setAnimated(bool animated)
{
    // Turning the animation off stops the timer and shows the disc at its natural size 1.0.
    // Turning it on starts a run only while the view is visible; otherwise showEvent starts it
    // later.
    animated_ = animated;
    if (!animated) {
        stopPulse();
        scale_ = 1.0;
        illustration_->update();
    } else if (isVisible()) {
        startPulse();
    }
}

void EmptyState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (animated_)
        startPulse();
}

void EmptyState::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stops on every hide, whatever animated_ is, so an off-screen view keeps no timer running.
    stopPulse();
}

void EmptyState::paintEvent(QPaintEvent*)
{
    // Unframed views paint nothing of their own. Framed ones fill a surface-coloured card inset by
    // 20 px, matching the layout margins, and draw the dashed border in the card's coordinates.
    if (!framed_)
        return;
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(20, 20, -20, -20);
    p.setPen(Qt::NoPen);
    p.setBrush(t.scheme.surface);
    p.drawRoundedRect(card, 16, 16);
    p.translate(card.topLeft());
    paintDashedRRect(&p, card.size(), AppColors::withOpacity(t.scheme.outlineVariant, 0.9));
}

// An error-tinted circle with an icon, then the message and a retry button. A click calls onRetry;
// an empty function makes the click do nothing.
ErrorView::ErrorView(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(message);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    class Cloud : public QWidget {
    public:
        explicit Cloud(QWidget* p)
            : QWidget(p)
        {
            setFixedSize(92, 92);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const QColor error = AppTheme::of(this).scheme.error;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withOpacity(error, 0.1));
            p.drawEllipse(QRectF(rect()));
            AppIcons::paint(&p, QRectF(25, 25, 42, 42), QStringLiteral("cloud-slash"), error);
        }
    };
    column->addWidget(new Cloud(this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* text = new ThemedLabel(message, TextSlot::TitleMedium, this);
    text->setWeightOverride(700);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(18);
    auto* retry = outlinedButton(QStringLiteral("Thử lại"), this);
    retry->setIcon(AppIcons::icon(QStringLiteral("arrows-clockwise"), QColor::fromRgba(AppColors::brand)));
    retry->setIconSize(QSize(26, 18)); // the 18-px glyph with room before the label
    retry->setMinimumWidth(140);
    connect(retry, &QPushButton::clicked, this, [fn = std::move(onRetry)] {
        if (fn)
            fn();
    });
    retry_ = retry;
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// spin_ runs 0..1 every 1400 ms and repeats; it is started on show and stopped on hide.
LoadingView::LoadingView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Đang tải"));
    setMinimumSize(48, 48);
    spin_ = new QVariantAnimation(this);
    spin_->setDuration(1400);
    spin_->setLoopCount(-1);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    // Each tick repaints the spinner's own square, not the page it sits on.
    connect(spin_, &QVariantAnimation::valueChanged, this,
        [this] { update(QRect(width() / 2 - 20, height() / 2 - 20, 40, 40)); });
}

bool LoadingView::isSpinning() const
{
    return spin_->state() == QAbstractAnimation::Running;
}

void LoadingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    spin_->start();
}

void LoadingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    spin_->stop();
}

void LoadingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // t drives both the rotation and the arc length. The start angle turns twice per loop, while
    // the sweep goes 40°, 270°, 40°. Example: t = 0.5 gives a sweep of 270 and a start of -360 -
    // 135 = -495°. drawArc takes sixteenths of a degree, and the negative span draws the arc
    // clockwise.
    const qreal t = spin_->currentValue().toReal();
    const QRectF r(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    // The arc grows and shrinks while it turns, as the platform's indeterminate spinner does.
    const qreal sweep = 40 + 230 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    const qreal start = -t * 720.0 - sweep / 2;
    p.setPen(QPen(QColor::fromRgba(AppColors::brand), 2.6, Qt::SolidLine, Qt::RoundCap));
    // The 1.3 inset is half the pen width, keeping the stroke inside the 36-px square, which lies
    // within the 40-px box repainted on each tick.
    p.drawArc(r.adjusted(1.3, 1.3, -1.3, -1.3), int(start * 16), int(-sweep * 16));
}

// Draws rows_ placeholder rows, each 72 px tall. Their opacity pulses between 0.4 and 1.0, one way
// per second.
SkeletonList::SkeletonList(int rows, QWidget* parent)
    : QWidget(parent)
    , rows_(rows)
{
    setAccessibleName(QStringLiteral("Đang tải"));
    pulse_ = makePulse(this, 1000, 0.4, 1.0, [this](qreal v) {
        opacity_ = v;
        update();
    });
}

bool SkeletonList::isPulsing() const
{
    return pulse_->state() == QAbstractAnimation::Running;
}

QSize SkeletonList::sizeHint() const
{
    return {320, rows_ * 72};
}

void SkeletonList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pulse_->start();
}

void SkeletonList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    pulse_->stop();
}

void SkeletonList::paintEvent(QPaintEvent* event)
{
    const AppTheme& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(t.scheme.onSurface, 0.09));
    const qreal rowH = 72;
    for (int i = 0; i < rows_; ++i) {
        const qreal top = i * rowH;
        if (top > event->rect().bottom())
            break;
        if (top + rowH < event->rect().top())
            continue;
        const QRectF circle(16, top + 8, 56, 56);
        p.drawEllipse(circle);
        const qreal left = circle.right() + 14;
        const qreal rest = qMax<qreal>(0, width() - left - 16);
        p.drawRoundedRect(QRectF(left, top + 22, rest * 0.42, 13), 6.5, 6.5);
        p.drawRoundedRect(QRectF(left, top + 43, rest * 0.72, 11), 5.5, 5.5);
    }
}

} // namespace tl
