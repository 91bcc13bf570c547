/*
 * Declares the comment model: fromJson reads a row with its author, and copyWith returns a copy
 * carrying an edit or a changed likes list.
 */
#pragma once

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// One row of "task_comments"; comments form threads through parentId.
struct TaskComment {
    QString id;
    QString taskId;
    QString userId;
    QString content;
    QDateTime createdAt;
    MiniProfile author;
    std::optional<QString> imageUrl;
    std::optional<QString> parentId;
    QStringList likes; // user ids
    bool edited = false;
    std::optional<QDateTime> editedAt;

    // An empty optional means keep the field, and likes is replaced whole, not merged.
    struct Changes {
        std::optional<QString> content;
        std::optional<bool> edited;
        std::optional<QDateTime> editedAt;
        std::optional<QStringList> likes;
    };

    static TaskComment fromJson(const QJsonObject& row);
    TaskComment copyWith(const Changes& changes) const;
};

} // namespace tl
