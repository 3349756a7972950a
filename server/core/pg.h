// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vantrel::server::pg {

using Param = std::optional<std::string>;

/// One SQL statement with its bound text parameters ($1, $2, ...). Parameters are sent with
/// unspecified types, so the server infers them from the place they are used.
struct Statement {
    std::string sql;
    std::vector<Param> params;
    bool prepare = true; ///< keep a prepared statement per connection for this text
};

struct Error {
    std::string sqlstate;
    std::string message;
    std::string detail;
    std::string hint;
    bool connectionLost = false;
};

class Result {
public:
    Result() = default;
    explicit Result(pg_result *r);

    bool valid() const { return bool(m_result); }
    int rows() const;
    bool isNull(int row, int col) const;
    std::string text(int row, int col) const;
    long long affected() const;

private:
    std::shared_ptr<pg_result> m_result;
};

class Connection {
public:
    explicit Connection(std::string conninfo);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /// Connects or reconnects; returns an error text when the database cannot be reached.
    std::optional<std::string> ensureConnected();

    /// Sends all statements in one pipeline ending in one sync (one round trip, one implicit
    /// transaction unless the statements hold BEGIN). Returns the first error; `results` gets
    /// one entry per statement that ran.
    std::optional<Error> pipeline(const std::vector<Statement> &statements, std::vector<Result> &results);

    /// Runs one statement without parameters (BEGIN, COMMIT, ROLLBACK, ...).
    std::optional<Error> exec(const std::string &sql);

private:
    Error lastError(pg_result *r) const;
    void dropPreparedIfFull();

    std::string m_conninfo;
    pg_conn *m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_prepared;
    unsigned long m_nextStatement = 0;
};

class Pool;

/// A connection borrowed from a pool for the duration of one request.
class Lease {
public:
    Lease(Pool &pool, std::unique_ptr<Connection> conn);
    ~Lease();
    Lease(Lease &&) = default;
    Connection *operator->() { return m_conn.get(); }
    Connection &operator*() { return *m_conn; }

private:
    Pool *m_pool;
    std::unique_ptr<Connection> m_conn;
};

class Pool {
public:
    Pool(std::string conninfo, int size);

    Lease acquire();

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> conn);

    std::string m_conninfo;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

}
