#pragma once

#include "src/core/models/message.h"
#include "src/core/theme/app_theme.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPainter;

namespace tl {

// The indeterminate progress ring of a busy body (stroke 2), turning with the clock: the owner
// repaints while something is busy.
void paintBusyRing(QPainter& p, const QRectF& box, const QColor& color);
// Fills whole pixels of `rect` in bands of 32 rows, without antialiasing: the raster engine hands
// a fill of more rows (64 device rows at 2x) to its thread pool, and for a tall card side or
// surface the hand-over costs several times the fill itself.
void fillInBands(QPainter& p, const QRect& rect, const QColor& color);

// A bubble body drawn by a piece that has state of its own (file card, voice clip, poll). The
// state lives with the room's history, so a row rebuilt or scrolled away loses nothing; the body
// reads it when it paints.
class BubbleContent {
public:
    virtual ~BubbleContent() = default;
    // The size wanted within `maxWidth`.
    virtual QSizeF size(qreal maxWidth) const = 0;
    virtual void paint(QPainter& p, const QRectF& box, const QColor& foreground, qreal devicePixelRatio) const = 0;
    // The body's own action at a point relative to its box; 0 for none.
    virtual int actionAt(QPointF at, const QSizeF& box) const = 0;
    // True when the body replaces the framed bubble (no frame, no footer).
    virtual bool replacesFrame() const { return false; }
};

// What makes the stateful bodies of a room's bubbles: the room's history gives one to its rows.
class BubbleContentSource {
public:
    virtual ~BubbleContentSource() = default;
    // None when the message has no such body (or nothing to draw it with yet). Not const: the
    // first body of a message starts following its state (a poll, a saved copy).
    virtual std::unique_ptr<BubbleContent> contentFor(const Message& message, bool own, const AppTheme& theme) = 0;
};

} // namespace tl
