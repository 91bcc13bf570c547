#pragma once

#include "backend/gateway/catalogue.h"
#include "backend/gateway/pg.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl::backend {

struct RestError {
    int status = 400;
    QByteArray code;
    QString message;
    QString details;
    QString hint;
    QByteArray toJson() const;
};

struct SelectItem {
    enum class Kind { Star, Column, Embed };
    Kind kind = Kind::Column;
    QString alias;
    QString name;
    QString hint;
    QList<SelectItem> children;
};

struct Condition {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negate = false;
    QString column;
    QString op;
    QString value;
    QList<Condition> children;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

// What one request may ask for: each embed is a subquery per row, so a request naming hundreds
// of them would hold the database for many seconds. Over a cap the request gets a 400 at once.
struct RequestCaps {
    static constexpr int maxEmbeds = 20;
    static constexpr int maxEmbedDepth = 4;
    static constexpr int maxSelectItems = 150;
    static constexpr int maxFilterTerms = 50;
    static constexpr int maxOrderTerms = 10;
    static constexpr int maxListItems = 1000; // values of one "in" list
};
std::optional<RestError> checkCaps(
    const QList<SelectItem>& select, const QList<Condition>& conditions, const QList<OrderTerm>& order);

// PostgREST's URL grammar, parsed without touching the database.
std::optional<QList<SelectItem>> parseSelect(const QString& text, RestError* error);
std::optional<Condition> parseFilter(const QString& column, const QString& expr, RestError* error);
std::optional<Condition> parseLogic(bool isOr, bool negate, const QString& expr, RestError* error);
std::optional<QList<OrderTerm>> parseOrder(const QString& text, RestError* error);
QByteArray pgArrayLiteral(const QStringList& items);

// Turns parsed requests into SQL over catalogue names; every value becomes a bound parameter.
class SqlBuilder {
public:
    explicit SqlBuilder(const Catalogue& cat)
        : cat_(cat)
    {
    }

    PgParams& params() { return params_; }
    QString param(const PgValue& v);

    // "SELECT json, count, first FROM (SELECT <items> FROM <from> AS <alias> WHERE … ORDER … LIMIT …) _r"
    std::optional<QString> selectJson(const TableInfo& table, const QString& fromSql, const QString& alias,
        const QList<SelectItem>& items, const QString& whereSql, const QString& orderSql, const QString& limitSql,
        RestError* error);
    std::optional<QString> where(
        const TableInfo& table, const QString& alias, const QList<Condition>& conds, RestError* error);
    std::optional<QString> order(
        const TableInfo& table, const QString& alias, const QList<OrderTerm>& terms, RestError* error);
    QString newAlias() { return QStringLiteral("_a%1").arg(aliasCounter_++); }

private:
    std::optional<QString> selectList(
        const TableInfo& table, const QString& alias, const QList<SelectItem>& items, RestError* error);
    std::optional<QString> condition(
        const TableInfo& table, const QString& alias, const Condition& c, RestError* error);

    const Catalogue& cat_;
    PgParams params_;
    int aliasCounter_ = 0;
};

RestError columnNotFound(const QString& table, const QString& column);

} // namespace tl::backend
