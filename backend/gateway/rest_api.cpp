// "/rest/v1": the PostgREST grammar over the public schema, run as the caller with their claims.
#include "backend/gateway/api.h"
#include "backend/gateway/gateway.h"
#include "backend/gateway/rest_query.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace tl::backend {

// Builds only the JSON body of a REST error, so the status is left at zero and the details and
// hint are empty.
QByteArray RestErrorJson(const QByteArray& code, const QString& message)
{
    return RestError {0, code, message, {}, {}}.toJson();
}

namespace {

// Query keys that shape the request instead of filtering it. parseShape skips them, so
// "?select=id&limit=5&name=eq.x" yields a single condition, on name.
const QStringList reservedKeys = {"select", "order", "limit", "offset", "on_conflict", "columns", "apikey"};

// Sends a RestError as a JSON reply, using the status carried in the error.
HttpResponse fail(const RestError& e)
{
    return HttpResponse::json(e.status, e.toJson());
}

// Maps a failed statement's SQLSTATE to an HTTP status. Foreign-key and unique violations give
// 409. Insufficient privilege gives 401 for the anon role and 403 for others. An undefined
// function or table gives 404, and a cancelled query gives 500. The connection, resource, system
// and internal classes give 503, and anything else gives 400. For example, a duplicate key on
// insert answers 409.
RestError fromPg(const PgResult& r, const Caller& c)
{
    RestError e;
    e.code = r.sqlState;
    e.message = r.message;
    e.details = r.detail;
    e.hint = r.hint;
    const QByteArray& s = r.sqlState;
    if (s == "23503" || s == "23505")
        e.status = 409;
    else if (s == "42501")
        e.status = c.role == QLatin1String("anon") ? 401 : 403;
    else if (s == "42883" || s == "42P01")
        e.status = 404;
    else if (s == "57014")
        e.status = 500;
    else if (s.startsWith("08") || s.startsWith("53") || s.startsWith("58") || s.startsWith("XX"))
        e.status = 503;
    else
        e.status = 400;
    return e;
}

// The parsed form of a request's select list, filters, order and paging. An unset limit or offset
// adds no clause.
struct Shape {
    QList<SelectItem> select;
    QList<Condition> conditions;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    bool single = false;
};

// Parses the request in a fixed order: select, then filters, order, limit and offset, the Range
// header and the Accept header, with the caps checked last on the finished shape. The first step
// that fails sets *error and returns nullopt.
std::optional<Shape> parseShape(const HttpRequest& req, RestError* error)
{
    Shape s;
    auto sel = parseSelect(req.queryValue(QStringLiteral("select")), error);
    if (!sel)
        return std::nullopt;
    s.select = *sel;
    // Every key not in reservedKeys becomes one condition. "or" and "and" are logic groups, and
    // their "not." forms are the negated groups.
    for (const auto& [key, value] : req.query) {
        if (reservedKeys.contains(key))
            continue;
        std::optional<Condition> c;
        if (key == QLatin1String("or") || key == QLatin1String("and"))
            c = parseLogic(key == QLatin1String("or"), false, value, error);
        else if (key == QLatin1String("not.or") || key == QLatin1String("not.and"))
            c = parseLogic(key == QLatin1String("not.or"), true, value, error);
        else
            c = parseFilter(key, value, error);
        if (!c)
            return std::nullopt;
        s.conditions << *c;
    }
    if (const QString o = req.queryValue(QStringLiteral("order")); !o.isEmpty()) {
        auto terms = parseOrder(o, error);
        if (!terms)
            return std::nullopt;
        s.order = *terms;
    }
    // An empty or missing value leaves the optional unset. A value that is not an integer, or is
    // negative, fails with PGRST100; for example, "limit=-1" answers 400.
    auto number = [&](const QString& key, std::optional<qint64>* out) {
        const QString v = req.queryValue(key);
        if (v.isEmpty())
            return true;
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok || n < 0) {
            *error = {400, "PGRST100", QStringLiteral("\"failed to parse %1 (%2)\"").arg(key, v), {}, {}};
            return false;
        }
        *out = n;
        return true;
    };
    if (!number(QStringLiteral("limit"), &s.limit) || !number(QStringLiteral("offset"), &s.offset))
        return std::nullopt;
    // A Range header overrides the limit and offset query values. Only "from-to" with two readable
    // integers is used; a value with a unit prefix or an open end such as "5-" fails to parse and
    // is ignored.
    const QByteArray range = req.header("range");
    if (!range.isEmpty()) {
        const QList<QByteArray> bits = range.split('-');
        bool a = false, b = false;
        const qint64 from = bits.value(0).toLongLong(&a);
        const qint64 to = bits.value(1).toLongLong(&b);
        // An end past the largest count is as good as no end.
        if (a && b && from >= 0 && to >= from && to < std::numeric_limits<qint64>::max()) {
            // "5-9" gives offset 5 and limit 5. Capping the end below the qint64 maximum keeps to
            // - from + 1 from overflowing when from is 0.
            s.offset = from;
            s.limit = to - from + 1;
        }
    }
    // The object media type asks for exactly one row as a bare object; reply and insertRows
    // enforce the row count.
    s.single = req.header("accept").contains("application/vnd.pgrst.object+json");
    // Runs on the complete shape, so the limits it applies cover select, conditions and order
    // together.
    if (auto tooMuch = checkCaps(s.select, s.conditions, s.order)) {
        *error = *tooMuch;
        return std::nullopt;
    }
    return s;
}

