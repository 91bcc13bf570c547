/*
 * Reads a tag row through JsonReader, makes changed copies of a tag and ranks two tags for
 * sorting. The id is required, a missing name becomes empty text and a missing sort order becomes
 * 0.
 */
#include "src/core/models/chat_tag.h"

#include "src/core/models/json_reader.h"

namespace tl {

ChatTag ChatTag::fromJson(const QJsonObject& row)
{
    const JsonReader r(row, "ChatTag");
    ChatTag t;
    t.id = r.requiredText("id");
    t.name = r.text("name", QString());
    t.sortOrder = r.integer("sort_order", 0);
    t.collapsed = r.flag("collapsed");
    t.createdAt = r.date("created_at");
    return t;
}

ChatTag ChatTag::copyWith(const Changes& c) const
{
    ChatTag t = *this;
    if (c.collapsed)
        t.collapsed = *c.collapsed;
    if (c.name)
        t.name = *c.name;
    if (c.sortOrder)
        t.sortOrder = *c.sortOrder;
    return t;
}

int ChatTag::compare(const ChatTag& a, const ChatTag& b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder ? -1 : 1;
    // Times decide only when both tags have one. Otherwise names decide: for sort orders 2 and 2,
    // with one time missing and names "A" and "B", the result is -1.
    if (a.createdAt && b.createdAt) {
        const qint64 x = a.createdAt->toMSecsSinceEpoch();
        const qint64 y = b.createdAt->toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // QString::compare may return any magnitude, so its sign is folded to -1, 0 or 1.
    const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

} // namespace tl
