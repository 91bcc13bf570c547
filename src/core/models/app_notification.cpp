/*
 * Builds AppNotification values from notification rows through JsonReader and makes read copies of
 * them; both timestamps go through strictOrNow, which parses text times strictly and uses the
 * current time for anything else.
 */
#include "src/core/models/app_notification.h"

#include "src/core/models/json_reader.h"

namespace tl {

namespace {

QDateTime strictOrNow(const JsonReader& r, const char* key)
{
    const QJsonValue v = r.value(key);
    // Any value that is not text counts as now rather than as an error.
    if (!v.isString())
        return QDateTime::currentDateTime();
    const auto parsed = IsoDateTime::parse(v.toString());
    if (!parsed)
        r.fail(key, "is not an ISO-8601 date");
    // A parsed time is returned as local time.
    return parsed->toLocal();
}

} // namespace

AppNotification AppNotification::fromMap(const QJsonObject& row)
{
    const JsonReader r(row, "AppNotification");
    AppNotification n;
    n.id = r.requiredText("id");
    n.title = r.text("title", QString());
    n.body = r.text("body", QString());
    n.createdAt = strictOrNow(r, "created_at");
    n.type = r.closed("type", n.type);
    n.taskId = r.optionalText("task_id");
    n.groupId = r.optionalText("group_id");
    n.leaveRequestId = r.optionalText("leave_request_id");
    // The read time is set only when the row has "read_at"; otherwise the notification stays
    // unread.
    if (r.has("read_at"))
        n.readAt = strictOrNow(r, "read_at");
    return n;
}

AppNotification AppNotification::markedRead(const QDateTime& at) const
{
    // The copy keeps every other field, and the original is not changed.
    AppNotification n = *this;
    n.readAt = at;
    return n;
}

} // namespace tl
