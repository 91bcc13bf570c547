#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

class QPainter;

namespace tl::image_editor {

// One mark drawn over a picture, in the picture's pixels. Shared by the image editor and the
// screenshot editor, so both draw the same marks the same way.
struct Annotation {
    enum class Kind { Pen, Arrow, Rectangle, Text };
    Kind kind = Kind::Pen;
    QColor color = QColor(0xDC, 0x26, 0x26);
    qreal width = 4;
    QList<QPointF> points; // pen: the path; arrow and rectangle: start and end; text: its top-left
    QString text;
    qreal fontSize = 28;
    bool operator==(const Annotation&) const = default;
};

void paintAnnotation(QPainter& painter, const Annotation& annotation);
void paintAnnotations(QPainter& painter, const QList<Annotation>& annotations);

} // namespace tl::image_editor
