/*
 * Serves literature queries from the live search index. Each call reads the index through m_live
 * and evaluates an expression, given as text or as a parsed tree, to a bit set over Docs. It then
 * hands that bit set to the index for counting, paging or faceting. select wraps the bit set in
 * TEmbeddedHits, so later calls can refine one result without evaluating the expression again.
 */
#include "EmbeddedStore.h"

#include "EmbeddedHits.h"

#include <algorithm>

namespace norix::server {

std::array<uint32_t, kDatabaseCount> TEmbeddedStore::countByDatabase(const std::string& expression) const {
    return m_live->countByDatabase(m_live->evaluate(TTarget::Docs, expression));
}

uint32_t TEmbeddedStore::count(const std::string& expression) const {
    return m_live->evaluate(TTarget::Docs, expression).count();
}

std::vector<TDocRow> TEmbeddedStore::page(const std::string& expression, uint32_t dbMask, TSortKey key,
                                          bool descending, long long pageNo, long long perPage,
                                          uint32_t& total) const {
    // The ids produced by evaluate are paged and fetched through this same index reference.
    const TSearchIndex& index = *m_live;
    const TBitset hits = index.evaluate(TTarget::Docs, expression);
    return index.fetchDocs(index.page(hits, dbMask, key, descending, pageNo, perPage, total));
}

std::vector<std::pair<std::string, uint32_t>>
TEmbeddedStore::facet(const std::string& expression, uint32_t dbMask, TKeyField field, size_t size) const {
    const TSearchIndex& index = *m_live;
    return index.facet(index.evaluate(TTarget::Docs, expression), dbMask, field, size);
}

std::vector<std::string> TEmbeddedStore::complete(int kind, const std::string& prefix, size_t size) const {
    return m_live->complete(kind, prefix, size);
}

void TEmbeddedStore::databaseTotals(std::array<uint32_t, kDatabaseCount>& all,
                                    std::array<uint32_t, kDatabaseCount>& latestYear) const {
    const TSearchIndex& index = *m_live;
    // An All node matches every document, so the totals cover the whole store.
    TExprNode everything;
    everything.kind = TExprNode::Kind::All;
    const TBitset hits = index.evaluate(TTarget::Docs, everything);
    all = index.countByDatabase(hits);
    // Two passes over all documents: the first finds the latest year, which stays 0 on an empty
    // store, and the second counts that year's records per database. For example, years 2021 and
    // 2023 in database 0 and 2023 in database 1 give latestYear {1, 1}.
    int latest = 0;
    hits.forEach([&](uint32_t id) { latest = std::max(latest, index.yearOf(id)); });
    latestYear = {};
    hits.forEach([&](uint32_t id) {
        if (index.yearOf(id) == latest) ++latestYear[index.dbOf(id)];
    });
}

std::unique_ptr<TStoreHits> TEmbeddedStore::select(const std::string& expression) const {
    const TSearchIndex& index = *m_live;
    return std::make_unique<TEmbeddedHits>(index, index.evaluate(TTarget::Docs, expression));
}

std::unique_ptr<TStoreHits> TEmbeddedStore::select(const TExprNode& expression) const {
    const TSearchIndex& index = *m_live;
    return std::make_unique<TEmbeddedHits>(index, index.evaluate(TTarget::Docs, expression));
}

bool TEmbeddedStore::hasDisciplineCodes() const {
    // Any value row stored under the ZCID field makes step() return true.
    auto st = m_live->connection().prepare("SELECT 1 FROM val WHERE field=? LIMIT 1");
    return st.bind(1, static_cast<int>(TKeyField::ZCID)).step();
}

std::string TEmbeddedStore::english(const std::string& zh) const {
    return m_live->english(zh);
}

} // namespace norix::server
