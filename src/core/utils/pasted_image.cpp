/*
 * Turns clipboard contents into encoded images ready to send. readClipboardImages reads the
 * clipboard's MIME data on the calling thread: first the local file paths, then a bitmap snapshot
 * taken by takeClipboardBitmap. Files whose extension is an image type are read on a worker by
 * imagesFromFiles. If that yields nothing, the snapshot goes to pastedImageFromBitmap, which
 * encodes a decoded image as PNG on a worker and keeps the bytes only when recognisedImageType
 * identifies them. Types come from the extension for files and from the leading bytes for bitmaps.
 */
#include "src/core/utils/pasted_image.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tl {
namespace {

bool startsWith(const QByteArray& bytes, qsizetype offset, const char* prefix, qsizetype len)
{
    // Checks the length before memcmp, so a short buffer simply fails the comparison instead of
    // being read past its end.
    return bytes.size() >= offset + len && memcmp(bytes.constData() + offset, prefix, size_t(len)) == 0;
}

} // namespace

std::optional<ImageType> recognisedImageType(const QByteArray& b)
{
    // Tests the signatures in a fixed order and returns the first match; each size guard is the
    // minimum length that branch accepts, for example 12 bytes for "RIFF" plus "WEBP" at offset 8.
    if (b.size() >= 8 && startsWith(b, 0, "\x89PNG", 4))
        return ImageType {QStringLiteral("png"), QStringLiteral("image/png")};
    if (b.size() >= 3 && startsWith(b, 0, "\xFF\xD8\xFF", 3))
        return ImageType {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
    if (b.size() >= 6 && startsWith(b, 0, "GIF", 3))
        return ImageType {QStringLiteral("gif"), QStringLiteral("image/gif")};
    if (b.size() >= 12 && startsWith(b, 0, "RIFF", 4) && startsWith(b, 8, "WEBP", 4))
        return ImageType {QStringLiteral("webp"), QStringLiteral("image/webp")};
    if (b.size() >= 2 && startsWith(b, 0, "BM", 2))
        return ImageType {QStringLiteral("bmp"), QStringLiteral("image/bmp")};
    return std::nullopt;
}

ImageType imageTypeFromBytes(const QByteArray& bytes)
{
    // Falls back to PNG, so callers of this function always get a type, even for empty or unknown
    // bytes.
    return recognisedImageType(bytes).value_or(ImageType {QStringLiteral("png"), QStringLiteral("image/png")});
}

bool isPastableImageExtension(const QString& extension)
{
    static const QStringList kExtensions {
        QStringLiteral("png"),
        QStringLiteral("jpg"),
        QStringLiteral("jpeg"),
        QStringLiteral("jfif"),
        QStringLiteral("jpe"),
        QStringLiteral("gif"),
        QStringLiteral("webp"),
        QStringLiteral("bmp"),
        QStringLiteral("wbmp"),
        QStringLiteral("tiff"),
        QStringLiteral("tif"),
        QStringLiteral("heic"),
        QStringLiteral("avif"),
    };
    // The comparison is case-sensitive, which is why callers pass the lower-cased result of
    // pathExtension.
    return kExtensions.contains(extension);
}

QString mimeTypeForImageExtension(const QString& extension)
{
    if (extension == u"jpg" || extension == u"jpeg" || extension == u"jfif" || extension == u"jpe")
        return QStringLiteral("image/jpeg");
    if (extension == u"gif")
        return QStringLiteral("image/gif");
    if (extension == u"webp")
        return QStringLiteral("image/webp");
    if (extension == u"bmp")
        return QStringLiteral("image/bmp");
    if (extension == u"wbmp")
        return QStringLiteral("image/vnd.wap.wbmp");
    // Every extension without a branch above is sent as image/png: png itself, and also tiff, tif,
    // heic and avif.
    return QStringLiteral("image/png");
}

QString pathExtension(const QString& path)
{
    // Searches the whole path for the dot, so "/a.d/readme" gives "d/readme", which matches no
    // image extension.
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

QStringList clipboardFilePaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // URLs that are not local files, and local URLs with an empty path, are skipped.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

QCoro::Task<QList<PastedImage>> imagesFromFiles(QStringList paths)
{
    QStringList imagePaths;
    // The filtering happens on the calling thread; only the reading is moved to the worker, which
    // gets its own copy of the list.
    for (const QString& path : paths) {
        if (isPastableImageExtension(pathExtension(path)))
            imagePaths << path;
    }
    if (imagePaths.isEmpty())
        co_return QList<PastedImage> {};
    QFuture<QList<PastedImage>> future = QtConcurrent::run([imagePaths] {
        QList<PastedImage> images;
        for (const QString& path : imagePaths) {
            QFile file(path);
            // An unreadable or empty file is skipped without an error. If every file is skipped,
            // the result is empty and readClipboardImages falls back to the bitmap.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (bytes.isEmpty())
                continue;
            const QString ext = pathExtension(path);
            images << PastedImage {bytes, ext, mimeTypeForImageExtension(ext)};
        }
        return images;
    });
    // The future is kept in a named variable before co_await, as in htmlToMarkdownAsync.
    QList<PastedImage> images = co_await future;
    co_return images;
}

ClipboardBitmap takeClipboardBitmap(const QMimeData* mime)
{
    ClipboardBitmap bitmap;
    if (!mime)
        return bitmap;
    // Checked in order of preference. The first format with non-empty data wins, and its bytes are
    // taken as they are; they are only verified later by pastedImageFromBitmap.
    static const char* const kFormats[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};
    for (const char* format : kFormats) {
        if (!mime->hasFormat(QLatin1StringView(format)))
            continue;
        const QByteArray data = mime->data(QLatin1StringView(format));
        if (!data.isEmpty()) {
            bitmap.encoded = data;
            return bitmap;
        }
    }
    // The decoded image is used only when none of the encoded formats had data.
    if (mime->hasImage())
        bitmap.image = qvariant_cast<QImage>(mime->imageData());
    return bitmap;
}

QCoro::Task<std::optional<PastedImage>> pastedImageFromBitmap(ClipboardBitmap bitmap)
{
    if (bitmap.isEmpty())
        co_return std::nullopt;
    QByteArray bytes = bitmap.encoded;
    if (bytes.isEmpty()) {
        // A QImage is encoded to PNG on a worker. A failed save returns empty bytes, which the
        // check below turns into nothing.
        QFuture<QByteArray> future = QtConcurrent::run([image = bitmap.image] {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG"))
                return QByteArray();
            return png;
        });
        bytes = co_await future;
    }
    // The type comes from the bytes, not from the clipboard format they were stored under, so data
    // that matches no signature is dropped.
    const auto type = recognisedImageType(bytes);
    if (bytes.isEmpty() || !type)
        co_return std::nullopt;
    co_return PastedImage {bytes, type->extension, type->mimeType};
}

QCoro::Task<QList<PastedImage>> readClipboardImages(QClipboard* clipboard)
{
    try {
        // With no clipboard passed in, the application's clipboard is used; if that is also null,
        // the result is empty.
        if (!clipboard)
            clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            co_return QList<PastedImage> {};
        const QMimeData* mime = clipboard->mimeData();
        const QStringList files = clipboardFilePaths(mime);
        // The bitmap is taken now: the clipboard may change while the files are read.
        ClipboardBitmap bitmap = takeClipboardBitmap(mime);
        if (!files.isEmpty()) {
            // If files were copied but none of them could be read as an image, the bitmap is tried
            // next.
            QList<PastedImage> images = co_await imagesFromFiles(files);
            if (!images.isEmpty())
                co_return images;
        }
        if (auto image = co_await pastedImageFromBitmap(std::move(bitmap)))
            co_return QList<PastedImage> {*image};
    } catch (...) {
    }
    co_return QList<PastedImage> {};
}

} // namespace tl
