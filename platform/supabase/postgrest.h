#pragma once

#include "platform/supabase/client_core.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>

namespace tl::supabase {

// One value of a filter, written as the REST API expects it (texts as they are, numbers in
// their shortest form, true/false, null).
class FilterValue {
public:
    FilterValue(const QString& text)
        : text_(text)
    {
    }
    FilterValue(const char* text)
        : text_(QString::fromUtf8(text))
    {
    }
    FilterValue(QStringView text)
        : text_(text.toString())
    {
    }
    FilterValue(int number)
        : text_(QString::number(number))
    {
    }
    FilterValue(qint64 number)
        : text_(QString::number(number))
    {
    }
    FilterValue(double number)
        : text_(numberText(number))
    {
    }
    FilterValue(bool flag)
        : text_(flag ? QStringLiteral("true") : QStringLiteral("false"))
    {
    }
    FilterValue(std::nullptr_t)
        : text_(QStringLiteral("null"))
    {
    }
    FilterValue(const QJsonValue& value);

    const QString& text() const { return text_; }

    // Whole numbers without a fraction or exponent (an integer column accepts them); others in
    // the shortest form that reads back as the same double, so 0.1 matches a numeric 0.1.
    static QString numberText(double number);

private:
    QString text_;
};

struct OrderOptions {
    bool ascending = true;
    std::optional<bool> nullsFirst; // unset: the database's default
    QString referencedTable; // order rows of an embedded resource
};

struct TableOption {
    QString referencedTable;
};

struct InsertOptions {
    // Off: keys missing from some objects of a bulk insert take the column default.
    bool defaultToNull = true;
};

struct UpsertOptions {
    QString onConflict; // "message_id,user_id"
    bool ignoreDuplicates = false;
    bool defaultToNull = true;
};

// A request to the database REST API, built step by step and run by co_await (or execute()).
// The result is the answer as JSON: an array of rows, one row object after single(),
// the row or null after maybeSingle(), null for a write without select(), or an RPC's result.
class PostgrestQuery {
public:
    PostgrestQuery(std::shared_ptr<const ClientCore> core, QString path, QByteArray method);

    // Filters. Values are encoded by the builder; never paste them into the column name.
    PostgrestQuery& eq(const QString& column, const FilterValue& value);
    PostgrestQuery& neq(const QString& column, const FilterValue& value);
    PostgrestQuery& gt(const QString& column, const FilterValue& value);
    PostgrestQuery& gte(const QString& column, const FilterValue& value);
    PostgrestQuery& lt(const QString& column, const FilterValue& value);
    PostgrestQuery& lte(const QString& column, const FilterValue& value);
    PostgrestQuery& like(const QString& column, const QString& pattern);
    PostgrestQuery& ilike(const QString& column, const QString& pattern);
    PostgrestQuery& is(const QString& column, const FilterValue& value); // null, true, false
    PostgrestQuery& in(const QString& column, const QList<FilterValue>& values);
    PostgrestQuery& in(const QString& column, const QStringList& values);
    PostgrestQuery& contains(const QString& column, const QStringList& values); // array column "cs"
    // "(a.eq.1,b.is.null)"; quote outside values with quotePostgrestValue().
    PostgrestQuery& or_(const QString& filters, const TableOption& option = {});
    PostgrestQuery& not_(const QString& column, const QString& op, const FilterValue& value);
    PostgrestQuery& filter(const QString& column, const QString& op, const FilterValue& value);
    PostgrestQuery& match(const QJsonObject& equalities);

    PostgrestQuery& order(const QString& column, const OrderOptions& options = {});
    PostgrestQuery& limit(qint64 count, const TableOption& option = {});
    PostgrestQuery& range(qint64 from, qint64 to, const TableOption& option = {});

    // After a write: return the written rows with these columns.
    PostgrestQuery& select(const QString& columns = QStringLiteral("*"));
    PostgrestQuery& single();
    PostgrestQuery& maybeSingle();
    // Gives up (TimeoutError) when the answer has not begun within `ms`.
    PostgrestQuery& timeout(int ms);

    // The method, URL (path and encoded query) and headers this query sends, bearer aside.
    QByteArray method() const { return method_; }
    QByteArray encodedQuery() const;
    QUrl url() const;

    QCoro::Task<QJsonValue> execute() const;

    struct Awaiter {
        QCoro::Task<QJsonValue> task;
        bool await_ready() const noexcept { return task.isReady(); }
        void await_suspend(std::coroutine_handle<> awaiting) { task.operator co_await().await_suspend(awaiting); }
        QJsonValue await_resume() { return task.operator co_await().await_resume(); }
    };
    Awaiter operator co_await() const { return Awaiter {execute()}; }

private:
    friend class PostgrestTable;
    friend class SupabaseClient;
    enum class Shape { Rows, Single, MaybeSingle };

    static QCoro::Task<QJsonValue> run(PostgrestQuery query);
    void append(const QString& key, const QString& value);
    void addPrefer(const QString& token);

    std::shared_ptr<const ClientCore> core_;
    QString path_;
    QByteArray method_;
    QList<QPair<QString, QString>> params_;
    QStringList prefer_;
    std::optional<QJsonValue> body_;
    Shape shape_ = Shape::Rows;
    bool isRpc_ = false;
    int timeoutMs_ = 0;
};

// from(table): the entry of the builder.
class PostgrestTable {
public:
    PostgrestTable(std::shared_ptr<const ClientCore> core, QString table);

    // Columns with embedded resources, foreign-key hints and aliases:
    // "*, creator:profiles!tasks_created_by_fkey(id, display_name)".
    PostgrestQuery select(const QString& columns = QStringLiteral("*")) const;
    // One object or an array of objects (bulk).
    PostgrestQuery insert(const QJsonValue& values, const InsertOptions& options = {}) const;
    PostgrestQuery update(const QJsonObject& values) const;
    PostgrestQuery upsert(const QJsonValue& values, const UpsertOptions& options = {}) const;
    PostgrestQuery delete_() const;

private:
    PostgrestQuery make(QByteArray method) const;

    std::shared_ptr<const ClientCore> core_;
    QString table_;
};

} // namespace tl::supabase
