#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct pg_conn;

namespace tl::backend {

using PgValue = std::optional<QByteArray>;
using PgParams = std::vector<PgValue>;

struct PgResult {
    bool ok = false;
    QByteArray sqlState;
    QString message;
    QString detail;
    QString hint;
    QList<QByteArray> columns;
    std::vector<std::vector<PgValue>> rows;

    // The first column of the first row, or nothing.
    PgValue scalar() const { return rows.empty() || rows[0].empty() ? PgValue {} : rows[0][0]; }
};

// One libpq connection; every call blocks. Values always travel as bound text parameters.
class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool open(const QString& conninfo, QString* error = nullptr);
    bool isOpen() const;
    // Reconnects when the server closed the connection (for instance after a restart).
    bool ensureOpen();
    PgResult exec(const QByteArray& sql, const PgParams& params = {});
    int socket() const;
    pg_conn* raw() const { return conn_; }

private:
    pg_conn* conn_ = nullptr;
    QString conninfo_;
};

// Runs a block of statements in one transaction: commit when the block returns true.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& c);
    ~PgTransaction();
    bool begun() const { return begun_; }
    PgResult commit();

private:
    PgConnection& c_;
    bool begun_ = false;
    bool done_ = false;
};

} // namespace tl::backend
