/*
 * Pure helpers that turn realtime task rows into list updates and notification texts.
 * mergeTaskRecord copies onto an existing Task only the fields the row carries, using rowDate to
 * read timestamps in local time. recordInvolvesMe and assignmentChanged compare the row's user ids
 * with the user or with the task's current people. The notice builders put fixed heading and body
 * texts together from row fields. Nothing is kept between calls.
 */
#include "src/features/tasks/providers/task_events.h"

#include "src/core/models/iso_date_time.h"
#include "src/core/models/record_read_error.h"
#include "src/core/utils/formatters.h"

#include <QJsonArray>
#include <QSet>

namespace tl {

namespace {

// A value that is not an array, or an element that is not a string, never matches.
bool listHas(const QJsonValue& v, const QString& id)
{
    if (!v.isArray())
        return false;
    for (const QJsonValue& e : v.toArray())
        if (e.isString() && e.toString() == id)
            return true;
    return false;
}

// Non-string elements are skipped, and duplicates collapse into one.
QSet<QString> textSet(const QJsonArray& a)
{
    QSet<QString> out;
    for (const QJsonValue& e : a)
        if (e.isString())
            out.insert(e.toString());
    return out;
}

// Null, a number or an absent key all give none, so a field the row sets to null clears the task's
// value.
std::optional<QString> optionalText(const QJsonValue& v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

QString withDue(QString text, const QJsonValue& due)
{
    // The due time is added only when it parses. Otherwise the text is returned unchanged.
    if (const auto at = rowDate(due))
        text += QStringLiteral(" · Hết hạn: ") + Formatters::dateTime(*at);
    return text;
}

} // namespace

std::optional<QDateTime> rowDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const auto parsed = IsoDateTime::parse(value.toString());
    // An unreadable timestamp yields none rather than an invalid date.
    return parsed ? std::optional<QDateTime>(parsed->toLocal()) : std::nullopt;
}

bool recordInvolvesMe(const QJsonObject& row, const QString& userId)
{
    // An empty id would otherwise match rows whose user fields hold empty text.
    if (userId.isEmpty())
        return false;
    const auto is = [&](const char* key) {
        const QJsonValue v = row.value(QLatin1String(key));
        return v.isString() && v.toString() == userId;
    };
    return is("created_by") || is("assigned_to") || is("assigned_by")
        || listHas(row.value(QLatin1String("assigned_to_ids")), userId)
        || listHas(row.value(QLatin1String("assigned_by_ids")), userId);
}

Task mergeTaskRecord(const Task& old, const QJsonObject& row)
{
    Task t = old;
    const auto has = [&](const char* key) { return row.contains(QLatin1String(key)); };
    const auto v = [&](const char* key) { return row.value(QLatin1String(key)); };
    // Title, priority and created_by are replaced only by a string, so null keeps the old value.
    // Fields checked with has() are cleared by null. Example: {"title": null, "description": null}
    // keeps the title but clears the description.
    if (v("title").isString())
        t.title = v("title").toString();
    if (has("description"))
        t.description = optionalText(v("description"));
    if (has("status"))
        t.status = normalizeTaskStatus(optionalText(v("status")));
    if (v("priority").isString())
        t.priority = Closed<TaskPriority>::fromText(v("priority").toString());
    if (v("created_by").isString())
        t.createdBy = v("created_by").toString();
    if (has("assigned_by"))
        t.assignedBy = optionalText(v("assigned_by"));
    // The list is rebuilt from scratch. A non-array value leaves it empty.
    if (has("assigned_by_ids")) {
        t.assignedByIds.clear();
        for (const QJsonValue& e : v("assigned_by_ids").toArray())
            if (e.isString())
                t.assignedByIds.append(e.toString());
    }
    if (has("assigned_to"))
        t.assignedTo = optionalText(v("assigned_to"));
    if (has("due_date"))
        t.dueDate = rowDate(v("due_date"));
    if (has("completed_at"))
        t.completedAt = rowDate(v("completed_at"));
    if (has("pending_action")) {
        // The reset comes first, so null, a non-object or an unreadable object all leave no
        // pending action.
        t.pendingAction.reset();
        if (v("pending_action").isObject()) {
            try {
                t.pendingAction = PendingAction::fromJson(v("pending_action").toObject());
            } catch (const RecordReadError&) {
                // an unreadable request shows as none, as a missing one does
            }
        }
    }
    if (has("updated_at"))
        t.updatedAt = rowDate(v("updated_at"));
    if (has("code"))
        t.code = optionalText(v("code"));
    if (has("category"))
        t.category = optionalText(v("category"));
    return t;
}

bool assignmentChanged(const Task& old, const QJsonObject& row)
{
    // This is compared only when the row carries the key. A missing key means no change.
    if (row.contains(QLatin1String("assigned_to"))
        && optionalText(row.value(QLatin1String("assigned_to"))) != old.assignedTo)
        return true;
    const QJsonValue to = row.value(QLatin1String("assigned_to_ids"));
    if (to.isArray()) {
        const QSet<QString> a = textSet(to.toArray());
        QSet<QString> b;
        // The row's assignees are compared with the ids of the task's assignee profiles. Profiles
        // without an id are skipped.
        for (const MiniProfile& p : old.assignees)
            if (p.id)
                b.insert(*p.id);
        // Equal size plus containment means equal sets. Example: a row with [u1, u2, u2] against
        // assignees u1 and u2 counts as unchanged.
        if (a.size() != b.size() || !a.contains(b))
            return true;
    }
    const QJsonValue by = row.value(QLatin1String("assigned_by_ids"));
    // A row without an owner-id array changes nothing further, since the assignee checks above
    // have already passed.
    if (!by.isArray())
        return false;
    const QSet<QString> a = textSet(by.toArray());
    const QSet<QString> b(old.assignedByIds.cbegin(), old.assignedByIds.cend());
    return !(a.size() == b.size() && a.contains(b));
}

QString rpcCode(const QJsonValue& reply)
{
    // A reply that is not an object, or a code that is not text, gives "error".
    const QJsonValue code = reply.isObject() ? reply.toObject().value(QLatin1String("code")) : QJsonValue();
    return code.isString() ? code.toString() : QStringLiteral("error");
}

TaskNotice newTaskNotice(const QJsonObject& row)
{
    const QJsonValue title = row.value(QLatin1String("title"));
    return {QStringLiteral("Bạn có nhiệm vụ"),
        withDue(
            title.isString() ? title.toString() : QStringLiteral("Nhiệm vụ"), row.value(QLatin1String("due_date")))};
}

TaskNotice statusNotice(const QString& rawStatus, const QString& title, bool asOwner)
{
    QString heading;
    // The heading follows the raw status text. in_progress gets its own heading only for the
    // owner, and any other status gets the generic one.
    if (rawStatus == QLatin1String("todo"))
        heading = QStringLiteral("Nhiệm vụ đặt về Chờ làm");
    else if (rawStatus == QLatin1String("done"))
        heading = QStringLiteral("Nhiệm vụ đã hoàn thành");
    else if (asOwner && rawStatus == QLatin1String("in_progress"))
        heading = QStringLiteral("Người nhận bắt đầu làm");
    else
        heading = QStringLiteral("Nhiệm vụ cập nhật");
    const QString label
        = normalizeTaskStatus(rawStatus) == TaskStatus::Done ? QStringLiteral("Đã xong") : QStringLiteral("Đang làm");
    return {heading, QLatin1Char('[') + title + QStringLiteral("] ") + label};
}

TaskNotice newSubtaskNotice(const QJsonObject& row)
{
    const QJsonValue title = row.value(QLatin1String("title"));
    return {QStringLiteral("Bạn có việc con"),
        withDue(
            title.isString() ? title.toString() : QStringLiteral("Việc con"), row.value(QLatin1String("due_date")))};
}

TaskNotice commentNotice(const QString& taskTitle, const std::optional<QString>& author, const QString& content)
{
    // An empty task title and an unknown author each fall back to fixed words.
    const QString title = QLatin1Char('[') + (taskTitle.isEmpty() ? QStringLiteral("Nhiệm vụ") : taskTitle)
        + QStringLiteral("] ") + author.value_or(QStringLiteral("Ai đó")) + QStringLiteral(" bình luận");
    QString body = content;
    // Empty content gets a fixed photo text. Content over 80 UTF-16 units is cut to 80 plus an
    // ellipsis, so 100 units become 81.
    if (body.isEmpty())
        body = QStringLiteral("📷 Ảnh");
    else if (body.size() > 80)
        body = body.left(80) + QStringLiteral("…");
    return {title, body};
}

} // namespace tl
