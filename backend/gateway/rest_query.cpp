/*
 * Parses the REST query grammar (select lists, filters, and/or logic trees, order terms) into
 * SelectItem, Condition and OrderTerm trees without touching the database, and checkCaps measures
 * those trees against RequestCaps. SqlBuilder then turns the trees into SQL, resolving names
 * through the TableInfo and the catalogue's tables and foreign keys. Each request value enters the
 * SQL only through param(), which appends it to params_ and returns its $n placeholder. Every
 * fragment of one statement must therefore come from one builder and run with that builder's
 * params(). Failures return std::nullopt after filling the caller's RestError.
 */
#include "backend/gateway/rest_query.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tl::backend {

// Empty details or hint are written as JSON null, not as an empty string, in a compact object.
QByteArray RestError::toJson() const
{
    QJsonObject o {{"code", QString::fromLatin1(code)}, {"message", message},
        {"details", details.isEmpty() ? QJsonValue() : QJsonValue(details)},
        {"hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Returned whenever a requested column or order column is missing from the TableInfo. The message
// takes the form "column t.c does not exist".
RestError columnNotFound(const QString& table, const QString& column)
{
    return {400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table, column), {}, {}};
}

namespace {

// The subject is wrapped in literal double quotes. For example, what = "order (x.up)" gives the
// message "failed to parse order (x.up)" with its surrounding quotes kept.
RestError parseError(const QString& what, const QString& details = {})
{
    return {400, "PGRST100", QStringLiteral("\"failed to parse %1\"").arg(what), details, {}};
}

bool isIdentifier(const QString& s)
{
    // The pattern is an ASCII letter or underscore, then letters, digits or underscores. So
    // "user_id" passes, while "", "1a", "a-b", "a.b" and anything quoted fail. The regex is built
    // once and shared.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Splits on commas that are outside parentheses, braces and double quotes.
QStringList splitTopLevel(const QString& s)
{
    QStringList out;
    int depth = 0;
    bool quoted = false;
    QString cur;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Inside quotes, a backslash copies the next character verbatim, so \" does not end the
        // quoted run. Quotes and backslashes stay in the piece for unquote to strip later.
        if (quoted) {
            cur += c;
            if (c == QLatin1Char('\\') && i + 1 < s.size())
                cur += s[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        // Parentheses and braces are counted together. For example, a,b(c,d),"e,f" splits into a |
        // b(c,d) | "e,f".
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('(') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last piece is always appended, so "" yields one empty string and "a," yields "a" and "".
    // Callers trim these and either skip them or reject them.
    out << cur;
    return out;
}

// Trims the value. If it is wrapped in double quotes, it drops them and each escaping backslash,
// so "a\"b" becomes a"b. Unwrapped values come back trimmed but otherwise unchanged.
QString unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
        QString out;
        for (int i = 1; i < v.size() - 1; ++i) {
            // A backslash just before the closing quote has nothing to escape and is kept
            // literally.
            if (v[i] == QLatin1Char('\\') && i + 1 < v.size() - 1)
                ++i;
            out += v[i];
        }
        return out;
    }
    return v;
}

// Turns each top-level comma piece into a Star, a Column or an Embed item, recursing for embeds.
// Depth rises by one per nesting level and fails past 8. Empty pieces are skipped, so "," parses
// to an empty list.
std::optional<QList<SelectItem>> parseItems(const QString& text, RestError* error, int depth)
{
    if (depth > 8) {
        *error = parseError(QStringLiteral("the select parameter"), QStringLiteral("nesting too deep"));
        return std::nullopt;
    }
    QList<SelectItem> items;
    for (QString part : splitTopLevel(text)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        SelectItem item;
        if (part == QLatin1String("*")) {
            item.kind = SelectItem::Kind::Star;
            items << item;
            continue;
        }
        // The first '(' separates the head from an embed's child list. Everything before it holds
        // the alias, the name and the hint.
        const int paren = part.indexOf(QLatin1Char('('));
        QString head = paren < 0 ? part : part.left(paren).trimmed();
        const int colon = head.indexOf(QLatin1Char(':'));
        // A single colon marks "alias:name". A double colon is not taken as an alias, so "a::text"
        // keeps its colons and is then rejected as a non-identifier.
        if (colon >= 0 && !(colon + 1 < head.size() && head[colon + 1] == QLatin1Char(':'))) {
            item.alias = head.left(colon).trimmed();
            head = head.mid(colon + 1).trimmed();
        }
        // Text after '!' is a foreign-key hint. The join modifiers "inner" and "left" are dropped,
        // and in "users!fk_x!inner" only "fk_x" is kept.
        const int bang = head.indexOf(QLatin1Char('!'));
        if (bang >= 0) {
            item.hint = head.mid(bang + 1).trimmed();
            head = head.left(bang).trimmed();
            if (item.hint == QLatin1String("inner") || item.hint == QLatin1String("left"))
                item.hint.clear();
            else if (item.hint.contains(QLatin1Char('!')))
                item.hint = item.hint.section(QLatin1Char('!'), 0, 0);
        }
        item.name = head;
        // The name, and any alias or hint, must all be plain identifiers. This is what keeps them
        // safe to splice as quoted identifiers later.
        if (!isIdentifier(item.name) || (!item.alias.isEmpty() && !isIdentifier(item.alias))
            || (!item.hint.isEmpty() && !isIdentifier(item.hint))) {
            *error = parseError(QStringLiteral("the select parameter"), QStringLiteral("unexpected \"%1\"").arg(part));
            return std::nullopt;
        }
        if (paren >= 0) {
            // The piece must end with ')'. The text between the first '(' and that last ')' is
            // parsed as children, so "users(id,posts(*))" gives the children id and posts(*).
            if (!part.endsWith(QLatin1Char(')'))) {
                *error = parseError(QStringLiteral("the select parameter"), QStringLiteral("unbalanced parentheses"));
                return std::nullopt;
            }
            item.kind = SelectItem::Kind::Embed;
            auto children = parseItems(part.mid(paren + 1, part.size() - paren - 2), error, depth + 1);
            if (!children)
                return std::nullopt;
            item.children = *children;
            // Empty parentheses such as "users()" embed every column of the related table.
            if (item.children.isEmpty())
                item.children << SelectItem {SelectItem::Kind::Star, {}, {}, {}, {}};
        }
        items << item;
    }
    return items;
}

const QStringList& knownOps()
{
    // These are the only operators parseFilter accepts. Each one is handled by a branch in
    // SqlBuilder::condition.
    static const QStringList ops = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"),
        QStringLiteral("gte"), QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"),
        QStringLiteral("ilike"), QStringLiteral("is"), QStringLiteral("in"), QStringLiteral("cs"), QStringLiteral("cd"),
        QStringLiteral("ov")};
    return ops;
}

} // namespace

std::optional<QList<SelectItem>> parseSelect(const QString& text, RestError* error)
{
    // A blank or whitespace-only select means every column.
    if (text.trimmed().isEmpty())
        return QList<SelectItem> {SelectItem {SelectItem::Kind::Star, {}, {}, {}, {}}};
    return parseItems(text, error, 0);
}

// "not." sets negate. The op is the text up to the first dot, and the value is everything after
// it, dots included. For example, "not.eq.a.b" gives negate, eq and "a.b". A missing dot fails
// even for a known op, while "eq." yields an empty value. The value is not unquoted here.
std::optional<Condition> parseFilter(const QString& column, const QString& expr, RestError* error)
{
    Condition c;
    c.column = column;
    QString rest = expr;
    if (rest.startsWith(QLatin1String("not."))) {
        c.negate = true;
        rest = rest.mid(4);
    }
    const int dot = rest.indexOf(QLatin1Char('.'));
    c.op = dot < 0 ? rest : rest.left(dot);
    c.value = dot < 0 ? QString() : rest.mid(dot + 1);
    if (!isIdentifier(column) || !knownOps().contains(c.op) || dot < 0) {
        *error = parseError(QStringLiteral("filter (%1=%2)").arg(column, expr));
        return std::nullopt;
    }
    return c;
}

namespace {
// Logic trees nest no deeper than this; deeper input would cost stack and time for nothing.
constexpr int maxLogicDepth = 8;

// Expects "(...)". For example, "(age.gt.5,and(a.eq.1,b.eq.2))" with isOr gives an Or node holding
// one leaf and one And node. Depth counts nested groups and fails past maxLogicDepth.
std::optional<Condition> parseLogicAt(bool isOr, bool negate, const QString& expr, RestError* error, int depth)
{
    if (depth > maxLogicDepth) {
        *error = parseError(QStringLiteral("logic tree"), QStringLiteral("nesting too deep"));
        return std::nullopt;
    }
    QString body = expr.trimmed();
    if (!body.startsWith(QLatin1Char('(')) || !body.endsWith(QLatin1Char(')'))) {
        *error = parseError(QStringLiteral("logic tree (%1)").arg(expr));
        return std::nullopt;
    }
    body = body.mid(1, body.size() - 2);
    Condition c;
    c.kind = isOr ? Condition::Kind::Or : Condition::Kind::And;
    c.negate = negate;
    for (QString part : splitTopLevel(body)) {
        // Unlike the select parser, an empty piece, such as one from a trailing comma, has no dot
        // and fails the whole tree.
        part = part.trimmed();
        bool neg = false;
        if (part.startsWith(QLatin1String("not."))) {
            neg = true;
            part = part.mid(4);
        }
        if (part.startsWith(QLatin1String("or(")) || part.startsWith(QLatin1String("and("))) {
            const bool subOr = part.startsWith(QLatin1String("or("));
            // mid(2) or mid(3) keeps the '(' of the group, so the recursive call sees "(...)"
            // again.
            auto sub = parseLogicAt(subOr, neg, part.mid(subOr ? 2 : 3), error, depth + 1);
            if (!sub)
                return std::nullopt;
            c.children << *sub;
            continue;
        }
        const int dot = part.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            *error = parseError(QStringLiteral("logic tree (%1)").arg(expr));
            return std::nullopt;
        }
        // The column is split at the first dot, and the leaf's own "not." is put back in front so
        // that parseFilter sets negate.
        auto leaf = parseFilter(part.left(dot), (neg ? QStringLiteral("not.") : QString()) + part.mid(dot + 1), error);
        if (!leaf)
            return std::nullopt;
        // Quotes are kept for in, cs, cd and ov. The items of an "in" list are unquoted one by one
        // in condition(), and the array operators take their literal as written. Every other value
        // is unquoted here.
        leaf->value = leaf->op == QLatin1String("in") || leaf->op == QLatin1String("cs")
                || leaf->op == QLatin1String("cd") || leaf->op == QLatin1String("ov")
            ? leaf->value
            : unquote(leaf->value);
        c.children << *leaf;
    }
    if (c.children.isEmpty()) {
        *error = parseError(QStringLiteral("logic tree (%1)").arg(expr));
        return std::nullopt;
    }
    return c;
}
} // namespace

std::optional<Condition> parseLogic(bool isOr, bool negate, const QString& expr, RestError* error)
{
    // The top group starts at depth 0.
    return parseLogicAt(isOr, negate, expr, error, 0);
}

// Reads comma pieces of the form column[.asc|.desc][.nullsfirst|.nullslast]. Modifiers may come in
// any order and the later one wins. For example, "name.desc.nullslast,id" gives name DESC NULLS
// LAST, then id ASC with no nulls clause. Columns are checked against the table only later, in
// SqlBuilder::order.
std::optional<QList<OrderTerm>> parseOrder(const QString& text, RestError* error)
{
    QList<OrderTerm> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList bits = part.trimmed().split(QLatin1Char('.'));
        OrderTerm t;
        t.column = bits.value(0);
        if (!isIdentifier(t.column)) {
            *error = parseError(QStringLiteral("order (%1)").arg(part));
            return std::nullopt;
        }
        for (int i = 1; i < bits.size(); ++i) {
            const QString& b = bits[i];
            if (b == QLatin1String("asc"))
                t.descending = false;
            else if (b == QLatin1String("desc"))
                t.descending = true;
            else if (b == QLatin1String("nullsfirst"))
                t.nullsFirst = true;
            else if (b == QLatin1String("nullslast"))
                t.nullsFirst = false;
            else {
                *error = parseError(QStringLiteral("order (%1)").arg(part));
                return std::nullopt;
            }
        }
        out << t;
    }
    return out;
}

