#pragma once

// Shrinking photos before they are uploaded into a chat.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

struct CompressedImage {
    QByteArray bytes;
    QString mimeType;
    QString fileName;

    bool operator==(const CompressedImage&) const = default;
};

struct ImageCompressionJob {
    QByteArray bytes;
    int maxSide = 1920;
    int quality = 85;
};

// The worker's step: decode (orientation applied), fit the longer side into maxSide, encode as
// JPEG. Nothing when the bytes do not decode. Pure; safe on any thread.
std::optional<QByteArray> encodeCompressedJpeg(const ImageCompressionJob& job);

// "photo.png" → "photo.jpg"; a name without a dot (or only a leading one) gets ".jpg" added.
QString jpegFileName(const QString& fileName);

// Re-encodes large or heavy images as JPEG on a worker thread; GIFs, undecodable bytes and
// results that are not smaller come back unchanged. Never fails.
QCoro::Task<CompressedImage> compressChatImage(QByteArray bytes, QString fileName, QString mimeType);

} // namespace tl
