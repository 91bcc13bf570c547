#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace tl {

// Draws an emoji from the app's images centred in `box` (side = the smaller dimension); a value
// without an image (a non-key reaction, an emoji outside the set) is drawn as text.
void paintEmojiGlyph(
    QPainter& painter, const QRectF& box, const QString& emoji, qreal devicePixelRatio, const QColor& textColor);

} // namespace tl
