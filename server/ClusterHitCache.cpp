#include "ClusterHitCache.h"

#include <algorithm>

namespace norix::server {

std::shared_ptr<const TClusterHitTable> TClusterHitCache::find(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first != key) continue;
        std::rotate(m_entries.begin(), it, it + 1);
        return m_entries.front().second;
    }
    return nullptr;
}

std::shared_ptr<const TClusterHitTable>
TClusterHitCache::hits(const TClickHouseClient& client, const std::string& condition, long long generation) {
    const std::string key = std::to_string(generation) + "\n" + condition;
    if (auto kept = find(key)) return kept;
    // Evaluated outside the lock: other expressions need not wait. Two requests of one new
    // expression may both evaluate it; the later table replaces the earlier.
    auto table = std::make_shared<const TClusterHitTable>(client, condition);
    std::vector<std::shared_ptr<const TClusterHitTable>> leaving; // dropped after the lock is released
    {
        const std::lock_guard lock(m_mutex);
        const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                       [&](const auto& entry) { return entry.first == key; });
        if (same != m_entries.end()) {
            leaving.push_back(std::move(same->second));
            m_entries.erase(same);
        }
        m_entries.emplace(m_entries.begin(), key, table);
        while (m_entries.size() > m_capacity) {
            leaving.push_back(std::move(m_entries.back().second));
            m_entries.pop_back();
        }
    }
    return table;
}

} // namespace norix::server
