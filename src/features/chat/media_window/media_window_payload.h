#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class QJsonValue;

namespace tl {

// A payload or forward request that does not decode: the call carrying it fails.
class MediaPayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One picture or video the media window shows. Self-contained: the window never asks the
// backend for anything about it.
struct MediaWindowItem {
    QString id;
    QString type = QStringLiteral("image");
    QString url;
    QString fileName = QStringLiteral("file");
    qint64 fileSize = 0;
    QString mimeType = QStringLiteral("application/octet-stream");
    std::optional<qint64> width;
    std::optional<qint64> height;
    QJsonObject metadata; // carried unchanged into a forwarded message
    QString senderName;
    std::optional<QString> senderAvatarUrl;
    QString createdAt; // ISO-8601

    bool isVideo() const { return type == QStringLiteral("video"); }
    // Local time of "createdAt"; the current time for text that does not parse.
    QDateTime createdAtDate() const;

    QByteArray toJson() const;
    // Throws MediaPayloadError for a value of the wrong type or a missing id.
    static MediaWindowItem fromJson(const QJsonValue& value);
    bool operator==(const MediaWindowItem&) const = default;
};

struct MediaWindowForwardTarget {
    QString groupId;
    QString name;
    std::optional<QString> avatarUrl;

    QByteArray toJson() const;
    static MediaWindowForwardTarget fromJson(const QJsonValue& value);
    bool operator==(const MediaWindowForwardTarget&) const = default;
};

// What "open" carries.
struct MediaWindowPayload {
    QString title;
    QString groupId; // "" for media that are not a chat's (task media)
    int initialIndex = 0;
    QList<MediaWindowItem> items;
    QList<MediaWindowForwardTarget> forwardTargets;

    // The initial index brought into the item range (0 without items).
    int clampedInitialIndex() const;

    QByteArray toJson() const;
    QByteArray encode() const { return toJson(); }
    static MediaWindowPayload fromJson(const QJsonValue& value);
    // Throws MediaPayloadError when the text is not a valid payload.
    static MediaWindowPayload decode(const QByteArray& text);
    bool operator==(const MediaWindowPayload&) const = default;
};

// What "forward" carries. The main window reads it leniently: a missing target inserts nothing.
struct MediaForwardRequest {
    std::optional<QString> targetGroupId;
    QString content;
    QString contentType = QStringLiteral("image");
    QJsonObject metadata;

    QByteArray encode() const;
    // nullopt for text that is not a JSON object; wrong member types read as missing.
    static std::optional<MediaForwardRequest> decode(const QByteArray& text);
};

} // namespace tl
