/*
 * Publishes each import's records from the local store file to the ClickHouse cluster as one
 * numbered batch, through a hook that the store writer runs before it commits. attach first
 * removes partitions of batches newer than the one the file records as committed, left by an
 * import that failed, and continues record ids after the cluster's highest. publish fills _stage
 * tables on every node, moves the batch's partition into the _local tables, and then, through the
 * same database, records the batch number and deletes the file's record rows.
 */
#include "ClusterPublisher.h"

#include "ClickHouseText.h"
#include "Database.h"
#include "StoreWriter.h"
#include "TextUtil.h"

namespace norix::server {

namespace {

/// The store file's meta key of the last batch that an import committed.
constexpr const char* kBatchKey = "cluster-batch";

// Returns 0 when meta holds no row, so the first import publishes batch 1.
long long CommittedBatch(TDatabase& db) {
    auto st = db.prepare("SELECT value FROM meta WHERE key = ?1");
    st.bind(1, kBatchKey);
    long long batch = 0;
    if (st.step()) ParseInt(st.textAt(0), batch);
    return batch;
}

} // namespace

TClusterPublisher::TClusterPublisher(std::vector<std::string> shards)
    : m_client(std::move(shards)), m_loader(m_client) {}

// The first field of the first answer row as an integer. An empty or non-numeric answer throws
// instead of passing 0 on.
long long TClusterPublisher::single(const std::string& sql) const {
    const auto rows = m_client.select(sql);
    long long n = 0;
    if (rows.empty() || rows[0].empty() || !ParseInt(rows[0][0], n))
        throw std::runtime_error("ClickHouse: no answer to " + sql);
    return n;
}

void TClusterPublisher::attach(TStoreWriter& writer) {
    m_writer = &writer;
    dropBatchesAfter(CommittedBatch(writer.database()));
    // New records continue after the cluster's highest id, so they never reuse an id that is
    // already published.
    writer.startDocIdsAt(single("SELECT max(id) FROM doc") + 1);
    writer.setBeforeCommit([this](TDatabase& db) { publish(db); });
}

// Partitions are batch numbers because every table is PARTITION BY batch. For example, with
// committed 3 and active partitions 0 to 5, batches 4 and 5 are dropped on that shard.
void TClusterPublisher::dropBatchesAfter(long long committed) const {
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
        for (const std::string& table : ClusterTables())
            for (const auto& row : m_client.selectOn(
                     shard, "SELECT DISTINCT partition FROM system.parts WHERE database = currentDatabase() "
                            "AND table = " +
                                SqlString(table + "_local") + " AND active")) {
                long long batch = 0;
                if (!row.empty() && ParseInt(row[0], batch) && batch > committed)
                    m_client.execute(shard, "ALTER TABLE " + table + "_local DROP PARTITION " +
                                                std::to_string(batch));
            }
}

void TClusterPublisher::dropBatch(long long batch) const {
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
        for (const std::string& table : ClusterTables()) {
            // Each node and table is tried on its own, so one failure does not stop the others
            // from being cleaned.
            try {
                m_client.execute(shard,
                                 "ALTER TABLE " + table + "_local DROP PARTITION " + std::to_string(batch));
            } catch (const std::exception&) {
                // The next import drops it there (dropBatchesAfter).
            }
        }
}

void TClusterPublisher::dropStaging() const {
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
        for (const std::string& table : ClusterTables()) {
            try {
                m_client.execute(shard, "DROP TABLE IF EXISTS " + table + "_stage");
            } catch (const std::exception&) {
                // A node that is down keeps its staging table; the next import replaces it.
            }
        }
}

void TClusterPublisher::publish(TDatabase& db) {
    const long long committed = CommittedBatch(db);
    dropBatchesAfter(committed);
    const long long batch = committed + 1;
    TCopyScope scope;
    scope.batch = batch;
    // Knowledge-base entries are sent only when their id is above the highest one already on the
    // cluster.
    scope.orgsAfter = single("SELECT max(id) FROM org_local");
    scope.fundsAfter = single("SELECT max(id) FROM fund_local");
    // Rows go to staging tables and stay unseen until the partition is attached.
    scope.suffix = "_stage";
    long long lastDoc = 0;
    {
        auto st = db.prepare("SELECT coalesce(max(id), 0) FROM doc");
        if (st.step()) lastDoc = st.intAt(0);
    }
    try {
        for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
            for (const std::string& table : ClusterTables()) {
                // Dropping first replaces a staging table left behind by a node that was down
                // during an earlier import.
                m_client.execute(shard, "DROP TABLE IF EXISTS " + table + "_stage");
                m_client.execute(shard, "CREATE TABLE " + table + "_stage AS " + table + "_local");
            }
        m_loader.copyRows(db, scope);
        // Every node holds the whole batch now; attaching it is a move of files on each.
        for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
            for (const std::string& table : ClusterTables())
                m_client.execute(shard, "ALTER TABLE " + table + "_local ATTACH PARTITION " +
                                            std::to_string(batch) + " FROM " + table + "_stage");
    } catch (...) {
        // The attach may have succeeded on some nodes, so the batch's partition is dropped
        // everywhere it got to.
        dropBatch(batch);
        dropStaging();
        throw;
    }
    dropStaging();
    // The records are on the cluster: the file keeps what the folder serves itself, and the
    // batch that the cluster may show.
    auto mark = db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    mark.bind(1, kBatchKey).bind(2, std::to_string(batch)).run();
    DropRecordRows(db);
    // When the import added no records, lastDoc is 0 and the start set by attach stays.
    if (lastDoc > 0) m_writer->startDocIdsAt(lastDoc + 1);
}

} // namespace norix::server
