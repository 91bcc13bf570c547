#pragma once

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace tl {

// One press, drag and release of the pointer along one axis, as the full-window pages use it:
// the drag starts once the pointer has moved 8 px along the axis and more than across it; the
// release speed is that of the last move, or 0 when the pointer rested before letting go.
struct PointerDrag {
    static constexpr qreal kSlop = 8;
    static constexpr qint64 kRestMs = 100;

    Qt::Orientation axis = Qt::Vertical;
    bool pressed = false;
    bool dragging = false;
    QPointF pressAt;
    qreal last = 0;
    qint64 lastMs = 0;
    qreal velocity = 0; // pixels per second

    qreal along(QPointF p) const { return axis == Qt::Vertical ? p.y() : p.x(); }
    qreal across(QPointF p) const { return axis == Qt::Vertical ? p.x() : p.y(); }

    void press(QPointF at, qint64 ms)
    {
        pressed = true;
        dragging = false;
        pressAt = at;
        last = along(at);
        lastMs = ms;
        velocity = 0;
    }
    // Once dragging, the move along the axis since the last one (the first one starts the
    // drag and includes the slop); nothing before.
    std::optional<qreal> move(QPointF at, qint64 ms)
    {
        if (!pressed)
            return std::nullopt;
        if (!dragging) {
            const QPointF moved = at - pressAt;
            if (qAbs(along(moved)) < kSlop || qAbs(along(moved)) < qAbs(across(moved)))
                return std::nullopt;
            dragging = true;
        }
        const qreal delta = along(at) - last;
        if (ms > lastMs)
            velocity = delta * 1000.0 / qreal(ms - lastMs);
        last = along(at);
        lastMs = ms;
        return delta;
    }
    // The way along the axis since the press.
    qreal total() const { return last - along(pressAt); }
    // Ends the press: the release speed of a drag, nothing for a tap (or when nothing was pressed).
    std::optional<qreal> release(qint64 ms)
    {
        const bool wasDrag = pressed && dragging;
        pressed = false;
        dragging = false;
        if (!wasDrag)
            return std::nullopt;
        return ms - lastMs > kRestMs ? 0.0 : velocity;
    }
};

} // namespace tl
