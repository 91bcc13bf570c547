/*
 * Fades each card's tint between colours, keeping one record per id: start colour, target colour
 * and start time. shown() is called at paint time. It stores a settled record the first time it
 * sees an id; when the wanted colour changes, it restarts the fade from the colour reached so far
 * and starts the frame timer. Every 16 ms the timer runs tick(), which repaints each card still in
 * its fade window and stops itself once none remain.
 */
#include "src/features/chat/widgets/card_tint_fade.h"

#include "src/core/theme/app_colors.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>

namespace tl {

namespace {
// Invalid and fully transparent colours both count as no tint, so shown() treats them as the same
// colour.
bool none(const QColor& c)
{
    return !c.isValid() || c.alpha() == 0;
}
} // namespace

CardTintFade::CardTintFade(std::function<void(const QString& id)> repaint, Clock clock)
    : repaint_(std::move(repaint))
    , clock_(std::move(clock))
{
    frame_.setInterval(16);
    QObject::connect(&frame_, &QTimer::timeout, [this] { tick(); });
}

qint64 CardTintFade::now() const
{
    if (clock_)
        return clock_();
    static QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

// Returns an invalid colour when both ends are none, or when the blended alpha comes out as zero,
// so a fully faded-out mark paints nothing.
QColor CardTintFade::mix(const QColor& from, const QColor& to, qreal t)
{
    if (none(from) && none(to))
        return {};
    QColor a = from, b = to;
    if (none(a)) {
        a = b;
        a.setAlpha(0);
    } else if (none(b)) {
        b = a;
        b.setAlpha(0);
    }
    const QColor out = AppColors::mix(a, b, t);
    return out.alpha() == 0 ? QColor() : out;
}

// A new record is backdated by kFadeMs, so a first sighting shows its colour at once. t is the
// elapsed time over 300 ms: 150 ms in gives 0.5.
QColor CardTintFade::shown(const QString& id, const QColor& wanted)
{
    const qint64 at = now();
    auto it = fades_.find(id);
    if (it == fades_.end()) {
        fades_.insert(id, {wanted, wanted, at - kFadeMs});
        return none(wanted) ? QColor() : wanted;
    }
    Fade& f = *it;
    const qreal t = qreal(at - f.start) / kFadeMs;
    // Two none colours count as equal, so switching between invalid and transparent starts no
    // fade.
    if (wanted != f.to && !(none(wanted) && none(f.to))) {
        // From wherever the running fade has got to.
        f.from = mix(f.from, f.to, t);
        f.to = wanted;
        f.start = at;
        if (!frame_.isActive())
            frame_.start();
        return f.from.isValid() ? f.from : QColor();
    }
    return t >= 1 ? (none(f.to) ? QColor() : f.to) : mix(f.from, f.to, t);
}

// Replaces any running fade with a settled none record, so a later colour fades in from clear
// instead of appearing at once.
void CardTintFade::startUnmarked(const QString& id)
{
    fades_.insert(id, {QColor(), QColor(), now() - kFadeMs});
}

bool CardTintFade::isFading(const QString& id) const
{
    const auto it = fades_.constFind(id);
    return it != fades_.constEnd() && now() - it->start < kFadeMs;
}

void CardTintFade::tick()
{
    const qint64 at = now();
    QStringList running;
    for (auto it = fades_.cbegin(); it != fades_.cend(); ++it) {
        // One frame past the end, so the last paint shows the wanted colour.
        if (at - it->start < kFadeMs + 32)
            running.append(it.key());
    }
    // The timer stops in the same tick that sends the last repaints; the next change seen by
    // shown() starts it again.
    if (running.isEmpty())
        frame_.stop();
    // Ids are collected first and repainted after the loop, so a repaint that calls back into
    // shown() never changes fades_ while it is being walked.
    for (const QString& id : running)
        repaint_(id);
}

} // namespace tl
