/*
 * Declares the store that answers every literature query from a live search index held by
 * reference. The store owns nothing and keeps no state beyond that reference. Each query method
 * evaluates against the index as it stands when the call is made. knowledgeBases hands out that
 * same index for lookups outside expression queries.
 */
#pragma once
// The literature store inside the data folder: the search index over DIR/store.db, which
// follows imports as they commit.

#include "LiteratureStore.h"
#include "LiveIndex.h"

namespace norix::server {

class TEmbeddedStore : public TLiteratureStore {
public:
    /// Serves from `live`, which must outlive the store.
    explicit TEmbeddedStore(const TLiveIndex& live) : m_live(live) {}

    // Counts are per database, indexed like kDatabases.
    std::array<uint32_t, kDatabaseCount> countByDatabase(const std::string& expression) const override;
    uint32_t count(const std::string& expression) const override;
    // `total` receives the full number of matches, not just the rows of the returned page.
    std::vector<TDocRow> page(const std::string& expression, uint32_t dbMask, TSortKey key, bool descending,
                              long long pageNo, long long perPage, uint32_t& total) const override;
    std::vector<std::pair<std::string, uint32_t>> facet(const std::string& expression, uint32_t dbMask,
                                                        TKeyField field, size_t size) const override;
    std::vector<std::string> complete(int kind, const std::string& prefix, size_t size) const override;
    void databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                        std::array<uint32_t, kDatabaseCount>& latestYear) const override;
    std::string english(const std::string& zh) const override;
    bool hasDisciplineCodes() const override;
    // Both select overloads return hits that keep a reference to the index they were evaluated on.
    std::unique_ptr<TStoreHits> select(const std::string& expression) const override;
    std::unique_ptr<TStoreHits> select(const TExprNode& expression) const override;
    const TSearchIndex& knowledgeBases() const override { return *m_live; }

private:
    const TLiveIndex& m_live;
};

} // namespace norix::server
