/*
 * Draws a video's time bar and turns mouse drags on it into seeks. Mouse press, move and release
 * map an x position to milliseconds through valueAt and call dragStart, dragChange and dragEnd.
 * During a drag, scrub keeps at most one seek in flight, and onPosition, fed by the player's
 * positionChanged, sends the newest value that waited. After release, pending_ pins the thumb to
 * the released value until a report lands near it or the deadline read from now_ passes.
 */
#include "src/features/chat/media_window/video_seek_bar.h"

#include "src/core/services/video_player.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

namespace tl {
namespace {

// Width of each time label; the track is inset by this plus 8 px on both sides.
constexpr int kLabelWidth = 56;
constexpr qint64 kSettleDistanceMs = 700;
constexpr qint64 kSettleMs = 1500;

} // namespace

VideoSeekBar::VideoSeekBar(
    VideoPlayer* player, std::function<void()> onDragStart, std::function<void()> onDragEnd, QWidget* parent)
    : QWidget(parent)
    , player_(player)
    , onDragStart_(std::move(onDragStart))
    , onDragEnd_(std::move(onDragEnd))
    , now_([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setMinimumHeight(36);
    setCursor(Qt::PointingHandCursor);
    if (player_) {
        connect(player_, &VideoPlayer::positionChanged, this, &VideoSeekBar::onPosition);
        // Only a repaint is needed, since maximum() and the right-hand label read the duration
        // while painting.
        connect(player_, &VideoPlayer::durationChanged, this, qOverload<>(&QWidget::update));
    }
}

QString VideoSeekBar::fmt(qint64 ms)
{
    // Negative input counts as zero and milliseconds are truncated: 3 725 000 gives total 3725, h
    // 1, m 2, s 5, so "1:02:05"; 65 000 gives "01:05".
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h == 0 ? mmss : QString::number(h) + QLatin1Char(':') + mmss;
}

QSize VideoSeekBar::sizeHint() const
{
    return {480, 36};
}

qint64 VideoSeekBar::maximum() const
{
    const qint64 d = player_ ? player_->duration() : 0;
    // Floored at 1 so xOf in paintEvent never divides by zero before the duration is known.
    return d >= 1 ? d : 1;
}

qint64 VideoSeekBar::shownValue() const
{
    qint64 v = player_ ? player_->position() : 0;
    // Priority: the live drag value, then the released value still waiting to settle, then the
    // player's own position.
    if (dragging_)
        v = dragValue_;
    else if (pending_)
        v = *pending_;
    return qBound<qint64>(0, v, maximum());
}

qint64 VideoSeekBar::bufferedValue() const
{
    const qint64 b = player_ ? player_->bufferedPosition() : 0;
    // Lower bound is the shown value, so the buffered band drawn from the thumb to here never runs
    // left of the thumb.
    return qBound(shownValue(), b, maximum());
}

void VideoSeekBar::onPosition(qint64 ms)
{
    // Released at 60 000, a report of 59 500 is within 700 ms and frees the thumb; a report of 30
    // 000 keeps it pinned until the deadline.
    if (pending_ && (qAbs(ms - *pending_) < kSettleDistanceMs || now_() > pendingDeadline_))
        pending_.reset();
    // Any position report while a scrub is in flight is taken as that seek having landed.
    if (scrubInFlight_) {
        // The previous scrub landed: send the newest value that waited, if any.
        if (latestScrub_ && dragging_ && player_) {
            const qint64 next = *latestScrub_;
            latestScrub_.reset();
            ++scrubSeeks_;
            // scrubInFlight_ stays true, so the next report releases the following value.
            player_->seek(next);
        } else {
            scrubInFlight_ = false;
            latestScrub_.reset();
        }
    }
    update();
}

void VideoSeekBar::scrub(qint64 value)
{
    if (!player_)
        return;
    if (scrubInFlight_) {
        // Overwrites any earlier waiting value, so only the newest is sent.
        latestScrub_ = value;
        return;
    }
    scrubInFlight_ = true;
    // Counts scrub seeks only; the exact seek on release is not counted.
    ++scrubSeeks_;
    player_->seek(value);
}

void VideoSeekBar::dragStart(qint64 value)
{
    if (onDragStart_)
        onDragStart_();
    dragging_ = true;
    dragValue_ = value;
    update();
}

void VideoSeekBar::dragChange(qint64 value)
{
    dragValue_ = value;
    update();
    scrub(value);
}

void VideoSeekBar::dragEnd(qint64 value)
{
    dragging_ = false;
    // Dropping the queue here stops a late position report from sending a stale scrub after the
    // release.
    scrubInFlight_ = false;
    latestScrub_.reset();
    pending_ = value;
    // Sets the 1.5 s limit after which onPosition frees the thumb even if the player never comes
    // near.
    pendingDeadline_ = now_() + kSettleMs;
    if (player_)
        player_->seek(value);
    update();
    if (onDragEnd_)
        onDragEnd_();
}

QRectF VideoSeekBar::trackRect() const
{
    // A 4 px track centred vertically; at width 480 it starts at 64 and is 352 wide. The width
    // floor of 1 keeps valueAt from dividing by zero.
    return QRectF(kLabelWidth + 8, height() / 2.0 - 2, qMax(1, width() - 2 * (kLabelWidth + 8)), 4);
}

qint64 VideoSeekBar::valueAt(qreal x) const
{
    const QRectF t = trackRect();
    // At width 480, x = 240 gives (240 − 64) / 352 = 0.5, so half of maximum(); points beyond the
    // track clamp to its ends.
    const qreal f = qBound<qreal>(0, (x - t.left()) / t.width(), 1);
    return qint64(f * maximum());
}

void VideoSeekBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(255, 255, 255, 220));
    QFont f = font();
    f.setPixelSize(12);
    f.setStyleHint(QFont::Monospace);
    p.setFont(f);
    const qint64 shown = shownValue();
    p.drawText(QRectF(0, 0, kLabelWidth, height()), Qt::AlignCenter, fmt(shown));
    p.drawText(QRectF(width() - kLabelWidth, 0, kLabelWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
        fmt(player_ ? player_->duration() : 0));
    QRectF t = trackRect();
    if (dragging_)
        t.adjust(0, -1, 0, 1);
    const qreal max = qreal(maximum());
    const auto xOf = [&](qint64 v) { return t.left() + t.width() * (qreal(v) / max); };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawRoundedRect(t, 2, 2);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRoundedRect(QRectF(QPointF(xOf(shown), t.top()), QPointF(xOf(bufferedValue()), t.bottom())), 2, 2);
    p.setBrush(Qt::white);
    // The played fill is drawn after the buffered band, so it covers everything left of the thumb.
    p.drawRoundedRect(QRectF(t.topLeft(), QPointF(xOf(shown), t.bottom())), 2, 2);
    const qreal r = dragging_ ? 8 : 6;
    p.drawEllipse(QPointF(xOf(shown), t.center().y()), r, r);
}

void VideoSeekBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragStart(valueAt(event->position().x()));
}

void VideoSeekBar::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        dragChange(valueAt(event->position().x()));
}

void VideoSeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release ends the drag, matching the left-button press that started it.
    if (dragging_ && event->button() == Qt::LeftButton)
        dragEnd(valueAt(event->position().x()));
}

} // namespace tl
