/*
 * Fakes the messages table behind the scripted server. The constructor sends GET requests to
 * select(), which reads the in-memory rows, and hands each write to an optional hook. Tests fill
 * rows with add() or addRun(); each row carries backend-shaped fields and an offset-form timestamp
 * from timeText(). select() splits the query into column filters, an order direction and a limit.
 * It keeps the rows that pass every filter through matches(), sorts them by created_at and
 * truncates the result.
 */
#include "room_store.h"

#include "platform/supabase/timestamp.h"

#include <QDateTime>

#include <algorithm>

namespace tl::test {

namespace {

// A missing or unparsable time counts as 0, so such a row sorts before every dated row in
// ascending order.
qint64 micros(const QJsonValue& v)
{
    return supabase::parseTimestampMicros(v.toString()).value_or(0);
}

// Applies one "op.value" filter. "in" works on any column, the comparisons work only on
// created_at, and every other column supports only "eq"; any other op on such a column fails the
// row.
bool matches(const QJsonObject& row, const QString& column, const QString& filter)
{
    const qsizetype dot = filter.indexOf(QLatin1Char('.'));
    const QString op = filter.left(dot);
    const QString value = filter.mid(dot + 1);
    const QJsonValue have = row.value(column);
    if (op == QLatin1String("in")) {
        // Strips the surrounding brackets and the quotes, so "in.(\"m1\",\"m2\")" yields the items
        // m1 and m2, which are matched against the column's text.
        QStringList items = value.mid(1, value.size() - 2).split(QLatin1Char(','));
        for (QString& i : items)
            i.remove(QLatin1Char('"'));
        return items.contains(have.toString());
    }
    // Times compare as parsed microseconds rather than text, so the "Z" and "+00:00" forms of one
    // instant are equal; an unparsable filter value becomes 0.
    if (column == QLatin1String("created_at")) {
        const qint64 a = micros(have);
        const qint64 b = supabase::parseTimestampMicros(value).value_or(0);
        if (op == QLatin1String("lt"))
            return a < b;
        if (op == QLatin1String("lte"))
            return a <= b;
        if (op == QLatin1String("gt"))
            return a > b;
        if (op == QLatin1String("gte"))
            return a >= b;
        return a == b;
    }
    // Booleans are rendered as "true" or "false" so that a filter such as "recalled=eq.false" can
    // match them.
    const QString text
        = have.isBool() ? (have.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : have.toString();
    return op == QLatin1String("eq") && text == value;
}

} // namespace

// Each handler captures this, so the store must outlive any request the server still dispatches to
// it.
RoomStore::RoomStore(ScriptedServer& server)
    : server_(server)
{
    server_.on("GET", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
        ++reads;
        return ScriptedResponse::json(200, select(r));
    });
    server_.on("POST", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
        // Without a hook a write gets 404 and rows stay unchanged; a hook must edit rows itself if
        // the change should show in later reads.
        return onInsert ? onInsert(r) : ScriptedResponse::json(404, QJsonObject {});
    });
    server_.on("PATCH", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
        return onPatch ? onPatch(r) : ScriptedResponse::json(404, QJsonObject {});
    });
    server_.on("DELETE", "/rest/v1/messages*", [this](const ScriptedRequest& r) {
        return onDelete ? onDelete(r) : ScriptedResponse::json(404, QJsonObject {});
    });
}

QString RoomStore::timeText(qint64 micros)
{
    // The backend's own form: an offset rather than "Z".
    QString text = supabase::formatTimestampMicros(micros);
    text.chop(1);
    return text + QStringLiteral("+00:00");
}

QJsonObject RoomStore::add(
    const QString& id, qint64 createdMicros, const QString& content, const QString& sender, const QJsonObject& extra)
{
    // An empty content falls back to the id, so add("m3", t) stores content "m3"; keys in extra
    // then replace any of these defaults.
    QJsonObject row {{"id", id}, {"group_id", "g1"}, {"sender_id", sender},
        {"content", content.isEmpty() ? id : content}, {"content_type", "text"}, {"metadata", QJsonObject {}},
        {"reply_to", QJsonValue()}, {"recalled", false}, {"pinned", false}, {"edited", false},
        {"edited_at", QJsonValue()}, {"hidden_for", QJsonArray {}}, {"created_at", timeText(createdMicros)},
        {"profiles",
            QJsonObject {{"display_name", "Người " + sender}, {"avatar_url", QJsonValue()}, {"role", "member"}}},
        {"message_reactions", QJsonArray {}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    // Nothing checks for duplicates: row() returns the first row with an id and remove() drops
    // every one.
    rows.append(row);
    return row;
}

void RoomStore::addRun(int from, int to, qint64 base, qint64 stepMicros)
{
    // For example, addRun(0, 3, B) gives m0 at B, m1 at B + 1 000 000 and m2 at B + 2 000 000
    // microseconds.
    for (int i = from; i < to; ++i)
        add(QStringLiteral("m%1").arg(i), base + i * stepMicros);
}

QJsonObject RoomStore::row(const QString& id) const
{
    for (const QJsonObject& r : rows) {
        if (r.value("id").toString() == id)
            return r;
    }
    return {};
}

void RoomStore::remove(const QString& id)
{
    rows.removeIf([&](const QJsonObject& r) { return r.value("id").toString() == id; });
}

QJsonArray RoomStore::select(const ScriptedRequest& request) const
{
    QList<QJsonObject> out;
    bool ascending = true;
    // -1 means no limit; a limit that does not parse as a number becomes 0 and empties the result.
    qsizetype limit = -1;
    QList<QPair<QString, QString>> filters;
    for (const auto& [key, value] : request.queryItems()) {
        if (key == QLatin1String("select"))
            continue;
        // Sorting is always by created_at; only the presence of ".desc" in the value matters.
        if (key == QLatin1String("order"))
            ascending = !value.contains(QLatin1String(".desc"));
        else if (key == QLatin1String("limit"))
            limit = value.toLongLong();
        else
            filters.append({key, value});
    }
    for (const QJsonObject& r : rows) {
        if (std::all_of(filters.begin(), filters.end(), [&](const auto& f) { return matches(r, f.first, f.second); }))
            out.append(r);
    }
    // A stable sort keeps rows with equal times in insertion order. The limit is applied
    // afterwards, so descending order with limit 20 keeps the 20 newest rows.
    std::stable_sort(out.begin(), out.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const qint64 x = micros(a.value("created_at"));
        const qint64 y = micros(b.value("created_at"));
        return ascending ? x < y : x > y;
    });
    if (limit >= 0 && out.size() > limit)
        out.resize(limit);
    QJsonArray array;
    for (const QJsonObject& r : out)
        array.append(r);
    return array;
}

} // namespace tl::test
