/*
 * Reads the public schema's tables and views, foreign keys and functions from the Postgres system
 * catalogues into in-memory collections that later lookups read. load() clears all three
 * collections and then runs three queries in turn. It stops at the first failed query and puts
 * that query's message in *error, so the collections filled before the failure stay filled.
 * functions() returns every overload stored under one name. quoteIdent turns a name into a
 * double-quoted SQL identifier.
 */
#include "backend/gateway/catalogue.h"

#include "backend/gateway/pg.h"

namespace tl::backend {

// Doubles each embedded double quote and wraps the result in quotes, so the name always reads as
// one identifier: a"b becomes "a""b".
QString quoteIdent(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {
bool isJsonType(const QString& t)
{
    return t == QLatin1String("json") || t == QLatin1String("jsonb");
}
// A SQL NULL becomes an empty string.
QString text(const PgValue& v)
{
    return v ? QString::fromUtf8(*v) : QString();
}

// Splits Postgres array text such as {id,"user id"} into its elements, removing the braces and the
// quotes around any element that has them. Empty parts are skipped, so "{}" gives an empty list.
// An unnamed argument printed as "" is not empty before stripping, so it survives as an empty
// string and keeps later positions aligned.
QStringList parseNameArray(const QString& pgArray)
{
    QString inner = pgArray;
    if (inner.startsWith(QLatin1Char('{')) && inner.endsWith(QLatin1Char('}')))
        inner = inner.mid(1, inner.size() - 2);
    QStringList out;
    for (QString part : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
            part = part.mid(1, part.size() - 2);
        out << part;
    }
    return out;
}
} // namespace

bool Catalogue::load(PgConnection& db, QString* error)
{
    tables_.clear();
    fks_.clear();
    functions_.clear();
    // Matches relkinds r, v and p, which are ordinary tables, views and partitioned tables. System
    // columns (attnum ≤ 0) and dropped columns are left out. Ordering by attnum keeps the
    // declaration order that the position index relies on, and the fourth field is true when the
    // column's type is an array.
    const PgResult cols = db.exec(R"SQL(
        SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), t.typcategory = 'A'
        FROM pg_class c
        JOIN pg_namespace n ON n.oid = c.relnamespace
        JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
        JOIN pg_type t ON t.oid = a.atttypid
        WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'p')
        ORDER BY c.relname, a.attnum)SQL");
    if (!cols.ok) {
        if (error)
            *error = cols.message;
        return false;
    }
    for (const auto& row : cols.rows) {
        // operator[] creates a table's entry the first time one of its columns appears. Each
        // column's position is recorded in index just before the column is appended, so the two
        // always agree.
        TableInfo& t = tables_[text(row[0])];
        t.name = text(row[0]);
        ColumnInfo c {text(row[1]), text(row[2]), text(row[3]) == QLatin1String("t"), false};
        c.isJson = isJsonType(c.type);
        t.index.insert(c.name, int(t.columns.size()));
        t.columns.append(c);
    }
    // conkey and confkey are unnested WITH ORDINALITY, so both lists keep the constraint's column
    // order and fromColumns[i] pairs with toColumns[i]. Only keys whose two tables are both in
    // public are read.
    const PgResult fks = db.exec(R"SQL(
        SELECT con.conname, src.relname, dst.relname,
               ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(n, i)
                     JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.n ORDER BY k.i),
               ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(n, i)
                     JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.n ORDER BY k.i)
        FROM pg_constraint con
        JOIN pg_class src ON src.oid = con.conrelid
        JOIN pg_class dst ON dst.oid = con.confrelid
        JOIN pg_namespace ns ON ns.oid = src.relnamespace
        JOIN pg_namespace nd ON nd.oid = dst.relnamespace
        WHERE con.contype = 'f' AND ns.nspname = 'public' AND nd.nspname = 'public')SQL");
    if (!fks.ok) {
        if (error)
            *error = fks.message;
        return false;
    }
    // Fields follow ForeignKey's order (name, from table, from columns, to table, to columns), so
    // row[3] is used before row[2].
    for (const auto& row : fks.rows)
        fks_.append(
            {text(row[0]), text(row[1]), parseNameArray(text(row[3])), text(row[2]), parseNameArray(text(row[4]))});
    // Reads one row per plain function (prokind 'f'). Input argument names are taken for modes i,
    // b and v, or for every argument when proargmodes is NULL. Output columns come from modes o, b
    // and t. The relation name is set only when the return type is the row type of a table or view
    // in the same schema.
    const PgResult fns = db.exec(R"SQL(
        SELECT p.proname, p.proretset, p.prorettype = 'pg_catalog.void'::regtype, p.pronargdefaults,
               COALESCE(rc.relname, ''),
               ARRAY(SELECT COALESCE(p.proargnames[i], '')
                     FROM generate_series(1, COALESCE(array_length(p.proallargtypes, 1), p.pronargs)) i
                     WHERE p.proargmodes IS NULL OR p.proargmodes[i] IN ('i', 'b', 'v') ORDER BY i),
               ARRAY(SELECT format_type(p.proargtypes[i - 1], NULL) FROM generate_series(1, p.pronargs) i),
               ARRAY(SELECT (SELECT typcategory = 'A' FROM pg_type WHERE oid = p.proargtypes[i - 1])::text
                     FROM generate_series(1, p.pronargs) i),
               ARRAY(SELECT p.proargnames[i] FROM generate_series(1, array_length(p.proallargtypes, 1)) i
                     WHERE p.proargmodes[i] IN ('o', 'b', 't') ORDER BY i),
               ARRAY(SELECT format_type(p.proallargtypes[i], NULL) FROM generate_series(1, array_length(p.proallargtypes, 1)) i
                     WHERE p.proargmodes[i] IN ('o', 'b', 't') ORDER BY i),
               ARRAY(SELECT (SELECT typcategory = 'A' FROM pg_type WHERE oid = p.proallargtypes[i])::text
                     FROM generate_series(1, array_length(p.proallargtypes, 1)) i
                     WHERE p.proargmodes[i] IN ('o', 'b', 't') ORDER BY i)
        FROM pg_proc p
        JOIN pg_namespace n ON n.oid = p.pronamespace
        LEFT JOIN pg_type rt ON rt.oid = p.prorettype
        LEFT JOIN pg_class rc ON rc.oid = rt.typrelid AND rc.relnamespace = n.oid AND rc.relkind IN ('r', 'v')
        WHERE n.nspname = 'public' AND p.prokind = 'f'
          -- Functions that extensions installed into the schema are no remote procedures.
          AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                          AND d.deptype = 'e'))SQL");
    if (!fns.ok) {
        if (error)
            *error = fns.message;
        return false;
    }
    for (const auto& row : fns.rows) {
        FunctionInfo f;
        f.name = text(row[0]);
        f.returnsSet = text(row[1]) == QLatin1String("t");
        f.returnsVoid = text(row[2]) == QLatin1String("t");
        // pronargdefaults counts the trailing arguments that have defaults.
        f.defaults = text(row[3]).toInt();
        f.returnTable = text(row[4]);
        const QStringList names = parseNameArray(text(row[5]));
        // format_type names may contain commas ("numeric(10,2)") only with a typmod, which is NULL here.
        const QStringList types = parseNameArray(text(row[6]));
        // These flags are booleans cast with ::text, so they arrive as "true"/"false" rather than
        // "t"/"f", hence the comparison with "true" below.
        const QStringList arrays = parseNameArray(text(row[7]));
        // The list of types drives the loop. names.value(i) yields an empty string when no name
        // exists at that position.
        for (int i = 0; i < types.size(); ++i) {
            FunctionArg a {names.value(i), types[i], arrays.value(i) == QLatin1String("true"), false};
            a.isJson = isJsonType(a.type);
            f.args.append(a);
        }
        const QStringList outNames = parseNameArray(text(row[8]));
        const QStringList outTypes = parseNameArray(text(row[9]));
        const QStringList outArrays = parseNameArray(text(row[10]));
        f.result.name = f.name;
        // Result columns are collected only for set-returning functions, and only as far as both
        // the name list and the type list reach.
        for (int i = 0; f.returnsSet && i < outNames.size() && i < outTypes.size(); ++i) {
            ColumnInfo c {outNames[i], outTypes[i], outArrays.value(i) == QLatin1String("true"), false};
            c.isJson = isJsonType(c.type);
            f.result.index.insert(c.name, int(f.result.columns.size()));
            f.result.columns.append(c);
        }
        // A QMultiHash keeps overloads that share a name as separate entries.
        functions_.insert(f.name, f);
    }
    return true;
}

// constFind gives the first entry for the name, and a QMultiHash keeps equal keys together, so the
// loop stops at the first different key. An unknown name gives an empty list.
QList<const FunctionInfo*> Catalogue::functions(const QString& name) const
{
    QList<const FunctionInfo*> out;
    for (auto it = functions_.constFind(name); it != functions_.cend() && it.key() == name; ++it)
        out.append(&it.value());
    return out;
}

} // namespace tl::backend
