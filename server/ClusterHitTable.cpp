#include "ClusterHitTable.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <random>

namespace norix::server {

namespace {

/// A name no other process gives its tables: services of several data folders, or a service
/// and a benchmark, may share one cluster.
std::string UniqueName() {
    static const unsigned long long process = [] {
        std::random_device random;
        return (static_cast<unsigned long long>(random()) << 32) ^ random();
    }();
    static std::atomic<unsigned long long> next{0};
    char name[64];
    std::snprintf(name, sizeof name, "hits_%016llx_%llu", process, next.fetch_add(1));
    return name;
}

} // namespace

TClusterHitTable::TClusterHitTable(const TClickHouseClient& client, const std::string& condition)
    : m_client(client), m_local(UniqueName()), m_all(m_local + "_all") {
    // Ordered by database: a page or a count inside some databases reads only their rows.
    const std::string create = "CREATE TABLE " + m_local +
                               " ENGINE = MergeTree ORDER BY (db, id) AS SELECT id, db, year, rn FROM "
                               "doc_local WHERE " +
                               condition;
    std::vector<std::future<void>> nodes;
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard)
        nodes.push_back(
            std::async(std::launch::async, [this, shard, &create] { m_client.execute(shard, create); }));
    try {
        // Every node is waited for before a failure leaves: each may still be writing its table.
        std::exception_ptr failure;
        for (auto& node : nodes) {
            try {
                node.get();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        m_client.execute(0, "CREATE TABLE " + m_all + " AS " + m_local +
                                " ENGINE = Distributed(norix, currentDatabase(), " + m_local + ")");
    } catch (...) {
        drop();
        throw;
    }
}

TClusterHitTable::~TClusterHitTable() {
    drop();
}

void TClusterHitTable::drop() const noexcept {
    // A node that is down keeps its copy; it holds only this expression's record numbers.
    try {
        m_client.execute(0, "DROP TABLE IF EXISTS " + m_all);
    } catch (...) {
    }
    for (size_t shard = 0; shard < m_client.shardCount(); ++shard) {
        try {
            m_client.execute(shard, "DROP TABLE IF EXISTS " + m_local);
        } catch (...) {
        }
    }
}

} // namespace norix::server
