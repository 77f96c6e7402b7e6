#include "Database.h"

#include "PairTable.h"
#include "Tokenizer.h"

namespace norix::server {

TStatement::TStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw TDbError(sqlite3_errmsg(db), sqlite3_errcode(db));
}

TStatement::~TStatement() {
    sqlite3_finalize(m_stmt);
}

TStatement::TStatement(TStatement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

TStatement& TStatement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw TDbError(sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    return *this;
}

TStatement& TStatement::bindUncopied(int index, std::string_view text) {
    if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) !=
        SQLITE_OK)
        throw TDbError(sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    return *this;
}

TStatement& TStatement::bind(int index, long long value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw TDbError(sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    return *this;
}

TStatement& TStatement::bindPairs(int index, const TPairs& pairs) {
    if (sqlite3_bind_pointer(m_stmt, index, const_cast<TPairs*>(&pairs), kPairsPointerType, nullptr) !=
        SQLITE_OK)
        throw TDbError(sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    return *this;
}

TStatement& TStatement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool TStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reset, so that the statement can be bound and run again after the caller rolled back.
    const std::string message = sqlite3_errmsg(m_db);
    const int code = sqlite3_errcode(m_db);
    sqlite3_reset(m_stmt);
    throw TDbError(message, code);
}

void TStatement::run() {
    while (step()) {
    }
    reset();
}

void TStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::string TStatement::textAt(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string(text, sqlite3_column_bytes(m_stmt, column)) : std::string();
}

TDatabase::TDatabase(const std::string& path, bool create, bool readOnly) {
    // Nothing reads SQLite's memory statistics; keeping them takes a global lock per allocation.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX; // one connection per thread
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
        sqlite3_close(m_db);
        throw TDbError(message + ": " + path);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    RegisterTokenizer(m_db);
    RegisterPairTable(m_db);
    if (!readOnly) {
        // Only a new, empty file takes it. Records of one to two kilobytes fill a 4 KiB page with
        // one or two rows; larger pages mean fewer page splits, log frames and system calls.
        if (create) exec("PRAGMA page_size=" + std::to_string(kPageSizeBytes));
        exec("PRAGMA journal_mode=WAL");
        // Checkpoints run every 1000 pages; after one the log file is cut back to this size.
        exec("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimitBytes));
    }
    exec("PRAGMA foreign_keys=ON");
}

TDatabase::~TDatabase() {
    sqlite3_close(m_db);
}

void TDatabase::exec(std::string_view sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : "SQL error";
        sqlite3_free(error);
        throw TDbError(message, rc);
    }
}

TTransaction::TTransaction(TDatabase& db) : m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
}

TTransaction::~TTransaction() {
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const TDbError&) {
        }
    }
}

void TTransaction::commit() {
    m_db.exec("COMMIT");
    m_done = true;
}

} // namespace norix::server
