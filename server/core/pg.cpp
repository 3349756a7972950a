// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pg.h"

#include <cstdlib>
#include <libpq-fe.h>

namespace vantrel::server::pg {

namespace {
// Number of distinct prepared statements kept per connection before all of them are deallocated.
constexpr std::size_t kMaxPrepared = 2000;

// Empty when the result has no such diagnostic field.
std::string field(const PGresult *r, int code)
{
    const char *v = PQresultErrorField(r, code);
    return v ? std::string(v) : std::string();
}
}

// Takes ownership of the PGresult, which is released with PQclear; a null result is allowed and
// reads as empty.
Result::Result(pg_result *r)
    : m_result(r, PQclear)
{
}

int Result::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

// A null result or an out-of-range row or column counts as SQL NULL. Since text() also returns ""
// for NULL, callers can tell NULL from an empty string only through isNull.
bool Result::isNull(int row, int col) const
{
    return !m_result || row >= PQntuples(m_result.get()) || col >= PQnfields(m_result.get())
        || PQgetisnull(m_result.get(), row, col);
}

std::string Result::text(int row, int col) const
{
    if (isNull(row, col))
        return {};
    // Copying with the length keeps any zero bytes inside the value.
    return std::string(PQgetvalue(m_result.get(), row, col), PQgetlength(m_result.get(), row, col));
}

long long Result::affected() const
{
    if (!m_result)
        return 0;
    const char *t = PQcmdTuples(m_result.get());
    // PQcmdTuples gives "" for commands without a row count, which reads as 0.
    return t && *t ? std::atoll(t) : 0;
}

Connection::Connection(std::string conninfo)
    : m_conninfo(std::move(conninfo))
{
}

Connection::~Connection()
{
    if (m_conn)
        PQfinish(m_conn);
}

// Returns nothing when connected and the libpq message otherwise. A new session has none of the
// old prepared statements, so the name map is cleared before reconnecting. The session time zone
// is set on each new connection, and that command's result is ignored.
std::optional<std::string> Connection::ensureConnected()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return std::nullopt;
    if (m_conn)
        PQfinish(m_conn);
    m_prepared.clear();
    m_conn = PQconnectdb(m_conninfo.c_str());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        // Strips libpq's trailing newlines and spaces so the message fits on one line.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        return message;
    }
    // Timestamps are rendered in UTC, as the hosted service does.
    PGresult *r = PQexec(m_conn, "set timezone = 'UTC'");
    PQclear(r);
    return std::nullopt;
}

// Prefers the diagnostic fields of r and falls back to the connection's message when there is no
// primary message. A missing connection, or one not in CONNECTION_OK, marks the error as
// connectionLost.
Error Connection::lastError(pg_result *r) const
{
    Error e;
    if (r) {
        e.sqlstate = field(r, PG_DIAG_SQLSTATE);
        e.message = field(r, PG_DIAG_MESSAGE_PRIMARY);
        e.detail = field(r, PG_DIAG_MESSAGE_DETAIL);
        e.hint = field(r, PG_DIAG_MESSAGE_HINT);
    }
    if (e.message.empty()) {
        e.message = m_conn ? PQerrorMessage(m_conn) : "no connection";
        while (!e.message.empty() && e.message.back() == '\n')
            e.message.pop_back();
    }
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        e.connectionLost = true;
    return e;
}

// Called at the start of each pipeline. It deallocates every server-side prepared statement and
// forgets their names, so later statements are prepared again under new names, because
// m_nextStatement keeps counting.
void Connection::dropPreparedIfFull()
{
    if (m_prepared.size() < kMaxPrepared)
        return;
    PGresult *r = PQexec(m_conn, "deallocate all");
    PQclear(r);
    m_prepared.clear();
}

// A failed connect is reported with SQLSTATE 08006 and connectionLost set. The Result wrapper
// clears the PGresult on every return path.
std::optional<Error> Connection::exec(const std::string &sql)
{
    if (auto err = ensureConnected())
        return Error{"08006", *err, {}, {}, true};
    PGresult *raw = PQexec(m_conn, sql.c_str());
    Result r(raw);
    const auto status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return std::nullopt;
    return lastError(raw);
}

