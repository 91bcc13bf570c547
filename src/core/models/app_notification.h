#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One row of the user's system notification inbox ("notifications").
struct AppNotification {
    QString id;
    QString title;
    QString body;
    QDateTime createdAt;
    QString type = QStringLiteral("task");
    std::optional<QString> taskId;
    std::optional<QString> groupId;
    std::optional<QString> leaveRequestId;
    std::optional<QDateTime> readAt; // none while unread

    // Text times are parsed strictly (bad text fails the read); a non-text "created_at" reads as
    // now, and a non-text, non-null "read_at" as read now.
    static AppNotification fromMap(const QJsonObject& row);

    bool isRead() const { return readAt.has_value(); }
    // The same notification read at the given time.
    AppNotification markedRead(const QDateTime& at) const;
};

} // namespace tl
