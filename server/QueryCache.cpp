/*
 * Caches hits per expression in a vector kept in recency order under one mutex. find rotates a hit
 * to the front, and put inserts at the front and drops the back entry once past capacity, so a
 * capacity of 0 keeps nothing.
 */
#include "QueryCache.h"

#include <algorithm>

namespace norix::server {

std::shared_ptr<const TBitset> TQueryCache::find(const std::string& key) {
    std::lock_guard lock(m_mutex);
    const auto at =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (at == m_entries.end()) return nullptr;
    std::rotate(m_entries.begin(), at, at + 1);
    return m_entries.front().second;
}

void TQueryCache::put(const std::string& key, std::shared_ptr<const TBitset> hits) {
    std::lock_guard lock(m_mutex);
    const auto at =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (at != m_entries.end()) m_entries.erase(at);
    m_entries.insert(m_entries.begin(), {key, std::move(hits)});
    if (m_entries.size() > m_capacity) m_entries.pop_back();
}

} // namespace norix::server
