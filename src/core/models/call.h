#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

namespace CallStatus {
// "ended", "missed", "declined" and "cancelled" end a call (case-sensitive).
bool isOver(const QString& status);
} // namespace CallStatus

// One row of "calls".
struct Call {
    QString id;
    QString groupId;
    QString callerId;
    QString channelName;
    QString callType = QStringLiteral("voice"); // "voice" or "video"
    QString status = QStringLiteral("ringing");
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> endedAt;
    QDateTime createdAt;

    struct Changes {
        std::optional<QDateTime> startedAt;
        std::optional<QString> status;
    };

    static Call fromJson(const QJsonObject& row);
    Call copyWith(const Changes& changes) const;
    bool isVideo() const { return callType == QLatin1StringView("video"); }
    bool isOver() const { return CallStatus::isOver(status); }
};

// One row of "call_participants"; requires "call_id" as text though no field keeps it.
struct CallParticipant {
    QString userId;
    QString status = QStringLiteral("ringing");
    std::optional<qint64> agoraUid;

    static CallParticipant fromJson(const QJsonObject& row);
};

} // namespace tl