// Sends every statement, then one sync, then reads the results back in the same order. results
// holds only the successful results, in order, so after a failure it is shorter than statements;
// the return value is the first real error.
std::optional<Error> Connection::pipeline(const std::vector<Statement> &statements, std::vector<Result> &results)
{
    results.clear();
    if (auto err = ensureConnected())
        return Error{"08006", *err, {}, {}, true};
    dropPreparedIfFull();

    struct Sent {
        std::string preparedName; // non-empty when a Parse for a new name went first
        bool newlyPrepared = false;
    };
    std::vector<Sent> sent;
    sent.reserve(statements.size());

    if (PQenterPipelineMode(m_conn) != 1)
        return lastError(nullptr);

    // After a failed send or a missing result the protocol state is unknown, so the connection is
    // closed and its prepared names are forgotten; the next call reconnects.
    auto abandon = [&]() {
        Error e = lastError(nullptr);
        PQfinish(m_conn);
        m_conn = nullptr;
        m_prepared.clear();
        e.connectionLost = true;
        return e;
    };

    for (const auto &st : statements) {
        std::vector<const char *> values;
        values.reserve(st.params.size());
        for (const auto &p : st.params)
            values.push_back(p ? p->c_str() : nullptr);
        const int n = static_cast<int>(values.size());
        Sent s;
        int ok = 0;
        // Prepared statements are keyed by their SQL text. A new one sends Parse under a fresh
        // name ("v1", "v2", …) ahead of its execution in the same pipeline, and the name is
        // remembered only once that Parse succeeds.
        if (st.prepare) {
            auto it = m_prepared.find(st.sql);
            if (it == m_prepared.end()) {
                s.preparedName = "v" + std::to_string(++m_nextStatement);
                s.newlyPrepared = true;
                if (PQsendPrepare(m_conn, s.preparedName.c_str(), st.sql.c_str(), n, nullptr) != 1)
                    return abandon();
            } else {
                s.preparedName = it->second;
            }
            ok = PQsendQueryPrepared(m_conn, s.preparedName.c_str(), n, values.data(), nullptr, nullptr, 0);
        } else {
            ok = PQsendQueryParams(m_conn, st.sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
        }
        if (ok != 1)
            return abandon();
        sent.push_back(std::move(s));
    }
    if (PQpipelineSync(m_conn) != 1)
        return abandon();

    std::optional<Error> firstError;
    auto consumeUntilNull = [&]() {
        while (PGresult *extra = PQgetResult(m_conn))
            PQclear(extra);
    };

    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A new statement's Parse result comes first, followed by a null that ends it; both are
        // consumed before the execution result is read.
        if (sent[i].newlyPrepared) {
            PGresult *prep = PQgetResult(m_conn);
            const bool prepared = prep && PQresultStatus(prep) == PGRES_COMMAND_OK;
            // After the first error the server skips the remaining statements until the sync and
            // reports them as PGRES_PIPELINE_ABORTED; those are not counted as errors of their
            // own.
            if (!prepared && !firstError && prep && PQresultStatus(prep) != PGRES_PIPELINE_ABORTED)
                firstError = lastError(prep);
            if (prepared)
                m_prepared.emplace(statements[i].sql, sent[i].preparedName);
            if (!prep)
                return abandon();
            PQclear(prep);
            consumeUntilNull();
        }
        PGresult *raw = PQgetResult(m_conn);
        if (!raw)
            return abandon();
        Result result(raw);
        const auto status = PQresultStatus(raw);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            results.push_back(result);
        } else if (status != PGRES_PIPELINE_ABORTED && !firstError) {
            firstError = lastError(raw);
        }
        // Each query's results end with a null from PQgetResult; draining to that null lines up
        // the next read.
        consumeUntilNull();
    }
    // The sync marker.
    PGresult *sync = PQgetResult(m_conn);
    // No sync result here means the stream is broken.
    if (!sync)
        return abandon();
    PQclear(sync);
    if (PQexitPipelineMode(m_conn) != 1)
        return abandon();
    // A statement error can arrive together with a dropped connection; marking it lets callers
    // tell the two cases apart.
    if (firstError && PQstatus(m_conn) != CONNECTION_OK)
        firstError->connectionLost = true;
    return firstError;
}

Lease::Lease(Pool &pool, std::unique_ptr<Connection> conn)
    : m_pool(&pool)
    , m_conn(std::move(conn))
{
}

// A lease whose connection has been moved out returns nothing to the pool.
Lease::~Lease()
{
    if (m_conn)
        m_pool->release(std::move(m_conn));
}

// Connections are only constructed here; each one connects on first use through ensureConnected.
Pool::Pool(std::string conninfo, int size)
    : m_conninfo(std::move(conninfo))
{
    for (int i = 0; i < size; ++i)
        m_idle.push_back(std::make_unique<Connection>(m_conninfo));
}

// Blocks until a connection is idle, then hands out the one most recently released.
Lease Pool::acquire()
{
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return !m_idle.empty(); });
    auto conn = std::move(m_idle.back());
    m_idle.pop_back();
    return Lease(*this, std::move(conn));
}

void Pool::release(std::unique_ptr<Connection> conn)
{
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(conn));
    }
    // Notifies after the lock is released, so the woken waiter can take the mutex right away.
    m_available.notify_one();
}

}
