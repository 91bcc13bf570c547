#pragma once

// Images taken from the clipboard, from copied image files or inserted by an input method.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QClipboard;
class QMimeData;

namespace tl {

struct PastedImage {
    QByteArray bytes; // the encoded image, never empty
    QString extension; // lower-case, without the dot: "png", "jpg" …
    QString mimeType;

    bool operator==(const PastedImage&) const = default;
};

struct ImageType {
    QString extension;
    QString mimeType;

    bool operator==(const ImageType&) const = default;
};

// PNG, JPEG, GIF, WebP or BMP by their first bytes; nothing for anything else.
std::optional<ImageType> recognisedImageType(const QByteArray& bytes);
// The same, with "png"/"image/png" for bytes that match no signature.
ImageType imageTypeFromBytes(const QByteArray& bytes);

// Extensions of copied files that count as images (png, jpg, jpeg, jfif, jpe, gif, webp, bmp,
// wbmp, tiff, tif, heic, avif) and the MIME type each is sent with.
bool isPastableImageExtension(const QString& extension);
QString mimeTypeForImageExtension(const QString& extension);
// The lower-cased text after the last "." of a path (empty without one).
QString pathExtension(const QString& path);

// Local file paths of a copied file list, in clipboard order.
QStringList clipboardFilePaths(const QMimeData* mime);

// The image files among the paths, read on a worker; unreadable and empty files are skipped.
QCoro::Task<QList<PastedImage>> imagesFromFiles(QStringList paths);

// What the clipboard holds as a bitmap, taken on the UI thread: raw encoded bytes of an image
// type, or a decoded image still to be encoded.
struct ClipboardBitmap {
    QByteArray encoded;
    QImage image;
    bool isEmpty() const { return encoded.isEmpty() && image.isNull(); }
};
ClipboardBitmap takeClipboardBitmap(const QMimeData* mime);
// The bitmap as a recognised PastedImage (a decoded image is encoded as PNG on a worker).
QCoro::Task<std::optional<PastedImage>> pastedImageFromBitmap(ClipboardBitmap bitmap);

// Copied image files, else the clipboard's bitmap, else nothing. Never fails.
QCoro::Task<QList<PastedImage>> readClipboardImages(QClipboard* clipboard = nullptr);

} // namespace tl
