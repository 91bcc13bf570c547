/*
 * Reads one "groups" row. The id is required, while name and type fall back to the record's
 * defaults and a missing "created_by" becomes empty text. Unknown type words are kept as Unknown
 * with their text.
 */
#include "src/core/models/group.h"

#include "src/core/models/json_reader.h"

namespace tl {

Group Group::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "Group");
    Group g;
    g.id = r.requiredText("id");
    g.name = r.text("name", g.name);
    g.description = r.optionalText("description");
    g.avatarUrl = r.optionalText("avatar_url");
    g.type = r.closed("type", g.type);
    g.createdBy = r.text("created_by", QString());
    g.createdAt = r.date("created_at");
    return g;
}

} // namespace tl
