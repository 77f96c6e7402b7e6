/*
 * Implements norix_pairs as an eponymous SQLite virtual table. The caller binds a pointer to its
 * own TPairs under kPairsPointerType, BestIndex insists on that argument, and Filter stores the
 * pointer in a cursor. Next, Column and Eof then walk the vector by index, giving one (key, doc)
 * row per pair. The cursor reads the caller's vector through that pointer, so the vector must stay
 * alive and unchanged while the statement runs.
 */
#include "PairTable.h"

#include <cstddef>
#include <new>

namespace norix::server {

namespace {

enum TColumn { kKey, kDoc, kPairsArg };

struct TCursor {
    sqlite3_vtab_cursor base{};
    const TPairs* pairs = nullptr;
    std::size_t at = 0;
};

// The hidden pairs column is what lets norix_pairs(?) pass its argument as an equality constraint
// on that column; the table struct is zeroed so its error-message pointer starts out null.
int Connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(key INTEGER, doc INTEGER, pairs HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table) return SQLITE_NOMEM;
    **table = sqlite3_vtab{};
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Without its argument the function has nothing to list.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kPairsArg || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // When the argument is not usable in this plan, the plan is refused, so SQLite must choose
        // one in which the bound value is supplied.
        if (!c.usable) return SQLITE_CONSTRAINT;
        // argvIndex 1 delivers the argument to Filter as argv[0]; omit stops SQLite from testing
        // it again on every row.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1000;
        return SQLITE_OK;
    }
    return SQLITE_CONSTRAINT;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    // TCursor begins with the SQLite cursor struct, so the base pointer handed out here is cast
    // back to TCursor in the other callbacks.
    auto* c = new (std::nothrow) TCursor;
    if (!c) return SQLITE_NOMEM;
    *cursor = &c->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<TCursor*>(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<TCursor*>(cursor);
    c->pairs =
        argc > 0 ? static_cast<const TPairs*>(sqlite3_value_pointer(argv[0], kPairsPointerType)) : nullptr;
    c->at = 0;
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<TCursor*>(cursor)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<TCursor*>(cursor);
    return !c->pairs || c->at >= c->pairs->size();
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    const auto* c = reinterpret_cast<TCursor*>(cursor);
    // SQLite asks for columns only while Eof is false, so pairs is set and at is in range here.
    const auto& pair = (*c->pairs)[c->at];
    if (column == kKey)
        sqlite3_result_int64(context, pair.first);
    else if (column == kDoc)
        sqlite3_result_int64(context, pair.second);
    else
        sqlite3_result_null(context);
    return SQLITE_OK;
}

int RowId(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<TCursor*>(cursor)->at);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.xConnect = Connect; // eponymous only: no xCreate
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = RowId;
    return m;
}

const sqlite3_module kModule = MakeModule();

} // namespace

void RegisterPairTable(sqlite3* db) {
    sqlite3_create_module(db, "norix_pairs", &kModule, nullptr);
}

} // namespace norix::server
