#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One uploaded file or zipped folder of a message. For a single file, image, video or voice clip
// the message's whole metadata map is the entry; for an image set each element of "files" is one.
struct FileMetadata {
    QString fileName = QStringLiteral("file");
    qint64 fileSize = 0;
    QString mimeType = QStringLiteral("application/octet-stream");
    QString url;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> caption;
    std::optional<qint64> durationMs;
    bool isFolder = false;
    std::optional<qint64> folderFileCount;

    // Nothing can be cleared; name, size, MIME type and URL never change in a copy.
    struct Changes {
        std::optional<QString> caption;
        std::optional<qint64> durationMs;
        std::optional<qint64> folderFileCount;
        std::optional<qint64> height;
        std::optional<bool> isFolder;
        std::optional<qint64> width;
    };

    static FileMetadata fromJson(const QJsonObject& entry);
    // The metadata form the chat writes: "file_name", "file_size", "mime_type", "url" always;
    // "width", "height" when present; "caption" when not empty; "duration_ms" when present;
    // "is_folder" only as true; "folder_files" when present.
    QJsonObject toJson() const;
    // The same entry with its keys in that order.
    QByteArray toJsonBytes() const;
    FileMetadata copyWith(const Changes& changes) const;
};

} // namespace tl
