#pragma once
// The records one expression matches, kept where the store holds them (a bit set beside the
// embedded index, a condition over the cluster's rows), so that a report chapter or a page can
// count, rank and list them without moving them.

#include "Catalog.h"
#include "SearchIndex.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norix::server {

class TStoreHits {
public:
    virtual ~TStoreHits() = default;

    /// Hits in each database.
    virtual std::array<uint32_t, kDatabaseCount> countByDatabase() const = 0;
    /// Hits inside `dbMask` per publication year (only years with hits) and database.
    virtual std::map<int, std::array<uint32_t, kDatabaseCount>> countByYear(uint32_t dbMask) const = 0;
    /// The latest publication year among the hits of every database, 0 when there are none.
    virtual int latestYear() const = 0;
    /// The hits published in `fromYear` or later.
    virtual std::unique_ptr<TStoreHits> since(int fromYear) const = 0;
    /// The hits that also match `expression`; throws TExprError for a field or value it lacks.
    virtual std::unique_ptr<TStoreHits> narrowed(const TExprNode& expression) const = 0;
    /// The `size` most frequent values of a key field among the hits inside `dbMask`, most
    /// frequent first, ties by value (byte order).
    virtual std::vector<std::pair<std::string, uint32_t>> facet(uint32_t dbMask, TKeyField field,
                                                                size_t size) const = 0;
    /// One page (from 0) of the hits inside `dbMask`, sorted by `key` (ties: newest id first);
    /// `total` gets all such hits.
    virtual std::vector<TDocRow> page(uint32_t dbMask, TSortKey key, bool descending, long long pageNo,
                                      long long perPage, uint32_t& total) const = 0;
    /// Up to `count` hits inside `dbMask` from the `first`-th on, in id order.
    virtual std::vector<TDocRow> inIdOrder(uint32_t dbMask, size_t first, size_t count) const = 0;
};

} // namespace norix::server
