#pragma once

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

namespace TaskStatus {
// "done" for "done", "in_progress" for every other value, none included.
QString normalize(const std::optional<QString>& status);
} // namespace TaskStatus

// The open deadline-extension (type "extend") or transfer ("transfer") request of a task.
struct PendingAction {
    QString type = QStringLiteral("extend");
    QString requestedBy;
    std::optional<QString> requesterName;
    std::optional<QDateTime> requestedAt;
    std::optional<qint64> extendHours;
    std::optional<qint64> extendDays;
    std::optional<QDateTime> extendNewDue;
    std::optional<QString> transferTo;
    std::optional<QString> transferToName;
    std::optional<QString> reason;

    static PendingAction fromJson(const QJsonObject& row);
};

// One row of "tasks" with the people and counters the task loader joins in.
struct Task {
    QString id;
    QString title;
    std::optional<QString> description;
    QString status = QStringLiteral("in_progress"); // only "in_progress" or "done"
    QString priority = QStringLiteral("medium");
    QString createdBy;
    std::optional<QString> assignedBy;
    QStringList assignedByIds;
    std::optional<QString> assignedTo;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> completedAt;
    std::optional<PendingAction> pendingAction;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> code;
    std::optional<QString> category;
    std::optional<MiniProfile> creator;
    std::optional<MiniProfile> assignee;
    QList<MiniProfile> assignees;
    std::optional<MiniProfile> assigner;
    QList<MiniProfile> assigners;
    qint64 checklistTotal = 0;
    qint64 checklistDone = 0;
    std::optional<QString> lastCommentContent;
    std::optional<QString> lastCommentAuthor;
    std::optional<QDateTime> lastCommentAt;
    qint64 commentUnread = 0;

    // None keeps the field: nothing can be cleared by a copy.
    struct Changes {
        std::optional<qint64> checklistDone;
        std::optional<qint64> checklistTotal;
        std::optional<qint64> commentUnread;
        std::optional<QString> lastCommentAuthor;
        std::optional<QDateTime> lastCommentAt;
        std::optional<QString> lastCommentContent;
    };

    static Task fromJson(const QJsonObject& row);
    Task copyWith(const Changes& changes) const;

    QString ownerId() const;
    QStringList ownerIds() const;
    bool isOneOfOwners(const std::optional<QString>& userId) const;
    QList<MiniProfile> assigneeList() const;
    QList<MiniProfile> ownerList() const;
    bool isOpen() const { return status != QLatin1StringView("done"); }
    bool isOverdue() const { return isOverdue(QDateTime::currentDateTime()); }
    bool isOverdue(const QDateTime& now) const;
};

} // namespace tl