namespace {
// Totals are gathered across the whole request for checkCaps. Items counts every select item at
// every level, stars included. Depth is the deepest embed level, terms counts leaf conditions, and
// listItems is the largest "in" list.
struct Tally {
    int items = 0;
    int embeds = 0;
    int depth = 0;
    int terms = 0;
    int listItems = 0;
};

void tallySelect(const QList<SelectItem>& items, int depth, Tally& t)
{
    // The top list is level 0, so "a(b(c(*)))" reaches depth 3.
    t.depth = qMax(t.depth, depth);
    for (const SelectItem& i : items) {
        ++t.items;
        if (i.kind == SelectItem::Kind::Embed) {
            ++t.embeds;
            tallySelect(i.children, depth + 1, t);
        }
    }
}

void tallyConditions(const QList<Condition>& conds, Tally& t)
{
    for (const Condition& c : conds) {
        if (c.kind != Condition::Kind::Leaf) {
            tallyConditions(c.children, t);
            continue;
        }
        ++t.terms;
        if (c.op == QLatin1String("in"))
            t.listItems = qMax(t.listItems, int(c.value.count(QLatin1Char(',')) + 1));
    }
}

RestError overCap(const QString& what, int cap)
{
    // For example, cap 20 with "embedded resources" gives "Request too large: more than 20
    // embedded resources", plus a hint to split the request.
    return {400, "PGRST100", QStringLiteral("Request too large: more than %1 %2").arg(cap).arg(what), {},
        QStringLiteral("Split the request into smaller ones.")};
}
} // namespace

