#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

#include "platform/image_editor/annotation_paint.h"

namespace tl::image_editor {

// What the editor edits: a picture and the marks over it. Turning and cropping bake the marks
// into the picture first, so every mark lives in the coordinates of the picture it was drawn on;
// each step keeps the state before it for undo.
class ImageEditDocument {
public:
    explicit ImageEditDocument(QImage image = {});

    const QImage& image() const { return image_; }
    const QList<Annotation>& annotations() const { return annotations_; }
    QSize size() const { return image_.size(); }

    void add(const Annotation& annotation);
    void rotateClockwise();
    // Keeps `rect` (in picture pixels, clipped to the picture); an empty result changes nothing.
    void crop(const QRect& rect);
    bool canUndo() const { return !undo_.isEmpty(); }
    void undo();

    // The picture with its marks.
    QImage render() const;
    QByteArray toPng() const;

private:
    struct Snapshot {
        QImage image;
        QList<Annotation> annotations;
    };
    void remember();

    QImage image_;
    QList<Annotation> annotations_;
    QList<Snapshot> undo_;
};

} // namespace tl::image_editor
