/*
 * Builds one acknowledgement from a row. A missing user id becomes empty text, and the status read
 * is given the record's Pending default.
 */
#include "src/core/models/deadline_ack.h"

#include "src/core/models/json_reader.h"

namespace tl {

DeadlineAck DeadlineAck::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "DeadlineAck");
    DeadlineAck a;
    a.userId = r.text("user_id", QString());
    a.dueDate = r.date("due_date");
    a.status = r.closed("status", a.status);
    return a;
}

} // namespace tl