// A present value is written even when it is zero, so a limit of 0 gives " LIMIT 0". With neither
// value set, the result is empty.
QString limitSql(const Shape& s)
{
    QString out;
    if (s.limit)
        out += QStringLiteral(" LIMIT %1").arg(*s.limit);
    if (s.offset)
        out += QStringLiteral(" OFFSET %1").arg(*s.offset);
    return out;
}

// Runs the JSON-producing query and shapes the reply (array, or one object on request).
HttpResponse reply(const PgResult& r, const Shape& s, int okStatus, PgTransaction& tx, const Caller& c)
{
    if (!r.ok)
        return fail(fromPg(r, c));
    // The query's single row carries the JSON array text, the row count and the first object's
    // text. A missing row or a null column reads as "[]" and count 0.
    const QByteArray json = r.rows.empty() || !r.rows[0][0] ? QByteArray("[]") : *r.rows[0][0];
    const qint64 count = r.rows.empty() || !r.rows[0][1] ? 0 : r.rows[0][1]->toLongLong();
    // This is checked before the commit, so a refused single-object reply returns without
    // committing the transaction.
    if (s.single && count != 1)
        return fail({406, "PGRST116", QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("The result contains %1 rows").arg(count), {}});
    const PgResult done = tx.commit();
    if (!done.ok)
        return fail(fromPg(done, c));
    // Column 2 holds the first object, which is sent bare when exactly one row was asked for.
    HttpResponse resp = HttpResponse::json(okStatus, s.single ? *r.rows[0][2] : json);
    resp.withHeader("Content-Range", count > 0 ? QByteArray("0-" + QByteArray::number(count - 1) + "/*") : "*/*");
    return resp;
}

// What every verb of one table request shares.
struct TableCall {
    Gateway& g;
    const HttpRequest& req;
    const Caller& caller;
    const TableInfo& table;
    const Shape& shape;
    PgTransaction& tx;
    // The schema-qualified, quoted table name that every verb's SQL uses.
    QString from;
    // The raw Prefer header, which is searched for return, resolution and missing options.
    QByteArray prefer;
    // Set when Prefer asks for return=representation; writes then answer with the affected rows.
    bool representation = false;
};

// Used for columns named in a body or in "columns"; unknown on_conflict columns use columnNotFound
// instead.
RestError unknownColumn(const QString& column, const QString& table)
{
    return {400, "PGRST204",
        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, table), {}, {}};
}

