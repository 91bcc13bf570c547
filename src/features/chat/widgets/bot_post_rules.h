#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The decisions of a bot or topic post card, apart from drawing.
namespace tl::botpost {

// Style elements removed; in double-quoted style attributes the declarations that mention a
// gradient or a background image dropped; a div or span that sets a height or a background, or has
// a class, loses its background colour and heights. The bubbles' allow-list runs after this.
QString sanitizeHtml(const QString& html);
// The largest height of media in a card.
int mediaMaxHeight(bool wide, int screenHeight);
// The pixel width card pictures decode at.
int decodeWidth(int screenWidth, qreal fraction, qreal devicePixelRatio);
// The grid of a multi-image post: its aspect ratio and the cells (2 px apart) for a width.
inline int gridShown(int count)
{
    return count < 1 ? 1 : count > 4 ? 4 : count;
}
qreal gridAspect(int shown);
QList<QRectF> gridCells(int shown, qreal width, qreal height);

} // namespace tl::botpost
