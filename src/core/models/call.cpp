#include "src/core/models/call.h"

#include "src/core/models/json_reader.h"

namespace tl {

using namespace Qt::StringLiterals;

bool CallStatus::isOver(const QString& status)
{
    return status == "ended"_L1 || status == "missed"_L1 || status == "declined"_L1 || status == "cancelled"_L1;
}

Call Call::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Call");
    Call c;
    c.id = r.requiredText("id");
    c.groupId = r.requiredText("group_id");
    c.callerId = r.requiredText("caller_id");
    c.channelName = r.text("channel_name", QString());
    c.callType = r.text("call_type", c.callType);
    c.status = r.text("status", c.status);
    c.startedAt = r.date("started_at");
    c.endedAt = r.date("ended_at");
    c.createdAt = r.dateOrNow("created_at");
    return c;
}

Call Call::copyWith(const Changes& changes) const
{
    Call c = *this;
    if (changes.startedAt)
        c.startedAt = changes.startedAt;
    if (changes.status)
        c.status = *changes.status;
    return c;
}

CallParticipant CallParticipant::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "CallParticipant");
    r.requiredText("call_id");
    CallParticipant p;
    p.userId = r.requiredText("user_id");
    p.status = r.text("status", p.status);
    p.agoraUid = r.optionalInteger("agora_uid");
    r.date("joined_at");
    return p;
}

} // namespace tl