// Begins acting as the caller inside the request's transaction, or gives the refusal.
std::optional<HttpResponse> actAsCaller(Gateway& g, const Caller& caller, PgTransaction& tx)
{
    QString error;
    // A transaction that did not begin counts as unavailable, and actAs is then skipped by the
    // short-circuit. refusal turns the error text and that flag into the response.
    bool unavailable = !tx.begun();
    if (unavailable || !g.actAs(caller, &error, &unavailable))
        return g.refusal(error, unavailable);
    return std::nullopt;
}

// The JSON answer over the rows of `source`: the select list and, for reads, the filters, order
// and limit. Table reads, procedure rows and the representation of writes all use it.
std::optional<QString> shapedSelect(
    SqlBuilder& b, const TableInfo& table, const QString& source, const Shape& s, bool filtered, RestError* error)
{
    // The alias under which the source rows are referenced by the filters, the order and the
    // select list.
    const QString alias = QStringLiteral("_m");
    // Unfiltered calls, used for write representations, get an empty where clause and no limit,
    // but the order is still applied.
    auto where = filtered ? b.where(table, alias, s.conditions, error) : std::optional<QString>(QString());
    // The order is built only if the where clause succeeded, so the single check below covers
    // both, with *error already set by whichever failed.
    auto order = where ? b.order(table, alias, s.order, error) : std::nullopt;
    if (!order)
        return std::nullopt;
    return b.selectJson(table, source, alias, s.select, *where, *order, filtered ? limitSql(s) : QString(), error);
}

// Serves GET and HEAD alike inside the caller's transaction; reply commits it.
HttpResponse readRows(TableCall& call)
{
    SqlBuilder b(call.g.catalogue());
    RestError err;
    auto sql = shapedSelect(b, call.table, call.from, call.shape, true, &err);
    if (!sql)
        return fail(err);
    return reply(call.g.db().exec(sql->toUtf8(), b.params()), call.shape, 200, call.tx, call.caller);
}

// Runs "WITH _src AS (<write> RETURNING *) SELECT <select> FROM _src".
PgResult writeReturning(TableCall& call, const QString& write, PgParams params)
{
    SqlBuilder b(call.g.catalogue());
    // The write's parameters go in first so that the write's literal "$1" stays the first
    // placeholder, and anything the select adds comes after it.
    b.params() = std::move(params);
    RestError e;
    auto sql = shapedSelect(b, call.table, QStringLiteral("_src"), call.shape, false, &e);
    // A build failure is returned as a PgResult whose sqlState is the RestError code. Callers then
    // pass it through fromPg, which gives a PGRST code the fallback status 400.
    if (!sql) {
        PgResult bad;
        bad.sqlState = e.code;
        bad.message = e.message;
        return bad;
    }
    return call.g.db().exec(
        (QStringLiteral("WITH _src AS (") + write + QStringLiteral(") ") + *sql).toUtf8(), b.params());
}

// The objects of an insert: one object or an array of them.
std::optional<QList<QJsonObject>> bodyRows(const QByteArray& body, RestError* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    // Invalid JSON and bare scalars are both refused with PGRST102.
    if (pe.error != QJsonParseError::NoError || !(doc.isObject() || doc.isArray())) {
        *error = {400, "PGRST102", QStringLiteral("Empty or invalid json"), {}, {}};
        return std::nullopt;
    }
    QList<QJsonObject> rows;
    // For an object body, doc.array() is empty, so the loop below only runs for arrays.
    if (doc.isObject())
        rows << doc.object();
    for (const QJsonValue& v : doc.array()) {
        // A single non-object element rejects the whole body.
        if (!v.isObject()) {
            *error = {400, "PGRST102", QStringLiteral("All object keys must match"), {}, {}};
            return std::nullopt;
        }
        rows << v.toObject();
    }
    // An empty array passes with zero rows: nothing is inserted, and the reply is 201 or an empty
    // result.
    if (rows.size() > 1000) {
        *error = {413, "PGRST413", QStringLiteral("Too many rows in one request"), {}, {}};
        return std::nullopt;
    }
    return rows;
}

