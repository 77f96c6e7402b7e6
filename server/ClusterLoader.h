#pragma once
// Fills a ClickHouse cluster from a literature store file: creates the local tables on every
// node (ClickHouse without ZooKeeper runs no DDL across a cluster) and the Distributed tables
// over them, then sends the records to their shards (id modulo the shard count, as the
// Distributed tables' sharding key says) in large blocks.

#include "ClickHouseClient.h"

#include <functional>
#include <string>

namespace norix::server {

class TClusterLoader {
public:
    explicit TClusterLoader(const TClickHouseClient& client) : m_client(client) {}

    /// Creates every table on every node; refuses a cluster that holds records already.
    void createTables() const;
    /// Copies the records, value postings, tokens, completion words and translations of the
    /// store file `path`; `progress` gets the records sent so far. Returns the records sent.
    long long copyStore(const std::string& path, const std::function<void(long long)>& progress = {}) const;

private:
    const TClickHouseClient& m_client;
};

/// Empties the record tables of the store file `path` once its records are on the cluster: the
/// data folder keeps only the knowledge bases and the topic words, which its own look-ups read.
void KeepKnowledgeBasesOnly(const std::string& path);

} // namespace norix::server
