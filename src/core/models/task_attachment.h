#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tl {

// One row of "task_attachments".
struct TaskAttachment {
    QString id;
    QString taskId;
    QString userId;
    QString fileName = QStringLiteral("file");
    qint64 fileSize = 0;
    std::optional<QString> mimeType;
    QString url;
    std::optional<QDateTime> createdAt; // none when absent, not now

    static TaskAttachment fromJson(const QJsonObject& row);
};

} // namespace tl
