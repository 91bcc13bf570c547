/*
 * Draws Annotation marks with a QPainter. Each mark saves the painter state, sets a round-capped
 * pen in its colour and width, draws according to its kind from its first and last points, and
 * then restores the state, so no pen, brush or font carries over to the next mark or to the
 * caller. paintAnnotations draws the list in order, so later marks cover earlier ones.
 */
#include "platform/image_editor/annotation_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tl::image_editor {

void paintAnnotation(QPainter& p, const Annotation& a)
{
    // A mark with no points draws nothing and leaves the painter untouched.
    if (a.points.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(a.color, a.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF from = a.points.first();
    const QPointF to = a.points.last();
    switch (a.kind) {
    case Annotation::Kind::Pen: {
        // A one-point stroke has no segment to stroke, so it is drawn as a filled dot whose
        // diameter is the width.
        if (a.points.size() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(a.color);
            p.drawEllipse(from, a.width / 2, a.width / 2);
            break;
        }
        QPainterPath path(from);
        for (int i = 1; i < a.points.size(); ++i)
            path.lineTo(a.points[i]);
        p.drawPath(path);
        break;
    }
    case Annotation::Kind::Arrow: {
        p.drawLine(from, to);
        const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        // The head is four times the width but at least 12, so width 4 gives 16. Its two wings run
        // back from the tip at π/7 on either side of the shaft direction, and the triangle is
        // filled.
        const qreal head = qMax<qreal>(12, a.width * 4);
        QPolygonF tip;
        tip << to << to - QPointF(std::cos(angle - M_PI / 7) * head, std::sin(angle - M_PI / 7) * head)
            << to - QPointF(std::cos(angle + M_PI / 7) * head, std::sin(angle + M_PI / 7) * head);
        p.setBrush(a.color);
        p.drawPolygon(tip);
        break;
    }
    case Annotation::Kind::Rectangle:
        p.drawRect(QRectF(from, to).normalized());
        break;
    case Annotation::Kind::Text: {
        QFont f = p.font();
        f.setPixelSize(int(a.fontSize));
        f.setBold(true);
        p.setFont(f);
        // A very wide box keeps the text on one line starting at its top-left point; the box
        // height is 1.5 times the font size.
        p.drawText(QRectF(from, QSizeF(1e5, a.fontSize * 1.5)), Qt::AlignLeft | Qt::AlignTop, a.text);
        break;
    }
    }
    p.restore();
}

void paintAnnotations(QPainter& p, const QList<Annotation>& annotations)
{
    for (const Annotation& a : annotations)
        paintAnnotation(p, a);
}

} // namespace tl::image_editor
