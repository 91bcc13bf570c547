#pragma once

// The pure steps of the task list's live updates: reading a changed row into a listed task,
// deciding whether it concerns the user or changed the task's people, and the texts of the
// local task notifications.

#include "src/core/models/task.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tl {

// A row of "tasks" names the user as creator, single assignee or owner, or in either id list.
bool recordInvolvesMe(const QJsonObject& row, const QString& userId);

// The listed task with the row's fields applied; people and counters stay as they were.
Task mergeTaskRecord(const Task& old, const QJsonObject& row);

// The row changes the task's assignees or owners (a new single owner alone does not).
bool assignmentChanged(const Task& old, const QJsonObject& row);

// The result code of a task procedure: the reply's text "code", else "error".
QString rpcCode(const QJsonValue& reply);

// A timestamp text of a row in local time; none when absent or unreadable.
std::optional<QDateTime> rowDate(const QJsonValue& value);

struct TaskNotice {
    QString title;
    QString body;
    bool operator==(const TaskNotice&) const = default;
};

// A new task given to the user by someone else.
TaskNotice newTaskNotice(const QJsonObject& row);
// A task's status changed: `asOwner` for the owner's wording, else the assignee's.
TaskNotice statusNotice(const QString& rawStatus, const QString& title, bool asOwner);
// A new subtask given to the user.
TaskNotice newSubtaskNotice(const QJsonObject& row);
// Someone else commented; `author` is none when the name is not known.
TaskNotice commentNotice(const QString& taskTitle, const std::optional<QString>& author, const QString& content);

} // namespace tl
