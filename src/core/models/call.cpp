/*
 * Reads call and call-participant rows through JsonReader, tells which call statuses end a call,
 * and copies a call with selected fields replaced.
 */
#include "src/core/models/call.h"

#include "src/core/models/json_reader.h"

namespace tl {

bool isCallOver(CallStatus status)
{
    return status == CallStatus::Ended || status == CallStatus::Missed || status == CallStatus::Declined
        || status == CallStatus::Cancelled;
}

Call Call::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Call");
    Call c;
    c.id = r.requiredText("id");
    c.groupId = r.requiredText("group_id");
    c.callerId = r.requiredText("caller_id");
    c.channelName = r.text("channel_name", QString());
    c.callType = r.closed("call_type", c.callType);
    c.status = r.closed("status", c.status);
    c.startedAt = r.date("started_at");
    c.endedAt = r.date("ended_at");
    c.createdAt = r.dateOrNow("created_at");
    return c;
}

Call Call::copyWith(const Changes& changes) const
{
    Call c = *this;
    // Only the fields set in changes overwrite the copy, and an empty one keeps the call's value,
    // so copyWith cannot clear startedAt.
    if (changes.startedAt)
        c.startedAt = changes.startedAt;
    if (changes.status)
        c.status = *changes.status;
    return c;
}

CallParticipant CallParticipant::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "CallParticipant");
    // The call_id and joined_at values are read and then discarded, since no field keeps them.
    r.requiredText("call_id");
    CallParticipant p;
    p.userId = r.requiredText("user_id");
    p.status = r.closed("status", p.status);
    p.agoraUid = r.optionalInteger("agora_uid");
    r.date("joined_at");
    return p;
}

} // namespace tl
