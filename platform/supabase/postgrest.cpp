/*
 * Builds requests to the database REST API. PostgrestTable starts a query with an HTTP method and
 * a path-encoded table. The PostgrestQuery builder collects ordered query parameters, Prefer
 * tokens, a JSON body, a time-out and a result shape, and each builder call changes the query and
 * returns it for chaining. run() works on a copy: it turns these into one authorized request and
 * parses the answer as JSON. It throws PostgrestError for failures and checks single or
 * at-most-one results itself from the returned rows.
 */
#include "platform/supabase/postgrest.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/json_body.h"
#include "platform/supabase/url_encoding.h"

#include <QLocale>
#include <QSet>

#include <cmath>

namespace tl::supabase {

namespace {

// Each element goes through quotePostgrestValue before joining, so two values give "(x,y)" built
// from their quoted forms.
QString listOf(const QList<FilterValue>& values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const auto& value : values)
        parts.append(quotePostgrestValue(value.text()));
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// An empty table gives the plain key, e.g. "order". A referenced table "items" gives
// "items.order", which applies the parameter to that embedded resource.
QString prefixed(const QString& table, const char* key)
{
    const QString name = QString::fromLatin1(key);
    return table.isEmpty() ? name : table + QLatin1Char('.') + name;
}

// Raised by run, not by the server, when the row count does not fit single() or maybeSingle();
// rows is the count actually returned.
PostgrestError shapeError(qsizetype rows)
{
    return PostgrestError(QStringLiteral("PGRST116"),
        QStringLiteral("JSON object requested, multiple (or no) rows returned"),
        QStringLiteral("The result contains %1 rows").arg(rows), {}, 406);
}

} // namespace

FilterValue::FilterValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        text_ = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double:
        text_ = numberText(value.toDouble());
        break;
    case QJsonValue::String:
        text_ = value.toString();
        break;
    // Any other type, including null, undefined, arrays and objects, is written as null.
    default:
        text_ = QStringLiteral("null");
    }
}

QString FilterValue::numberText(double number)
{
    // 2^63: beyond it a whole double no longer fits a 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    // Whole numbers below 2^63 print as integers, so 1e15 gives "1000000000000000" rather than
    // "1e+15". Fractions, NaN, infinities and larger whole numbers take the shortest round-trip
    // form, so 0.1 gives "0.1".
    if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < kLimit)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

PostgrestQuery::PostgrestQuery(std::shared_ptr<const ClientCore> core, QString path, QByteArray method)
    : core_(std::move(core))
    , path_(std::move(path))
    , method_(std::move(method))
{
}

void PostgrestQuery::append(const QString& key, const QString& value)
{
    // Parameters keep insertion order and a key may repeat, so two filters on one column both go
    // into the query.
    params_.append({key, value});
}

void PostgrestQuery::addPrefer(const QString& token)
{
    // Tokens are keyed by their text before '='. Adding "return=representation" removes an earlier
    // "return=minimal" and appends the new token at the end.
    const auto name = token.section(QLatin1Char('='), 0, 0);
    prefer_.removeIf([&](const QString& t) { return t.section(QLatin1Char('='), 0, 0) == name; });
    prefer_.append(token);
}

PostgrestQuery& PostgrestQuery::filter(const QString& column, const QString& op, const FilterValue& value)
{
    // The value text is not quoted here: eq("id", 5) adds the pair id and "eq.5", and the URL
    // encoding happens when the query string is built.
    append(column, op + QLatin1Char('.') + value.text());
    return *this;
}

PostgrestQuery& PostgrestQuery::eq(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("eq"), value);
}
PostgrestQuery& PostgrestQuery::neq(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("neq"), value);
}
PostgrestQuery& PostgrestQuery::gt(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("gt"), value);
}
PostgrestQuery& PostgrestQuery::gte(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("gte"), value);
}
PostgrestQuery& PostgrestQuery::lt(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("lt"), value);
}
PostgrestQuery& PostgrestQuery::lte(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("lte"), value);
}
PostgrestQuery& PostgrestQuery::like(const QString& column, const QString& pattern)
{
    return filter(column, QStringLiteral("like"), pattern);
}
PostgrestQuery& PostgrestQuery::ilike(const QString& column, const QString& pattern)
{
    return filter(column, QStringLiteral("ilike"), pattern);
}
PostgrestQuery& PostgrestQuery::is(const QString& column, const FilterValue& value)
{
    return filter(column, QStringLiteral("is"), value);
}

PostgrestQuery& PostgrestQuery::in(const QString& column, const QList<FilterValue>& values)
{
    // For example, values 1 and 2 add the pair id and "in.(1,2)", with each element quoted first.
    append(column, QStringLiteral("in.") + listOf(values));
    return *this;
}

PostgrestQuery& PostgrestQuery::in(const QString& column, const QStringList& values)
{
    QList<FilterValue> list;
    list.reserve(values.size());
    for (const auto& value : values)
        list.append(FilterValue(value));
    return in(column, list);
}