// How the objects of one insert become rows: conflict handling and the columns written.
struct InsertPlan {
    // Quoted column names for the ON CONFLICT target.
    QStringList conflict;
    // Taken from the Prefer resolution option; if both merge and ignore are given, insertSql lets
    // ignore win.
    bool merge = false;
    bool ignore = false;
    // With "columns", those columns are written and a key missing from an object is null,
    // or the column default with "missing=default"; other keys are ignored.
    QStringList named;
    bool missingDefault = false;
};

std::optional<InsertPlan> insertPlan(const TableCall& call, RestError* error)
{
    InsertPlan plan;
    const TableInfo& table = call.table;
    // Each on_conflict name is trimmed and must be a column of the table.
    for (const QString& c :
        call.req.queryValue(QStringLiteral("on_conflict")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!table.column(c.trimmed())) {
            *error = columnNotFound(table.name, c.trimmed());
            return std::nullopt;
        }
        plan.conflict << quoteIdent(c.trimmed());
    }
    plan.merge = call.prefer.contains("resolution=merge-duplicates");
    plan.ignore = call.prefer.contains("resolution=ignore-duplicates");
    // If a resolution is asked for without on_conflict, an "id" column is used as the target when
    // one exists. Without either, no ON CONFLICT clause is written, so a duplicate fails as usual.
    if ((plan.merge || plan.ignore) && plan.conflict.isEmpty() && table.column(QStringLiteral("id")))
        plan.conflict << quoteIdent(QStringLiteral("id"));
    plan.missingDefault = call.prefer.contains("missing=default");
    // A name wrapped in double quotes is unquoted, so "\"name\"" becomes name. Repeated names are
    // kept once.
    for (QString c : call.req.queryValue(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        c = c.trimmed();
        if (c.size() >= 2 && c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
            c = c.mid(1, c.size() - 2);
        if (!table.column(c)) {
            *error = unknownColumn(c, table.name);
            return std::nullopt;
        }
        if (!plan.named.contains(c))
            plan.named << c;
    }
    return plan;
}

// "INSERT … RETURNING *" for one object, its values bound as $1.
std::optional<QString> insertSql(
    const TableCall& call, const InsertPlan& plan, const QJsonObject& row, bool* hasValues, RestError* error)
{
    const QString& from = call.from;
    QStringList cols;
    // Object keys decide the columns only when "columns" was not given, and each key must name a
    // column of the table.
    for (auto it = row.begin(); it != row.end() && plan.named.isEmpty(); ++it) {
        if (!call.table.column(it.key())) {
            *error = unknownColumn(it.key(), call.table.name);
            return std::nullopt;
        }
        cols << quoteIdent(it.key());
    }
    // A named column is written unless missing=default is set and the object lacks it. It is then
    // left out, so the column default applies, whereas otherwise json_populate_record gives it
    // null.
    for (const QString& c : plan.named)
        if (!plan.missingDefault || row.contains(c))
            cols << quoteIdent(c);
    *hasValues = !cols.isEmpty();
    QString sql;
    // With no columns, as for "{}", the row takes every default and no $1 is bound.
    if (cols.isEmpty())
        sql = QStringLiteral("INSERT INTO ") + from + QStringLiteral(" DEFAULT VALUES");
    else
        sql = QStringLiteral("INSERT INTO ") + from + QStringLiteral(" (") + cols.join(QLatin1Char(','))
            + QStringLiteral(") SELECT ") + cols.join(QLatin1Char(','))
            + QStringLiteral(" FROM json_populate_record(NULL::") + from + QStringLiteral(", $1::json)");
    // For example, columns "id","name" with conflict target "id" give DO UPDATE SET "name" =
    // EXCLUDED."name". When only the conflict columns are written, there is nothing to set, so DO
    // NOTHING is used.
    if ((plan.merge || plan.ignore) && !plan.conflict.isEmpty()) {
        sql += QStringLiteral(" ON CONFLICT (") + plan.conflict.join(QLatin1Char(',')) + QStringLiteral(") ");
        QStringList sets;
        for (const QString& c : std::as_const(cols))
            if (!plan.conflict.contains(c))
                sets << c + QStringLiteral(" = EXCLUDED.") + c;
        sql += plan.ignore || sets.isEmpty() ? QStringLiteral("DO NOTHING")
                                             : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return sql + QStringLiteral(" RETURNING *");
}

// Runs one statement per object, all inside the caller's transaction. The first failure returns
// before any commit.
HttpResponse insertRows(TableCall& call)
{
    RestError err;
    const auto rows = bodyRows(call.req.body, &err);
    const auto plan = rows ? insertPlan(call, &err) : std::nullopt;
    if (!plan)
        return fail(err);
    QJsonArray all;
    qint64 total = 0;
    for (const QJsonObject& row : *rows) {
        bool hasValues = false;
        const auto sql = insertSql(call, *plan, row, &hasValues, &err);
        if (!sql)
            return fail(err);
        PgParams params;
        // The whole object is bound as $1 only when the statement has a VALUES-style column list.
        if (hasValues)
            params.push_back(QJsonDocument(row).toJson(QJsonDocument::Compact));
        const PgResult r = writeReturning(call, *sql, params);
        if (!r.ok)
            return fail(fromPg(r, call.caller));
        // The shaped select returns one row holding the JSON array and its count. Counts are
        // summed across objects for the single-object check.
        total += r.rows[0][1] ? r.rows[0][1]->toLongLong() : 0;
        for (const QJsonValue& v : QJsonDocument::fromJson(r.rows[0][0].value_or("[]")).array())
            all.append(v);
    }
    // Without return=representation, the collected rows are discarded and the reply is an empty
    // 201 after the commit.
    if (!call.representation) {
        const PgResult done = call.tx.commit();
        return done.ok ? HttpResponse::empty(201) : fail(fromPg(done, call.caller));
    }
    // Rows skipped by DO NOTHING are not counted, so an ignored duplicate makes a single-object
    // request fail with 406.
    if (call.shape.single && total != 1)
        return fail({406, "PGRST116", QStringLiteral("JSON object requested, multiple (or no) rows returned"),
            QStringLiteral("The result contains %1 rows").arg(total), {}});
    const PgResult done = call.tx.commit();
    if (!done.ok)
        return fail(fromPg(done, call.caller));
    return HttpResponse::json(201,
        call.shape.single ? QJsonDocument(all.at(0).toObject()).toJson(QJsonDocument::Compact)
                          : QJsonDocument(all).toJson(QJsonDocument::Compact));
}

// PATCH updates rows from a JSON object and DELETE removes rows, both limited by the parsed
// filters. The affected rows come back through writeReturning.
HttpResponse updateOrDeleteRows(TableCall& call)
{
    const HttpRequest& req = call.req;
    const TableInfo* table = &call.table;
    const QString& from = call.from;
    SqlBuilder b(call.g.catalogue());
    RestError err;
    QString sql;
    if (req.method == "PATCH") {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(req.body, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return fail({400, "PGRST102", QStringLiteral("Empty or invalid json"), {}, {}});
        const QJsonObject row = doc.object();
        QStringList sets;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!table->column(it.key()))
                return fail(unknownColumn(it.key(), table->name));
            // Each key becomes "col" = _j."col", reading the value from the one-row record that is
            // built from the body.
            sets << quoteIdent(it.key()) + QStringLiteral(" = _j.") + quoteIdent(it.key());
        }
        // An empty object writes nothing and commits nothing; the reply is "[]" with
        // representation or an empty 204.
        if (sets.isEmpty())
            return HttpResponse::json(call.representation ? 200 : 204, call.representation ? "[]" : "");
        // Bound before the where clause is built, so that the body takes the "$1" that the SQL
        // text hard-codes.
        b.param(QJsonDocument(row).toJson(QJsonDocument::Compact));
        auto where = b.where(*table, QStringLiteral("_w"), call.shape.conditions, &err);
        if (!where)
            return fail(err);
        // Joining json_populate_record as _j gives a single row whose fields hold the body's
        // values, cast to the table's column types.
        sql = QStringLiteral("UPDATE ") + from + QStringLiteral(" AS _w SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" FROM json_populate_record(NULL::") + from + QStringLiteral(", $1::json) AS _j") + *where
            + QStringLiteral(" RETURNING _w.*");
    } else {
        auto where = b.where(*table, QStringLiteral("_w"), call.shape.conditions, &err);
        if (!where)
            return fail(err);
        sql = QStringLiteral("DELETE FROM ") + from + QStringLiteral(" AS _w") + *where
            + QStringLiteral(" RETURNING _w.*");
    }
    const PgResult r = writeReturning(call, sql, b.params());
    // Without representation, only success matters: the transaction is committed and 204 is sent.
    if (!call.representation) {
        if (!r.ok)
            return fail(fromPg(r, call.caller));
        const PgResult done = call.tx.commit();
        return done.ok ? HttpResponse::empty(204) : fail(fromPg(done, call.caller));
    }
    // The single-object check here applies to the number of rows affected by the write.
    return reply(r, call.shape, 200, call.tx, call.caller);
}

// Resolves the table, parses the shape, then begins the transaction and acts as the caller before
// any verb runs. Methods other than the five handled answer 405.
HttpResponse tableRequest(Gateway& g, const HttpRequest& req, const Caller& caller, const QString& name)
{
    const TableInfo* table = g.catalogue().table(name);
    if (!table)
        return fail({404, "PGRST205",
            QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name), {}, {}});
    RestError err;
    auto shape = parseShape(req, &err);
    if (!shape)
        return fail(err);
    PgTransaction tx(g.db());
    if (auto refused = actAsCaller(g, caller, tx))
        return *refused;
    TableCall call {
        g, req, caller, *table, *shape, tx, QStringLiteral("public.") + quoteIdent(table->name), req.header("prefer")};
    call.representation = call.prefer.contains("return=representation");
    if (req.method == "GET" || req.method == "HEAD")
        return readRows(call);
    if (req.method == "POST")
        return insertRows(call);
    if (req.method == "PATCH" || req.method == "DELETE")
        return updateOrDeleteRows(call);
    return fail(
        {405, "PGRST117", QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)), {}, {}});
}

