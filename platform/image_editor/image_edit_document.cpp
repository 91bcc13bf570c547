/*
 * Holds a picture, the marks over it and an undo stack of whole snapshots. Each change calls
 * remember before it mutates anything, so undo brings back exactly the earlier picture and marks.
 * Rotate and crop first bake the marks into the picture through render and then clear the list.
 */
#include "platform/image_editor/image_edit_document.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

namespace tl::image_editor {

// The picture is kept in premultiplied ARGB, the format that render paints the marks into.
ImageEditDocument::ImageEditDocument(QImage image)
    : image_(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
{
}

void ImageEditDocument::remember()
{
    // The snapshot is taken before the change. Once there are more than 30, the oldest is dropped,
    // so undo cannot go back past that point.
    undo_.append({image_, annotations_});
    // Whole pictures are kept: a bound keeps memory in check on long sessions.
    if (undo_.size() > 30)
        undo_.removeFirst();
}

void ImageEditDocument::add(const Annotation& annotation)
{
    remember();
    annotations_.append(annotation);
}

void ImageEditDocument::rotateClockwise()
{
    if (image_.isNull())
        return;
    remember();
    image_ = render().transformed(QTransform().rotate(90));
    annotations_.clear();
}

void ImageEditDocument::crop(const QRect& rect)
{
    // The rectangle is clipped to the picture. A crop that would keep nothing, or the whole
    // picture, changes nothing and records no undo step.
    const QRect kept = rect.normalized().intersected(image_.rect());
    if (kept.isEmpty() || kept == image_.rect())
        return;
    remember();
    image_ = render().copy(kept);
    annotations_.clear();
}

void ImageEditDocument::undo()
{
    if (undo_.isEmpty())
        return;
    const Snapshot s = undo_.takeLast();
    image_ = s.image;
    annotations_ = s.annotations;
}

QImage ImageEditDocument::render() const
{
    // Works on a copy, so painting the marks leaves image_ itself unchanged.
    QImage out = image_.copy();
    if (out.isNull() || annotations_.isEmpty())
        return out;
    QPainter p(&out);
    paintAnnotations(p, annotations_);
    return out;
}

QByteArray ImageEditDocument::toPng() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    render().save(&buffer, "PNG");
    return bytes;
}

} // namespace tl::image_editor
