#pragma once
// Fills a ClickHouse cluster from a literature store file: creates the local tables on every
// node (ClickHouse without ZooKeeper runs no DDL across a cluster) and the Distributed tables
// over them, then sends the records to their shards (id modulo the shard count, as the
// Distributed tables' sharding key says) in large blocks.

#include "ClickHouseClient.h"

#include <functional>
#include <string>
#include <vector>

namespace norix::server {

class TDatabase;

/// Which rows of a store a copy sends, and where.
struct TCopyScope {
    long long batch = 0;           ///< the batch column of every row sent
    long long orgsAfter = 0;       ///< organizations with a higher id only
    long long fundsAfter = 0;      ///< funds with a higher id only
    std::string suffix = "_local"; ///< the tables are NAME + suffix on each node
};

class TClusterLoader {
public:
    explicit TClusterLoader(const TClickHouseClient& client) : m_client(client) {}

    /// Creates every table on every node; refuses a cluster that holds records already.
    void createTables() const;
    /// Copies the records, value postings, tokens and knowledge-base names of the store file
    /// `path` as batch 0; `progress` gets the records sent so far. Returns the records sent.
    long long copyStore(const std::string& path, const std::function<void(long long)>& progress = {}) const;
    /// Copies every record row of `db` and the knowledge-base entries that `scope` names.
    long long copyRows(TDatabase& db, const TCopyScope& scope,
                       const std::function<void(long long)>& progress = {}) const;

private:
    const TClickHouseClient& m_client;
};

/// The names of the cluster's tables (each NAME_local on every node).
std::vector<std::string> ClusterTables();

/// Deletes the record rows of a store (records, their postings, links and full-text entries);
/// values, knowledge bases, words and import keys stay.
void DropRecordRows(TDatabase& db);

/// Empties the record tables of the store file `path` once its records are on the cluster: the
/// data folder keeps only the knowledge bases and the topic words, which its own look-ups read.
void KeepKnowledgeBasesOnly(const std::string& path);

} // namespace norix::server
