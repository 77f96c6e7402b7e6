#pragma once
// Imports into a data folder whose records live on a cluster: the import runs on the folder's
// store file as it does everywhere (duplicates, knowledge bases, completion words), and each
// file's new records go to the cluster inside its transaction, as one batch. The batch is
// written to staging tables on every node first and then attached to the served tables, one
// partition per table; when anything fails, what was attached is dropped again and the file's
// transaction rolls back, so a file is on the cluster whole or not at all.

#include "ClickHouseClient.h"
#include "ClusterLoader.h"

#include <string>
#include <vector>

namespace norix::server {

class TDatabase;
class TStoreWriter;

class TClusterPublisher {
public:
    explicit TClusterPublisher(std::vector<std::string> shards);

    /// Makes `writer` number records after the cluster's and send them at each commit;
    /// `writer` must outlive the publisher's use.
    void attach(TStoreWriter& writer);

private:
    /// Sends the store's record rows (all of them are new) as the next batch, then removes
    /// them from the store file.
    void publish(TDatabase& db);
    /// Batches of failed imports that a node kept (it was down when they were dropped).
    void dropBatchesAfter(long long committed) const;
    /// Drops one batch everywhere it can; a node that is down keeps it until the next import.
    void dropBatch(long long batch) const;
    void dropStaging() const;
    /// The number that a one-row query answers on the first node.
    long long single(const std::string& sql) const;

    TClickHouseClient m_client;
    TClusterLoader m_loader;
    TStoreWriter* m_writer = nullptr;
};

} // namespace norix::server
