/*
 * Reads task rows from backend JSON, including an optional pending action and embedded people, and
 * answers who owns and who carries out a task. The people lists and "assigned_by_ids" never fail a
 * read: wrongly shaped entries are dropped or replaced. The owner and assignee helpers prefer the
 * list fields and fall back to the single-person fields, so a row with only "assigned_by" or
 * "assignee" still gives an answer.
 */
#include "src/core/models/task.h"

#include "src/core/models/json_reader.h"

namespace tl {

TaskStatus normalizeTaskStatus(const std::optional<QString>& status)
{
    // Only a status whose text maps to Done stays Done; an absent, unknown or any other status
    // becomes InProgress.
    return status && closedFromText<TaskStatus>(*status) == TaskStatus::Done ? TaskStatus::Done
                                                                             : TaskStatus::InProgress;
}

PendingAction PendingAction::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "PendingAction");
    PendingAction p;
    p.type = r.closed("type", p.type);
    p.requestedBy = r.text("requested_by", QString());
    p.requesterName = r.optionalText("requester_name");
    p.requestedAt = r.date("requested_at");
    p.extendHours = r.optionalInteger("extend_hours");
    p.extendDays = r.optionalInteger("extend_days");
    p.extendNewDue = r.date("extend_new_due");
    p.transferTo = r.optionalText("transfer_to");
    p.transferToName = r.optionalText("transfer_to_name");
    p.reason = r.optionalText("reason");
    return p;
}

namespace {

// Embedded people lists: an object is a person, anything else the placeholder; a value that
// is not a list gives none and nothing fails.
QList<MiniProfile> personList(const JsonReader& r, const char* key)
{
    QList<MiniProfile> people;
    const QJsonValue v = r.value(key);
    if (!v.isArray())
        return people;
    const QJsonArray array = v.toArray();
    people.reserve(array.size());
    for (const QJsonValue& element : array)
        people.append(element.isObject() ? MiniProfile::fromJson(element.toObject()) : MiniProfile::placeholder());
    return people;
}

std::optional<MiniProfile> optionalPerson(const JsonReader& r, const char* key)
{
    // When r.object gives nothing the result is none, not the placeholder, so a missing person
    // stays distinguishable.
    if (const auto object = r.object(key))
        return MiniProfile::fromJson(*object);
    return std::nullopt;
}

} // namespace

Task Task::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Task");
    Task t;
    t.id = r.requiredText("id");
    t.title = r.text("title", QString());
    t.description = r.optionalText("description");
    t.status = normalizeTaskStatus(r.optionalText("status"));
    t.priority = r.closed("priority", t.priority);
    t.createdBy = r.text("created_by", QString());
    t.assignedBy = r.optionalText("assigned_by");
    if (const QJsonValue ids = r.value("assigned_by_ids"); ids.isArray()) {
        for (const QJsonValue& element : ids.toArray()) {
            // Non-text elements are skipped, so the list can be shorter than the array.
            if (element.isString())
                t.assignedByIds.append(element.toString());
        }
    }
    t.assignedTo = r.optionalText("assigned_to");
    t.dueDate = r.date("due_date");
    t.completedAt = r.date("completed_at");
    if (const auto pending = r.objectIfAny("pending_action"))
        t.pendingAction = PendingAction::fromJson(*pending);
    t.createdAt = r.date("created_at");
    t.updatedAt = r.date("updated_at");
    t.code = r.optionalText("code");
    t.category = r.optionalText("category");
    t.creator = optionalPerson(r, "creator");
    t.assignee = optionalPerson(r, "assignee");
    t.assignees = personList(r, "assignees");
    t.assigner = optionalPerson(r, "assigner");
    t.assigners = personList(r, "assigners");
    t.checklistTotal = r.integer("checklist_total", 0);
    t.checklistDone = r.integer("checklist_done", 0);
    t.lastCommentContent = r.optionalText("last_comment_content");
    t.lastCommentAuthor = r.optionalText("last_comment_author");
    t.lastCommentAt = r.date("last_comment_at");
    t.commentUnread = r.integer("comment_unread", 0);
    return t;
}

Task Task::copyWith(const Changes& c) const
{
    Task t = *this;
    // An empty optional keeps the field, so the last-comment fields can be set here but never
    // cleared.
    if (c.checklistDone)
        t.checklistDone = *c.checklistDone;
    if (c.checklistTotal)
        t.checklistTotal = *c.checklistTotal;
    if (c.commentUnread)
        t.commentUnread = *c.commentUnread;
    if (c.lastCommentAuthor)
        t.lastCommentAuthor = c.lastCommentAuthor;
    if (c.lastCommentAt)
        t.lastCommentAt = c.lastCommentAt;
    if (c.lastCommentContent)
        t.lastCommentContent = c.lastCommentContent;
    return t;
}

QString Task::ownerId() const
{
    // An empty "assigned_by" text counts as absent and falls back to createdBy.
    if (assignedBy && !assignedBy->isEmpty())
        return *assignedBy;
    return createdBy;
}

QStringList Task::ownerIds() const
{
    // A non-empty assignedByIds wins outright; otherwise the single ownerId, which is empty when
    // both owner fields are.
    if (!assignedByIds.isEmpty())
        return assignedByIds;
    return {ownerId()};
}

bool Task::isOneOfOwners(const std::optional<QString>& userId) const
{
    // A missing or empty id is never an owner, so it cannot match an empty createdBy.
    if (!userId || userId->isEmpty())
        return false;
    return ownerIds().contains(*userId);
}

QList<MiniProfile> Task::assigneeList() const
{
    // The list takes precedence even when assignee is also set, so a row with both returns only
    // the list.
    if (!assignees.isEmpty())
        return assignees;
    if (assignee)
        return {*assignee};
    return {};
}

QList<MiniProfile> Task::ownerList() const
{
    if (!assigners.isEmpty())
        return assigners;
    if (assigner)
        return {*assigner};
    return {};
}

bool Task::isOverdue(const QDateTime& now) const
{
    // No due date means never overdue; a due date equal to now is not overdue yet.
    return isOpen() && dueDate && *dueDate < now;
}

} // namespace tl
