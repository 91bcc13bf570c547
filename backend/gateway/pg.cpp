/*
 * Wraps one blocking libpq connection and a scoped transaction over it. open stores the connection
 * string and applies session settings. exec binds every value as a text parameter, copies the
 * result into a PgResult of nullable byte arrays, and drops the handle when libpq reports the link
 * broken. The next exec then reconnects through ensureOpen with the stored string. PgTransaction
 * issues BEGIN on construction and ROLLBACK on destruction unless commit ran, retrying BEGIN once
 * after a connection-class failure.
 */
#include "backend/gateway/pg.h"

#include <libpq-fe.h>

namespace tl::backend {

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

bool PgConnection::open(const QString& conninfo, QString* error)
{
    // Kept even when the attempt fails, so ensureOpen can retry the same string later.
    conninfo_ = conninfo;
    if (conn_)
        PQfinish(conn_);
    conn_ = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    // These settings last only for the session, so every reconnect through open applies them
    // again; their results are not checked.
    exec("SET TimeZone = 'UTC'");
    // JIT compilation does not heed the statement time-out, and it is what made heavy requests
    // run for tens of seconds; short queries gain nothing from it.
    exec("SET jit = off");
    exec("SET statement_timeout = '10s'");
    return true;
}

bool PgConnection::isOpen() const
{
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::ensureOpen()
{
    if (isOpen())
        return true;
    // Empty only before any open call, when there is nothing to reconnect to.
    if (conninfo_.isEmpty())
        return false;
    return open(conninfo_);
}

int PgConnection::socket() const
{
    return conn_ ? PQsocket(conn_) : -1;
}

PgResult PgConnection::exec(const QByteArray& sql, const PgParams& params)
{
    PgResult r;
    // "08006" is the standard connection-failure SQLSTATE; PgTransaction's retry keys on the "08"
    // class prefix.
    if (!conn_ && !ensureOpen()) {
        r.sqlState = "08006";
        r.message = QStringLiteral("database unavailable");
        return r;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) {
        // Text parameters end at the first NUL: a value holding one would arrive cut short.
        if (p && p->contains('\0')) {
            r.sqlState = "22021";
            r.message = QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00");
            return r;
        }
        // An empty optional becomes a null pointer, which libpq sends as SQL NULL.
        values.push_back(p ? p->constData() : nullptr);
    }
    // Null types let the server infer each parameter's type; null lengths and formats mean all
    // parameters are text, and the final 0 asks for text results.
    PGresult* res
        = PQexecParams(conn_, sql.constData(), int(params.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        r.ok = true;
        const int nc = PQnfields(res);
        const int nr = PQntuples(res);
        for (int c = 0; c < nc; ++c)
            r.columns.append(QByteArray(PQfname(res, c)));
        r.rows.reserve(nr);
        for (int i = 0; i < nr; ++i) {
            std::vector<PgValue> row;
            row.reserve(nc);
            for (int c = 0; c < nc; ++c) {
                // SQL NULL becomes an empty optional, kept apart from an empty string.
                if (PQgetisnull(res, i, c))
                    row.emplace_back();
                else
                    row.emplace_back(QByteArray(PQgetvalue(res, i, c), PQgetlength(res, i, c)));
            }
            r.rows.push_back(std::move(row));
        }
    } else {
        auto field = [&](int code) { return QString::fromUtf8(PQresultErrorField(res, code)); };
        r.sqlState = QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        r.message = field(PG_DIAG_MESSAGE_PRIMARY);
        r.detail = field(PG_DIAG_MESSAGE_DETAIL);
        r.hint = field(PG_DIAG_MESSAGE_HINT);
        if (r.message.isEmpty())
            r.message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        // A failure with no SQLSTATE is reported as a connection failure, which is what lets
        // PgTransaction retry.
        if (r.sqlState.isEmpty())
            r.sqlState = "08006";
    }
    PQclear(res);
    // Dropping the handle here sends the next exec down the ensureOpen path.
    if (PQstatus(conn_) == CONNECTION_BAD) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    return r;
}

PgTransaction::PgTransaction(PgConnection& c)
    : c_(c)
{
    const PgResult r = c_.exec("BEGIN");
    begun_ = r.ok;
    // A server restart shows only on the next statement; nothing has run yet, so one retry is safe.
    if (!begun_ && r.sqlState.startsWith("08") && c_.ensureOpen())
        begun_ = c_.exec("BEGIN").ok;
}

PgTransaction::~PgTransaction()
{
    // Work never committed is rolled back when the object leaves scope, including on every early
    // return.
    if (begun_ && !done_)
        c_.exec("ROLLBACK");
}

PgResult PgTransaction::commit()
{
    // done_ is set before COMMIT runs, so even a failed commit is not followed by a ROLLBACK from
    // the destructor.
    done_ = true;
    return c_.exec("COMMIT");
}

} // namespace tl::backend