std::optional<RestError> checkCaps(
    const QList<SelectItem>& select, const QList<Condition>& conditions, const QList<OrderTerm>& order)
{
    // Only the first exceeded cap is reported, checked in this fixed order. A nullopt result means
    // the request is within every cap.
    Tally t;
    tallySelect(select, 0, t);
    tallyConditions(conditions, t);
    if (t.embeds > RequestCaps::maxEmbeds)
        return overCap(QStringLiteral("embedded resources"), RequestCaps::maxEmbeds);
    if (t.depth > RequestCaps::maxEmbedDepth)
        return overCap(QStringLiteral("levels of embedding"), RequestCaps::maxEmbedDepth);
    if (t.items > RequestCaps::maxSelectItems)
        return overCap(QStringLiteral("select items"), RequestCaps::maxSelectItems);
    if (t.terms > RequestCaps::maxFilterTerms)
        return overCap(QStringLiteral("filter terms"), RequestCaps::maxFilterTerms);
    if (t.listItems > RequestCaps::maxListItems)
        return overCap(QStringLiteral("values in one list"), RequestCaps::maxListItems);
    if (order.size() > RequestCaps::maxOrderTerms)
        return overCap(QStringLiteral("order terms"), RequestCaps::maxOrderTerms);
    return std::nullopt;
}

