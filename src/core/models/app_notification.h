#pragma once

#include "src/core/models/closed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

enum class NotificationType { Task, Comment, GroupAdded, Unknown };

template <> struct ClosedWords<NotificationType> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("task"), QLatin1StringView("comment"), QLatin1StringView("group_added")};
};

// One row of the user's system notification inbox ("notifications").
struct AppNotification {
    QString id;
    QString title;
    QString body;
    QDateTime createdAt;
    Closed<NotificationType> type = NotificationType::Task;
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
