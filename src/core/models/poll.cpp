/*
 * Reads poll rows, their options and their votes from backend JSON, and writes one option back as
 * an object. Poll::fromJson reads fixed keys through JsonReader and turns each element of
 * "options" into a PollOption, which never fails. PollVote::fromJson copies only the display name
 * and avatar from an embedded "profiles" object.
 */
#include "src/core/models/poll.h"

#include "src/core/models/json_reader.h"

namespace tl {

PollOption PollOption::fromJson(const QJsonValue& element)
{
    PollOption o;
    if (element.isString()) {
        o.text = element.toString();
    } else if (element.isObject()) {
        // Options are forgiving: a wrongly typed key reads as absent.
        const QJsonObject object = element.toObject();
        o.text = object.value(QLatin1StringView("text")).toString();
        if (const QJsonValue by = object.value(QLatin1StringView("by")); by.isString())
            o.by = by.toString();
    }
    return o;
}

QJsonObject PollOption::toJson() const
{
    QJsonObject object{{QStringLiteral("text"), text}};
    // An option with no author leaves the "by" key out instead of writing null.
    if (by)
        object.insert(QStringLiteral("by"), *by);
    return object;
}

Poll Poll::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Poll");
    Poll p;
    p.id = r.requiredText("id");
    p.messageId = r.requiredText("message_id");
    p.question = r.text("question", QString());
    const QJsonArray options = r.list("options");
    p.options.reserve(options.size());
    for (const QJsonValue& element : options)
        p.options.append(PollOption::fromJson(element));
    p.multipleChoice = r.flag("multiple_choice");
    p.anonymous = r.flag("anonymous");
    // The true passed here is the result for a missing key, matching the default of
    // allowAddOptions.
    p.allowAddOptions = r.flag("allow_add_options", true);
    p.createdBy = r.text("created_by", QString());
    p.expiresAt = r.strictOptionalDate("expires_at");
    return p;
}

PollVote PollVote::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "PollVote");
    // Read only so that a row without a text "poll_id" fails; the value is thrown away.
    r.requiredText("poll_id");
    PollVote v;
    v.userId = r.requiredText("user_id");
    v.optionIndex = r.integer("option_index", 0);
    if (const auto profile = r.object("profiles")) {
        const JsonReader p(*profile, "PollVote.profiles");
        v.displayName = p.optionalText("display_name");
        v.avatarUrl = p.optionalText("avatar_url");
    }
    return v;
}

} // namespace tl
