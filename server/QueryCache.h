#pragma once
// The hits of the last few expressions. The dialogs ask for a record page and its
// four facet groups of one expression in a row; each would otherwise run the same
// full-text searches again. The store's records never change while it is served.

#include "Bitset.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace norix::server {

class TQueryCache {
public:
    /// Keeps at most `capacity` results, the least recently used leaving first.
    explicit TQueryCache(size_t capacity) : m_capacity(capacity) {}

    /// The hits kept for `key`, or null.
    std::shared_ptr<const TBitset> find(const std::string& key);
    void put(const std::string& key, std::shared_ptr<const TBitset> hits);

private:
    size_t m_capacity;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::shared_ptr<const TBitset>>> m_entries; ///< most recent first
};

} // namespace norix::server
