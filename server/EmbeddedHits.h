#pragma once
// Hits of the embedded store: a bit set over the record ids of one search index.

#include "StoreHits.h"

namespace norix::server {

class TEmbeddedHits : public TStoreHits {
public:
    /// `index` must outlive the hits (a request pins it for its whole run).
    TEmbeddedHits(const TSearchIndex& index, TBitset hits) : m_index(index), m_hits(std::move(hits)) {}

    std::array<uint32_t, kDatabaseCount> countByDatabase() const override;
    std::map<int, std::array<uint32_t, kDatabaseCount>> countByYear(uint32_t dbMask) const override;
    int latestYear() const override;
    std::unique_ptr<TStoreHits> since(int fromYear) const override;
    std::unique_ptr<TStoreHits> narrowed(const TExprNode& expression) const override;
    std::vector<std::pair<std::string, uint32_t>> facet(uint32_t dbMask, TKeyField field,
                                                        size_t size) const override;
    std::vector<TDocRow> page(uint32_t dbMask, TSortKey key, bool descending, long long pageNo,
                              long long perPage, uint32_t& total) const override;
    std::vector<TDocRow> inIdOrder(uint32_t dbMask, size_t first, size_t count) const override;

private:
    const TSearchIndex& m_index;
    TBitset m_hits;
};

} // namespace norix::server
