#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tl::backend {

class PgConnection;

struct ColumnInfo {
    QString name;
    QString type; // format_type() of the column, for casts
    bool isArray = false;
    bool isJson = false;
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    QHash<QString, int> index;
    const ColumnInfo* column(const QString& n) const
    {
        auto it = index.find(n);
        return it == index.end() ? nullptr : &columns[*it];
    }
};

struct ForeignKey {
    QString name;
    QString fromTable;
    QStringList fromColumns;
    QString toTable;
    QStringList toColumns;
};

struct FunctionArg {
    QString name;
    QString type;
    bool isArray = false;
    bool isJson = false;
};

struct FunctionInfo {
    QString name;
    QList<FunctionArg> args;
    int defaults = 0; // trailing arguments that may be left out
    bool returnsSet = false;
    bool returnsVoid = false;
    QString returnTable; // set when the result rows are rows of a public table
    TableInfo result; // the named result columns of a function returning a table of its own
};

// What the REST layer may name: tables, views and functions of the public schema, read once
// from the database catalogue. Nothing from a request reaches SQL unless it matches here.
class Catalogue {
public:
    bool load(PgConnection& db, QString* error);

    const TableInfo* table(const QString& name) const
    {
        auto it = tables_.find(name);
        return it == tables_.end() ? nullptr : &*it;
    }
    QList<const FunctionInfo*> functions(const QString& name) const;
    const QList<ForeignKey>& foreignKeys() const { return fks_; }

private:
    QHash<QString, TableInfo> tables_;
    QList<ForeignKey> fks_;
    QMultiHash<QString, FunctionInfo> functions_;
};

QString quoteIdent(const QString& name);

} // namespace tl::backend