// Builds one text-array literal in which every element is double-quoted, with backslashes and
// quotes escaped. For example, a and b"c give {"a","b\"c"}, and an empty list gives {}.
QByteArray pgArrayLiteral(const QStringList& items)
{
    QByteArray out = "{";
    for (int i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        QByteArray e = items[i].toUtf8();
        e.replace("\\", "\\\\");
        e.replace("\"", "\\\"");
        out += '"' + e + '"';
    }
    return out + '}';
}

QString SqlBuilder::param(const PgValue& v)
{
    // Placeholders are 1-based and follow call order: the first call returns $1, the third returns
    // $3.
    params_.push_back(v);
    return QStringLiteral("$%1").arg(params_.size());
}

std::optional<QString> SqlBuilder::condition(
    const TableInfo& table, const QString& alias, const Condition& c, RestError* error)
{
    // And and Or nodes recurse and join their children in parentheses, and negate puts NOT in
    // front. A failing child aborts the whole condition.
    if (c.kind != Condition::Kind::Leaf) {
        QStringList parts;
        for (const Condition& child : c.children) {
            auto s = condition(table, alias, child, error);
            if (!s)
                return std::nullopt;
            parts << *s;
        }
        const QString joined = QLatin1Char('(')
            + parts.join(c.kind == Condition::Kind::Or ? QLatin1String(" OR ") : QLatin1String(" AND "))
            + QLatin1Char(')');
        return c.negate ? QStringLiteral("NOT ") + joined : joined;
    }
    // The column must exist in the table. Its catalogue name, not the request text, is what gets
    // quoted into the SQL.
    const ColumnInfo* col = table.column(c.column);
    if (!col) {
        *error = columnNotFound(table.name, c.column);
        return std::nullopt;
    }
    const QString lhs = alias + QLatin1Char('.') + quoteIdent(col->name);
    QString sql;
    // Maps op names to SQL operators. The ops is, in, like and ilike are handled by their own
    // branches.
    static const QHash<QString, QString> cmp = {{"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"},
        {"lte", "<="}, {"cs", "@>"}, {"cd", "<@"}, {"ov", "&&"}};
    // "is" accepts only these keywords, in any case, and emits them as SQL keywords, so no
    // parameter is bound.
    if (c.op == QLatin1String("is")) {
        const QString v = c.value.toLower();
        if (v == QLatin1String("null"))
            sql = lhs + QStringLiteral(" IS NULL");
        else if (v == QLatin1String("not_null"))
            sql = lhs + QStringLiteral(" IS NOT NULL");
        else if (v == QLatin1String("true"))
            sql = lhs + QStringLiteral(" IS TRUE");
        else if (v == QLatin1String("false"))
            sql = lhs + QStringLiteral(" IS FALSE");
        else if (v == QLatin1String("unknown"))
            sql = lhs + QStringLiteral(" IS UNKNOWN");
        else {
            *error = parseError(QStringLiteral("filter (%1=is.%2)").arg(c.column, c.value));
            return std::nullopt;
        }
    } else if (c.op == QLatin1String("in")) {
        // "in" needs "(...)". Items are split at top level, blanks are dropped and each item is
        // unquoted. The whole list is then sent as one array parameter, so in.(1,"a,b") binds
        // {"1","a,b"} and yields col = ANY($n).
        QString v = c.value.trimmed();
        if (!v.startsWith(QLatin1Char('(')) || !v.endsWith(QLatin1Char(')'))) {
            *error = parseError(QStringLiteral("filter (%1=in.%2)").arg(c.column, c.value));
            return std::nullopt;
        }
        QStringList items;
        for (const QString& it : splitTopLevel(v.mid(1, v.size() - 2)))
            if (!it.trimmed().isEmpty())
                items << unquote(it);
        sql = lhs + QStringLiteral(" = ANY(") + param(pgArrayLiteral(items)) + QLatin1Char(')');
    } else if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike")) {
        // '*' stands for '%', so like.*son binds "%son". The column is cast to text so the pattern
        // applies to any type.
        QString pattern = c.value;
        pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
        sql = lhs + QStringLiteral("::text ") + (c.op == QLatin1String("like") ? "LIKE " : "ILIKE ")
            + param(pattern.toUtf8());
    } else if ((c.op == QLatin1String("cs") || c.op == QLatin1String("cd") || c.op == QLatin1String("ov"))
        && !col->isArray && !col->isJson) {
        *error = {
            400, "42883", QStringLiteral("operator does not exist: %1 %2 unknown").arg(col->type, cmp[c.op]), {}, {}};
        return std::nullopt;
    } else {
        // Each remaining op binds the raw value as a parameter next to the mapped operator.
        sql = lhs + QLatin1Char(' ') + cmp.value(c.op) + QLatin1Char(' ') + param(c.value.toUtf8());
    }
    return c.negate ? QStringLiteral("NOT (") + sql + QLatin1Char(')') : sql;
}

