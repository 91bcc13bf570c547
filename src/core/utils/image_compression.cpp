/*
 * Shrinks chat photos: compressChatImage skips GIFs, runs encodeCompressedJpeg on a worker thread
 * and keeps the JPEG only when it is smaller than the input. The encoder decodes with orientation
 * applied, fits the longer side into maxSide, flattens transparency onto white and writes JPEG at
 * the job's quality.
 */
#include "src/core/utils/image_compression.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace tl {

std::optional<QByteArray> encodeCompressedJpeg(const ImageCompressionJob& job)
{
    QByteArray input = job.bytes;
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);

    // Decoding straight to the target size is much cheaper for large photos; the fit is the
    // same before and after an orientation turn.
    const QSize raw = reader.size();
    if (raw.isValid() && qMax(raw.width(), raw.height()) > job.maxSide) {
        QSize target;
        // The longer side becomes maxSide and the other scales in proportion, at least 1:
        // 4000×3000 with 1920 gives 1920×1440.
        if (raw.width() < raw.height())
            target = QSize(qMax(1, int(std::lround(double(raw.width()) * job.maxSide / raw.height()))), job.maxSide);
        else
            target = QSize(job.maxSide, qMax(1, int(std::lround(double(raw.height()) * job.maxSide / raw.width()))));
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images the reader did not scale, for instance when it reported no valid size.
    if (qMax(image.width(), image.height()) > job.maxSide) {
        image = image.width() < image.height() ? image.scaledToHeight(job.maxSide, Qt::SmoothTransformation)
                                               : image.scaledToWidth(job.maxSide, Qt::SmoothTransformation);
    }
    // JPEG has no alpha: transparent areas go onto white instead of turning black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.setDevicePixelRatio(image.devicePixelRatio());
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer outBuffer(&out);
    outBuffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&outBuffer, "jpeg");
    writer.setQuality(job.quality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

QString jpegFileName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at index 0 is not an extension: ".png" becomes ".png.jpg", and "a.tar.gz" becomes
    // "a.tar.jpg".
    return (dot > 0 ? fileName.left(dot) : fileName) + QStringLiteral(".jpg");
}

QCoro::Task<CompressedImage> compressChatImage(QByteArray bytes, QString fileName, QString mimeType)
{
    CompressedImage original {bytes, mimeType, fileName};
    // GIFs, found by MIME type or by extension in any case, are never re-encoded.
    if (mimeType.toLower().contains(u"gif") || fileName.toLower().endsWith(u".gif"))
        co_return original;
    try {
        // The future is named: QCoro 0.8 frees a temporary one too early.
        QFuture<std::optional<QByteArray>> future
            = QtConcurrent::run([job = ImageCompressionJob {bytes, 1920, 85}] { return encodeCompressedJpeg(job); });
        const std::optional<QByteArray> jpeg = co_await future;
        // A result that is not strictly smaller than the input is dropped, as is an undecodable
        // one.
        if (!jpeg || jpeg->size() >= bytes.size())
            co_return original;
        co_return CompressedImage {*jpeg, QStringLiteral("image/jpeg"), jpegFileName(fileName)};
    } catch (...) {
        co_return original;
    }
}

} // namespace tl
