#pragma once
// The hit tables of the last few expressions a cluster store evaluated. The dialogs ask for a
// count, then a record page and its facet groups of one expression; on a cluster each would
// otherwise evaluate it over every record again.

#include "ClusterHitTable.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace norix::server {

class TClusterHitCache {
public:
    /// Keeps at most `capacity` tables, the least recently used leaving first. A table leaves
    /// the cluster when the last of its users lets it go.
    explicit TClusterHitCache(size_t capacity) : m_capacity(capacity) {}

    /// The hits of `condition` over the records of `generation` (the store's import
    /// generation: an import makes every kept table stale), evaluated now when none is kept.
    /// Throws what the evaluation throws; nothing is kept then.
    std::shared_ptr<const TClusterHitTable> hits(const TClickHouseClient& client,
                                                 const std::string& condition, long long generation);

private:
    std::shared_ptr<const TClusterHitTable> find(const std::string& key);

    size_t m_capacity;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::shared_ptr<const TClusterHitTable>>>
        m_entries; ///< most recent first
};

} // namespace norix::server
