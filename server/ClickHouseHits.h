#pragma once
// Hits of the cluster store: a condition over rows that hold each record's id, db, year and
// rn: the records themselves, or the hit table of an expression evaluated before. Every
// question about them is one query whose WHERE clause is that condition.

#include "ClickHouseClient.h"
#include "ClusterHitTable.h"
#include "StoreHits.h"

#include <memory>

namespace norix::server {

class TClickHouseHits : public TStoreHits {
public:
    /// The rows of `table`, which these hits and the hits narrowed from them keep; `client`
    /// must outlive them.
    TClickHouseHits(const TClickHouseClient& client, std::shared_ptr<const TClusterHitTable> table);

    std::array<uint32_t, kDatabaseCount> countByDatabase() const override;
    std::map<int, std::array<uint32_t, kDatabaseCount>> countByYear(uint32_t dbMask) const override;
    int latestYear() const override;
    std::unique_ptr<TStoreHits> since(int fromYear) const override;
    std::unique_ptr<TStoreHits> narrowed(const TExprNode& expression) const override;
    std::vector<std::pair<std::string, uint32_t>> facet(uint32_t dbMask, TKeyField field,
                                                        size_t size) const override;
    /// facet() for several fields in one query, one list per field in their order.
    std::vector<std::vector<std::pair<std::string, uint32_t>>>
    facets(uint32_t dbMask, const std::vector<TKeyField>& fields, size_t size) const;
    std::vector<TDocRow> page(uint32_t dbMask, TSortKey key, bool descending, long long pageNo,
                              long long perPage, uint32_t& total) const override;
    std::vector<TDocRow> inIdOrder(uint32_t dbMask, size_t first, size_t count) const override;

private:
    /// The hits inside `dbMask`, as a condition.
    std::string within(uint32_t dbMask) const;
    /// The first number of a one-row answer.
    long long single(const std::string& sql) const;
    /// The records inside `dbMask` from the `first`-th on in `order` (an ORDER BY list that
    /// ends in a unique column), at most `count` of them.
    std::vector<TDocRow> records(const std::string& order, unsigned long long first, unsigned long long count,
                                 uint32_t dbMask) const;

    TClickHouseHits(const TClickHouseClient& client, std::shared_ptr<const TClusterHitTable> table,
                    std::string rows, std::string localRows, std::string condition);

    const TClickHouseClient& m_client;
    std::shared_ptr<const TClusterHitTable> m_table; ///< kept on the nodes while these hits live
    std::string m_rows = "doc";                      ///< the Distributed table of the rows
    std::string m_localRows = "doc_local";           ///< the same rows of one node
    std::string m_condition;                         ///< over m_rows
};

} // namespace norix::server
