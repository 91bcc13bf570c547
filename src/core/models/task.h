/*
 * Declares the task model built from backend rows: a task with its status, priority, open
 * extension or transfer request, the people joined in, and its checklist and comment counters.
 * Status folds to two values through normalizeTaskStatus. Priority and the pending action's type
 * are held as Closed values, and their accepted words come from the ClosedWords specialisations
 * here. Task::fromJson and PendingAction::fromJson read a row. copyWith applies only those counter
 * and last-comment fields of Changes that are set.
 */
#pragma once

#include "src/core/models/closed.h"

#include "src/core/models/mini_profile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl {

// A task is only ever open or done: the backend's other words read as open.
enum class TaskStatus { InProgress, Done };

// Words are listed in the enum's order, InProgress then Done.
template <> struct ClosedWords<TaskStatus> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("in_progress"), QLatin1StringView("done")};
};

// Done for "done", in progress for every other value, none included.
TaskStatus normalizeTaskStatus(const std::optional<QString>& status);

// Unknown has no word in the list below, and Medium is the default a task starts with.
enum class TaskPriority { Low, Medium, High, Unknown };

template <> struct ClosedWords<TaskPriority> {
    static constexpr QLatin1StringView words[]
        = {QLatin1StringView("low"), QLatin1StringView("medium"), QLatin1StringView("high")};
};

enum class PendingActionType { Extend, Transfer, Unknown };

template <> struct ClosedWords<PendingActionType> {
    static constexpr QLatin1StringView words[] = {QLatin1StringView("extend"), QLatin1StringView("transfer")};
};

// The open deadline-extension or transfer request of a task.
struct PendingAction {
    Closed<PendingActionType> type = PendingActionType::Extend;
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
    TaskStatus status = TaskStatus::InProgress;
    Closed<TaskPriority> priority = TaskPriority::Medium;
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
    // Checklist counters start at zero, so a task with no joined counts reads as 0 of 0.
    qint64 checklistTotal = 0;
    qint64 checklistDone = 0;
    std::optional<QString> lastCommentContent;
    std::optional<QString> lastCommentAuthor;
    std::optional<QDateTime> lastCommentAt;
    qint64 commentUnread = 0;

    // None keeps the field: nothing can be cleared by a copy.
    struct Changes {
        // Only counter and last-comment fields appear here, so copyWith cannot change status,
        // people or dates.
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
    // Status has only two values, so open means in progress.
    bool isOpen() const { return status != TaskStatus::Done; }
    // Reads the clock on each call, while the overload taking now uses a fixed reference time.
    bool isOverdue() const { return isOverdue(QDateTime::currentDateTime()); }
    bool isOverdue(const QDateTime& now) const;
};

} // namespace tl
