#pragma once
// A table-valued function over pairs of numbers held by the caller: one INSERT ... SELECT FROM
// norix_pairs(?) writes a whole sorted buffer of links in a single statement, without a statement
// execution per row.

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace norix::server {

using TPairs = std::vector<std::pair<long long, long long>>;

/// Pointer type under which a TPairs is bound (sqlite3_bind_pointer).
inline constexpr const char* kPairsPointerType = "norix_pairs";

/// Registers norix_pairs(pairs) with columns `key` and `doc` on the connection.
void RegisterPairTable(sqlite3* db);

} // namespace norix::server