std::optional<QString> SqlBuilder::where(
    const TableInfo& table, const QString& alias, const QList<Condition>& conds, RestError* error)
{
    QStringList parts;
    for (const Condition& c : conds) {
        auto s = condition(table, alias, c, error);
        if (!s)
            return std::nullopt;
        parts << *s;
    }
    // Top-level conditions are ANDed together. The leading space lets callers append the result
    // directly, and no conditions yields an empty string.
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

std::optional<QString> SqlBuilder::order(
    const TableInfo& table, const QString& alias, const QList<OrderTerm>& terms, RestError* error)
{
    QStringList parts;
    for (const OrderTerm& t : terms) {
        if (!table.column(t.column)) {
            *error = columnNotFound(table.name, t.column);
            return std::nullopt;
        }
        // The direction is always written out. A nulls clause is added only when nullsFirst was
        // set.
        QString s = alias + QLatin1Char('.') + quoteIdent(t.column) + (t.descending ? " DESC" : " ASC");
        if (t.nullsFirst)
            s += *t.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
        parts << s;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// A star becomes alias.*, and a column becomes alias."name" AS "alias or name". An embed becomes a
// correlated subquery built from a foreign key between the two tables.
std::optional<QString> SqlBuilder::selectList(
    const TableInfo& table, const QString& alias, const QList<SelectItem>& items, RestError* error)
{
    QStringList parts;
    for (const SelectItem& item : items) {
        if (item.kind == SelectItem::Kind::Star) {
            parts << alias + QStringLiteral(".*");
            continue;
        }
        if (item.kind == SelectItem::Kind::Column) {
            if (!table.column(item.name)) {
                *error = columnNotFound(table.name, item.name);
                return std::nullopt;
            }
            parts << alias + QLatin1Char('.') + quoteIdent(item.name) + QStringLiteral(" AS ")
                    + quoteIdent(item.alias.isEmpty() ? item.name : item.alias);
            continue;
        }
        // The embed name must itself be a catalogue table. The same error is used when no foreign
        // key links the two tables.
        const TableInfo* child = cat_.table(item.name);
        if (!child) {
            *error = {400, "PGRST200",
                QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                    .arg(table.name, item.name),
                {}, {}};
            return std::nullopt;
        }
        struct Rel {
            const ForeignKey* fk;
            bool toOne;
        };
        QList<Rel> rels;
        for (const ForeignKey& fk : cat_.foreignKeys()) {
            // manyToOne means the current table holds a key pointing at the child, and oneToMany
            // means the child points back. A hint keeps only keys with that name, or single-column
            // keys on that column.
            const bool manyToOne = fk.fromTable == table.name && fk.toTable == child->name;
            const bool oneToMany = fk.fromTable == child->name && fk.toTable == table.name;
            if (!manyToOne && !oneToMany)
                continue;
            if (!item.hint.isEmpty() && fk.name != item.hint
                && !(fk.fromColumns.size() == 1 && fk.fromColumns[0] == item.hint))
                continue;
            // A self-reference reads as to-one, the way the hosted service treats it by default.
            rels << Rel {&fk, manyToOne};
        }
        if (rels.isEmpty()) {
            *error = {400, "PGRST200",
                QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                    .arg(table.name, item.name),
                {}, {}};
            return std::nullopt;
        }
        // More than one matching key is ambiguous and returns status 300 with a hint to name a
        // foreign key.
        if (rels.size() > 1) {
            *error = {300, "PGRST201",
                QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                    .arg(table.name, item.name),
                {}, QStringLiteral("Try changing '%1' to one of the foreign key names").arg(item.name)};
            return std::nullopt;
        }
        const Rel rel = rels.first();
        // Each embed takes fresh aliases (_a0, _a1, …) so nested subqueries never clash.
        const QString childAlias = newAlias();
        auto inner = selectList(*child, childAlias, item.children, error);
        if (!inner)
            return std::nullopt;
        QStringList join;
        // Key columns are paired by index. A to-one join matches the child's referenced columns to
        // the parent's key columns, and a to-many join matches the child's key columns to the
        // parent's referenced columns.
        for (int i = 0; i < rel.fk->fromColumns.size(); ++i) {
            if (rel.toOne)
                join << childAlias + QLatin1Char('.') + quoteIdent(rel.fk->toColumns[i]) + QStringLiteral(" = ") + alias
                        + QLatin1Char('.') + quoteIdent(rel.fk->fromColumns[i]);
            else
                join << childAlias + QLatin1Char('.') + quoteIdent(rel.fk->fromColumns[i]) + QStringLiteral(" = ")
                        + alias + QLatin1Char('.') + quoteIdent(rel.fk->toColumns[i]);
        }
        const QString sub = QStringLiteral("SELECT ") + *inner + QStringLiteral(" FROM public.")
            + quoteIdent(child->name) + QLatin1Char(' ') + childAlias + QStringLiteral(" WHERE ")
            + join.join(QStringLiteral(" AND "));
        const QString e = newAlias();
        // To-one gives the first match as a JSON object, or null when there is none. To-many gives
        // a JSON array, or '[]' when no rows match.
        if (rel.toOne)
            parts << QStringLiteral("(SELECT row_to_json(%1) FROM (%2 LIMIT 1) %1) AS ").arg(e, sub)
                    + quoteIdent(item.alias.isEmpty() ? item.name : item.alias);
        else
            parts << QStringLiteral("(SELECT COALESCE(json_agg(%1), '[]'::json) FROM (%2) %1) AS ").arg(e, sub)
                    + quoteIdent(item.alias.isEmpty() ? item.name : item.alias);
    }
    // Reached when the list held nothing, for example select=",".
    if (parts.isEmpty()) {
        *error = parseError(QStringLiteral("the select parameter"));
        return std::nullopt;
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> SqlBuilder::selectJson(const TableInfo& table, const QString& fromSql, const QString& alias,
    const QList<SelectItem>& items, const QString& whereSql, const QString& orderSql, const QString& limitSql,
    RestError* error)
{
    auto list = selectList(table, alias, items, error);
    if (!list)
        return std::nullopt;
    // The rows come back as a JSON array text ('[]' when empty), followed by the row count and the
    // first row as text (null when empty). The where, order and limit fragments are appended as
    // given, so each must carry its own leading space.
    return QStringLiteral("SELECT COALESCE(json_agg(_r), '[]'::json)::text, count(*), (json_agg(_r)->0)::text "
                          "FROM (SELECT ")
        + *list + QStringLiteral(" FROM ") + fromSql + QLatin1Char(' ') + alias + whereSql + orderSql + limitSql
        + QStringLiteral(") _r");
}

} // namespace tl::backend