PostgrestQuery& PostgrestQuery::contains(const QString& column, const QStringList& values)
{
    QStringList parts;
    for (const auto& value : values)
        parts.append(quoteArrayElement(value));
    // Builds an array literal for the "cs" operator, "cs.{a,b}", with each element passed through
    // quoteArrayElement.
    append(column, QStringLiteral("cs.{") + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
    return *this;
}

PostgrestQuery& PostgrestQuery::or_(const QString& filters, const TableOption& option)
{
    // filters is used as written and only wrapped in parentheses, so values inside it must be
    // quoted by the caller. The key is "or", or "items.or" for a referenced table.
    append(prefixed(option.referencedTable, "or"), QLatin1Char('(') + filters + QLatin1Char(')'));
    return *this;
}

PostgrestQuery& PostgrestQuery::not_(const QString& column, const QString& op, const FilterValue& value)
{
    // not_("status", "eq", "done") adds the pair status and "not.eq.done".
    append(column, QStringLiteral("not.") + op + QLatin1Char('.') + value.text());
    return *this;
}

PostgrestQuery& PostgrestQuery::match(const QJsonObject& equalities)
{
    // Adds one eq filter per key, in the object's key order.
    for (auto it = equalities.begin(); it != equalities.end(); ++it)
        eq(it.key(), FilterValue(it.value()));
    return *this;
}

PostgrestQuery& PostgrestQuery::order(const QString& column, const OrderOptions& options)
{
    QString term = column + (options.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    // Leaving nullsFirst unset adds no nulls term, so the database default applies.
    if (options.nullsFirst)
        term += *options.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    const auto key = prefixed(options.referencedTable, "order");
    // A later order on the same key extends the existing parameter instead of adding a second one.
    // order("a") then order("b", descending) gives "a.asc,b.desc", so call order sets sort
    // priority.
    for (auto& [k, v] : params_) {
        if (k == key) {
            v += QLatin1Char(',') + term;
            return *this;
        }
    }
    append(key, term);
    return *this;
}

PostgrestQuery& PostgrestQuery::limit(qint64 count, const TableOption& option)
{
    const auto key = prefixed(option.referencedTable, "limit");
    // An earlier limit for the same key is removed, so the last call wins.
    params_.removeIf([&](const auto& p) { return p.first == key; });
    append(key, QString::number(count));
    return *this;
}

PostgrestQuery& PostgrestQuery::range(qint64 from, qint64 to, const TableOption& option)
{
    const auto offsetKey = prefixed(option.referencedTable, "offset");
    params_.removeIf([&](const auto& p) { return p.first == offsetKey; });
    append(offsetKey, QString::number(from));
    // Both ends are inclusive: range(0, 9) sets offset 0 and limit 10. The limit call also
    // replaces any earlier limit.
    return limit(to - from + 1, option);
}

PostgrestQuery& PostgrestQuery::select(const QString& columns)
{
    params_.removeIf([](const auto& p) { return p.first == QLatin1String("select"); });
    // Any earlier select is replaced and the new one is put first in the query.
    params_.prepend({QStringLiteral("select"), cleanColumns(columns)});
    // On a write (not GET, HEAD or an RPC), select asks for the written rows. It replaces the
    // return=minimal token set by insert, update, upsert or delete_ with return=representation.
    if (method_ != "GET" && method_ != "HEAD" && !isRpc_)
        addPrefer(QStringLiteral("return=representation"));
    return *this;
}

PostgrestQuery& PostgrestQuery::single()
{
    shape_ = Shape::Single;
    return *this;
}

PostgrestQuery& PostgrestQuery::maybeSingle()
{
    shape_ = Shape::MaybeSingle;
    return *this;
}

PostgrestQuery& PostgrestQuery::timeout(int ms)
{
    // A value of 0 or less leaves the request without a head limit, since run copies it only when
    // positive.
    timeoutMs_ = ms;
    return *this;
}

QByteArray PostgrestQuery::encodedQuery() const
{
    return buildQuery(params_);
}

QUrl PostgrestQuery::url() const
{
    // path_ is appended as it is; make() has already path-encoded the table name.
    QUrl url = core_->endpoint(QStringLiteral("/rest/v1/") + path_);
    const auto query = encodedQuery();
    // An empty parameter list leaves the URL without a query part.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<QJsonValue> PostgrestQuery::execute() const
{
    // A copy: the builder is often a temporary that is gone before the answer comes.
    return run(*this);
}

QCoro::Task<QJsonValue> PostgrestQuery::run(PostgrestQuery query)
{
    // run owns its copy of the query, so core_, the parameters and the body stay alive across the
    // suspensions below.
    HttpRequest request = co_await query.core_->authorizedRequest(query.method_, query.url());
    request.setHeader("Accept", "application/json");
    if (query.body_) {
        request.setHeader("Content-Type", "application/json");
        request.body = toJsonBytes(*query.body_);
    }
    // Tokens are joined with commas, e.g. "return=minimal,missing=default".
    if (!query.prefer_.isEmpty())
        request.setHeader("Prefer", query.prefer_.join(QLatin1Char(',')).toUtf8());
    if (query.timeoutMs_ > 0)
        request.headTimeoutMs = query.timeoutMs_;

    const HttpResponse response = co_await query.core_->sendAuthorized(std::move(request));
    if (!response.ok())
        throw PostgrestError::fromResponse(response.status, response.body);

    auto parsed = parseJsonBody(response.body);
    // A 2xx answer that is not JSON throws PGRST000 with the answer's status. An empty body parses
    // as null instead and is not an error.
    if (!parsed)
        throw PostgrestError(
            QString::fromUtf8("PGRST000"), QString::fromUtf8("Invalid JSON in the response"), {}, {}, response.status);
    QJsonValue data = std::move(*parsed);
    // Plain queries return whatever parsed, so a write without select() returns null from its
    // empty body.
    if (query.shape_ == Shape::Rows)
        co_return data;

    // Single and at-most-one are decided here, from the rows, so every server behaves alike.
    if (data.isObject())
        co_return data;
    // A value that is neither array nor object, such as null from an empty body, converts to an
    // empty array. single() then throws with 0 rows and maybeSingle() returns null.
    const QJsonArray rows = data.toArray();
    // single() needs exactly one row: 0 or 2 rows throw PGRST116 with status 406.
    if (query.shape_ == Shape::Single) {
        if (rows.size() != 1)
            throw shapeError(rows.size());
        co_return rows.first();
    }
    // maybeSingle(): no rows give null, one row gives that row, and two or more throw.
    if (rows.size() > 1)
        throw shapeError(rows.size());
    co_return rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
}

PostgrestTable::PostgrestTable(std::shared_ptr<const ClientCore> core, QString table)
    : core_(std::move(core))
    , table_(std::move(table))
{
}

PostgrestQuery PostgrestTable::make(QByteArray method) const
{
    // The table name is path-encoded once here and url() later appends it unchanged.
    return PostgrestQuery(core_, QString::fromUtf8(encodePath(table_)), std::move(method));
}

PostgrestQuery PostgrestTable::select(const QString& columns) const
{
    // A GET query, so select() adds no Prefer token.
    auto query = make("GET");
    query.select(columns);
    return query;
}

namespace {

// The union of the keys of a bulk insert, so that every object's missing keys are filled alike.
void addColumns(const QJsonValue& values, QList<QPair<QString, QString>>& params)
{
    // A single-object insert gets no columns parameter.
    if (!values.isArray())
        return;
    QStringList columns;
    QSet<QString> seen;
    for (const auto& row : values.toArray()) {
        // Elements that are not objects convert to empty objects and add no columns.
        const auto object = row.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                // Names are wrapped in double quotes and keep first-seen order:
                // [{"a":1},{"b":2,"a":3}] gives "a","b".
                columns.append(QLatin1Char('"') + it.key() + QLatin1Char('"'));
            }
        }
    }
    if (!columns.isEmpty())
        params.append({QStringLiteral("columns"), columns.join(QLatin1Char(','))});
}

} // namespace

PostgrestQuery PostgrestTable::insert(const QJsonValue& values, const InsertOptions& options) const
{
    auto query = make("POST");
    query.body_ = values;
    // Writes return no rows unless select() is called later.
    query.addPrefer(QStringLiteral("return=minimal"));
    // With defaultToNull off, missing=default is added so keys absent from an object take the
    // column default.
    if (!options.defaultToNull)
        query.addPrefer(QStringLiteral("missing=default"));
    addColumns(values, query.params_);
    return query;
}

PostgrestQuery PostgrestTable::update(const QJsonObject& values) const
{
    auto query = make("PATCH");
    query.body_ = values;
    query.addPrefer(QStringLiteral("return=minimal"));
    return query;
}

PostgrestQuery PostgrestTable::upsert(const QJsonValue& values, const UpsertOptions& options) const
{
    auto query = make("POST");
    query.body_ = values;
    // ignoreDuplicates keeps existing rows on conflict; otherwise conflicting rows are merged with
    // the new values.
    query.addPrefer(options.ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                             : QStringLiteral("resolution=merge-duplicates"));
    query.addPrefer(QStringLiteral("return=minimal"));
    if (!options.defaultToNull)
        query.addPrefer(QStringLiteral("missing=default"));
    if (!options.onConflict.isEmpty())
        query.append(QStringLiteral("on_conflict"), cleanColumns(options.onConflict));
    // The columns union is added after on_conflict, in the same way as for insert.
    addColumns(values, query.params_);
    return query;
}

PostgrestQuery PostgrestTable::delete_() const
{
    auto query = make("DELETE");
    // Deletes return no rows unless select() is called later.
    query.addPrefer(QStringLiteral("return=minimal"));
    return query;
}

} // namespace tl::supabase
