#pragma once
// The records one expression matched, written once to a small table on every node (id, db,
// year, rn) with a Distributed table over them on the first node. The requests that follow a
// count (a record page, its facet groups, a report's chapters) read these rows instead of
// evaluating the expression over every record again. The tables are MergeTree tables: a node
// that restarts still has them, so a kept result never turns empty behind the service's back.

#include "ClickHouseClient.h"

#include <string>

namespace norix::server {

class TClusterHitTable {
public:
    /// Evaluates `condition` (a condition over record rows) on every node at once. Throws what
    /// the client throws (TStoreUnavailable when a node is down), having dropped what it made.
    /// `client` must outlive the table.
    TClusterHitTable(const TClickHouseClient& client, const std::string& condition);
    /// Drops the tables wherever it can; a node that is down keeps its table (a few rows).
    ~TClusterHitTable();
    TClusterHitTable(const TClusterHitTable&) = delete;
    TClusterHitTable& operator=(const TClusterHitTable&) = delete;

    /// The table on each node.
    const std::string& local() const { return m_local; }
    /// The Distributed table over them, on the first node.
    const std::string& all() const { return m_all; }

private:
    void drop() const noexcept;

    const TClickHouseClient& m_client;
    std::string m_local;
    std::string m_all;
};

} // namespace norix::server