// Text form of a JSON value for binding. Integral numbers drop the fraction, so 3.0 gives "3",
// while 2.5 keeps up to 17 significant digits. Arrays and objects become compact JSON.
QByteArray scalarText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().toUtf8();
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Calls a public function by POST with named arguments from a JSON object; an empty body means no
// arguments.
HttpResponse rpcRequest(Gateway& g, const HttpRequest& req, const Caller& caller, const QString& name)
{
    if (req.method != "POST")
        return fail({405, "PGRST117",
            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(req.method)), {}, {}});
    QJsonObject args;
    if (!req.body.trimmed().isEmpty()) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(req.body, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return fail({400, "PGRST102", QStringLiteral("Empty or invalid json"), {}, {}});
        args = doc.object();
    }
    // Picks the first catalogue overload where every given key names an argument and every
    // argument before the trailing `defaults` ones is given. For example, f(a,b,c) with one
    // default needs a and b, while c is optional.
    const FunctionInfo* fn = nullptr;
    for (const FunctionInfo* f : g.catalogue().functions(name)) {
        QStringList names;
        for (const FunctionArg& a : f->args)
            names << a.name;
        bool fits = true;
        for (auto it = args.begin(); it != args.end(); ++it)
            fits = fits && names.contains(it.key());
        for (int i = 0; i < f->args.size() - f->defaults; ++i)
            fits = fits && args.contains(f->args[i].name);
        if (fits) {
            fn = f;
            break;
        }
    }
    // The error lists the keys that were given, since no overload accepted them.
    if (!fn)
        return fail({404, "PGRST202",
            QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                .arg(name, args.keys().join(QStringLiteral(", "))),
            {}, {}});
    RestError err;
    auto shape = parseShape(req, &err);
    if (!shape)
        return fail(err);
    SqlBuilder b(g.catalogue());
    QStringList callArgs;
    // Arguments are passed as name => expr, so their order does not matter and omitted defaulted
    // ones are simply left out.
    for (const FunctionArg& a : fn->args) {
        if (!args.contains(a.name))
            continue;
        const QJsonValue v = args.value(a.name);
        QString expr;
        // JSON null or a missing value is bound as a SQL NULL cast to the argument's type.
        if (v.isNull() || v.isUndefined())
            expr = b.param(PgValue {}) + QStringLiteral("::") + a.type;
        else if (a.isJson) {
            // Wrapping the value in an array and stripping the brackets serializes any JSON value,
            // scalars included; for example, 5 becomes "[5]" and then "5".
            const QByteArray wrapped = QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact);
            expr = b.param(wrapped.mid(1, wrapped.size() - 2)) + QStringLiteral("::") + a.type;
        } else if (a.isArray && v.isArray())
            expr = QStringLiteral("ARRAY(SELECT json_array_elements_text(%1::json))::%2")
                       .arg(b.param(scalarText(v)), a.type);
        else
            expr = b.param(scalarText(v)) + QStringLiteral("::") + a.type;
        callArgs << quoteIdent(a.name) + QStringLiteral(" => ") + expr;
    }
    const QString call = QStringLiteral("public.") + quoteIdent(fn->name) + QLatin1Char('(')
        + callArgs.join(QStringLiteral(", ")) + QLatin1Char(')');
    PgConnection& db = g.db();
    PgTransaction tx(db);
    // Acting as the caller comes only after the call text is built, so errors in the arguments
    // never open a transaction.
    if (auto refused = actAsCaller(g, caller, tx))
        return *refused;
    // Rows of a table, or of the function's own result columns, take select, filters and order like a table.
    const TableInfo* table = !fn->returnsSet ? nullptr
        : !fn->returnTable.isEmpty()         ? g.catalogue().table(fn->returnTable)
        : fn->result.columns.isEmpty()       ? nullptr
                                             : &fn->result;
    // The function call is the source, so select, filters, order and limit apply as for a table
    // read.
    if (table) {
        auto sql = shapedSelect(b, *table, call, *shape, true, &err);
        if (!sql)
            return fail(err);
        return reply(db.exec(sql->toUtf8(), b.params()), *shape, 200, tx, caller);
    }
    // A set without known columns is aggregated whole: only limit and offset apply, and the three
    // result columns match what reply expects.
    if (fn->returnsSet) {
        const QString sql = QStringLiteral("SELECT COALESCE(json_agg(_r), '[]'::json)::text, count(*), "
                                           "(json_agg(_r)->0)::text FROM (SELECT * FROM ")
            + call + QStringLiteral(" _r") + limitSql(*shape) + QStringLiteral(") _r");
        return reply(db.exec(sql.toUtf8(), b.params()), *shape, 200, tx, caller);
    }
    // A void function's result is ignored and the reply is null. A scalar result is converted with
    // to_json, and a SQL NULL also answers null.
    const QString sql = fn->returnsVoid ? QStringLiteral("SELECT ") + call + QStringLiteral("::text")
                                        : QStringLiteral("SELECT to_json(") + call + QStringLiteral(")::text");
    const PgResult r = db.exec(sql.toUtf8(), b.params());
    if (!r.ok)
        return fail(fromPg(r, caller));
    const PgResult done = tx.commit();
    if (!done.ok)
        return fail(fromPg(done, caller));
    return HttpResponse::json(200, fn->returnsVoid ? QByteArray("null") : r.scalar().value_or("null"));
}

} // namespace

HttpResponse handleRest(Gateway& g, const HttpRequest& req)
{
    if (auto bad = g.checkApiKey(req))
        return *bad;
    HttpResponse failure;
    auto caller = g.callerFrom(req, &failure);
    if (!caller)
        return failure;
    const QString path = req.path().mid(int(qstrlen("/rest/v1/")));
    if (path.startsWith(QLatin1String("rpc/")))
        return rpcRequest(g, req, *caller, path.mid(4));
    if (path.isEmpty() || path.contains(QLatin1Char('/')))
        return fail({404, "PGRST125", QStringLiteral("Invalid path specified in request URL"), {}, {}});
    return tableRequest(g, req, *caller, path);
}

} // namespace tl::backend
