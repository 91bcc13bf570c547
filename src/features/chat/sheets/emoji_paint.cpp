/*
 * Draws one emoji centred in a square fitted to the box's smaller side, from the app's emoji
 * pixmap when there is one, and otherwise as text in the app font.
 */
#include "src/features/chat/sheets/emoji_paint.h"

#include <QPainter>

#include "src/core/theme/app_theme.h"
#include "src/core/widgets/emoji.h"

namespace tl {

void paintEmojiGlyph(QPainter& p, const QRectF& box, const QString& emoji, qreal dpr, const QColor& textColor)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QPixmap pm = emojiPixmap(emoji, side, dpr);
    if (!pm.isNull()) {
        p.drawPixmap(square, pm, QRectF(pm.rect()));
        return;
    }
    QFont f = appFont(side);
    // The text fills 85% of the side and is at least one pixel; a 24-pixel side gives qRound(20.4)
    // = 20.
    f.setPixelSize(qMax(1, qRound(side * 0.85)));
    p.save();
    p.setFont(f);
    p.setPen(textColor);
    p.drawText(box, Qt::AlignCenter, emoji);
    p.restore();
}

} // namespace tl
