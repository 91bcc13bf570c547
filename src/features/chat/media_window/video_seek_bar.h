#pragma once

#include <QPointer>

#include "src/core/services/video_player.h"
#include <QWidget>

#include <functional>
#include <optional>

namespace tl {

// The time bar under a playing video: elapsed time, the track with the buffered range, the
// duration. Dragging scrubs: Qt's player has no key-frame seek command, so a scrub is a regular
// seek with one in flight at a time (the next goes when the player reports a position; values
// arriving meanwhile collapse into the newest). The release seeks exactly and the thumb stays
// there until the player comes within 700 ms of it, or for 1.5 s.
class VideoSeekBar : public QWidget {
    Q_OBJECT
public:
    VideoSeekBar(VideoPlayer* player, std::function<void()> onDragStart = {}, std::function<void()> onDragEnd = {},
        QWidget* parent = nullptr);

    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString fmt(qint64 ms);

    qint64 maximum() const;
    qint64 shownValue() const;
    qint64 bufferedValue() const;
    bool isDragging() const { return dragging_; }
    int scrubSeeks() const { return scrubSeeks_; }

    void dragStart(qint64 value);
    void dragChange(qint64 value);
    void dragEnd(qint64 value);
    // Tests step the wall clock.
    void setClock(std::function<qint64()> now) { now_ = std::move(now); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF trackRect() const;
    qint64 valueAt(qreal x) const;
    void onPosition(qint64 ms);
    void scrub(qint64 value);

    QPointer<VideoPlayer> player_;
    std::function<void()> onDragStart_;
    std::function<void()> onDragEnd_;
    std::function<qint64()> now_;
    bool dragging_ = false;
    qint64 dragValue_ = 0;
    bool scrubInFlight_ = false;
    std::optional<qint64> latestScrub_;
    std::optional<qint64> pending_;
    qint64 pendingDeadline_ = 0;
    int scrubSeeks_ = 0;
};

} // namespace tl
