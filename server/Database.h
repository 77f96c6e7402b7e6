#pragma once
// Thin RAII wrapper over one SQLite connection and its prepared statements.
// Every value reaches SQL through bind(); statement texts are constants of this program.
//
// Concurrency: each thread has its own connection; the store runs in WAL mode, so readers never
// wait for the writer. Every write is a short TTransaction (BEGIN IMMEDIATE takes the write lock
// first and waits for it up to the busy time-out) and no statement of the connection is still
// reading when it starts: a read snapshot that tries to become a write fails at once with
// SQLITE_BUSY instead of waiting, which is how concurrent sign-ins used to fail.

#include "PairTable.h"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norix::server {

/// How long a write waits for another connection's write to end.
inline constexpr int kBusyTimeoutMs = 10000;
/// Size the write-ahead log is cut back to after a checkpoint.
inline constexpr long long kWalSizeLimitBytes = 8 << 20;
/// Page size of a new database file.
inline constexpr int kPageSizeBytes = 16384;

/// Raised for every SQLite error; the message carries SQLite's own text, `code()` its result
/// code (SQLITE_FULL for a full disk).
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const std::string& message, int code = SQLITE_ERROR)
        : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class TStatement {
public:
    TStatement(sqlite3* db, std::string_view sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    TStatement(TStatement&& other) noexcept;

    /// Bind by 1-based index; text is copied by SQLite.
    TStatement& bind(int index, std::string_view text);
    TStatement& bind(int index, long long value);
    TStatement& bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    TStatement& bindNull(int index);
    /// Binds text without a copy: it must stay unchanged until the statement is reset (run()
    /// resets it), for example a temporary of the same expression as the run().
    TStatement& bindUncopied(int index, std::string_view text);
    /// Binds a buffer of pairs for norix_pairs(?); the buffer must outlive the statement's run.
    TStatement& bindPairs(int index, const TPairs& pairs);
    /// Advances; true while a row is available.
    bool step();
    /// Runs a statement that returns no rows.
    void run();
    void reset();

    long long intAt(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string textAt(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

class TDatabase {
public:
    /// Opens (and creates when asked) the database file; WAL mode, foreign keys on.
    TDatabase(const std::string& path, bool create, bool readOnly = false);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    void exec(std::string_view sql);
    TStatement prepare(std::string_view sql) { return TStatement(m_db, sql); }
    long long lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int changes() const { return sqlite3_changes(m_db); }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

/// Begins a transaction and rolls it back unless commit() was called.
class TTransaction {
public:
    explicit TTransaction(TDatabase& db);
    ~TTransaction();
    void commit();

private:
    TDatabase& m_db;
    bool m_done = false;
};

} // namespace norix::server
