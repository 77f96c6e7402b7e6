/*
 * Answers questions about one result set of the embedded store: counts, per-year totals, latest
 * year, facets, pages and slices. Each method walks or hands over m_hits, the bit set of matching
 * record ids, and asks m_index for the database, year or rows of an id. since and narrowed build a
 * new bit set and return a new TEmbeddedHits over the same index.
 */
#include "EmbeddedHits.h"

#include <algorithm>

namespace norix::server {

std::array<uint32_t, kDatabaseCount> TEmbeddedHits::countByDatabase() const {
    return m_index.countByDatabase(m_hits);
}

std::map<int, std::array<uint32_t, kDatabaseCount>> TEmbeddedHits::countByYear(uint32_t dbMask) const {
    std::map<int, std::array<uint32_t, kDatabaseCount>> perYear;
    m_hits.forEach([&](uint32_t id) {
        const int db = m_index.dbOf(id);
        // A record counts only when its database's bit is set in dbMask; for example, mask 0b101
        // keeps databases 0 and 2.
        if (dbMask & (1u << db)) ++perYear[m_index.yearOf(id)][static_cast<size_t>(db)];
    });
    return perYear;
}

int TEmbeddedHits::latestYear() const {
    // Stays 0 when there are no hits.
    int last = 0;
    m_hits.forEach([&](uint32_t id) { last = std::max(last, m_index.yearOf(id)); });
    return last;
}

std::unique_ptr<TStoreHits> TEmbeddedHits::since(int fromYear) const {
    // The new set is sized like m_hits, so every id it can receive fits.
    TBitset out(m_hits.size());
    m_hits.forEach([&](uint32_t id) {
        if (m_index.yearOf(id) >= fromYear) out.set(id);
    });
    return std::make_unique<TEmbeddedHits>(m_index, std::move(out));
}

std::unique_ptr<TStoreHits> TEmbeddedHits::narrowed(const TExprNode& expression) const {
    // Evaluates the expression over the whole index, then intersects the result with the current
    // hits.
    TBitset both = m_index.evaluate(TTarget::Docs, expression);
    both.andWith(m_hits);
    return std::make_unique<TEmbeddedHits>(m_index, std::move(both));
}

std::vector<std::pair<std::string, uint32_t>> TEmbeddedHits::facet(uint32_t dbMask, TKeyField field,
                                                                   size_t size) const {
    return m_index.facet(m_hits, dbMask, field, size);
}

std::vector<TDocRow> TEmbeddedHits::page(uint32_t dbMask, TSortKey key, bool descending, long long pageNo,
                                         long long perPage, uint32_t& total) const {
    return m_index.fetchDocs(m_index.page(m_hits, dbMask, key, descending, pageNo, perPage, total));
}

std::vector<TDocRow> TEmbeddedHits::inIdOrder(uint32_t dbMask, size_t first, size_t count) const {
    std::vector<uint32_t> ids;
    size_t seen = 0;
    m_hits.forEach([&](uint32_t id) {
        if (!(dbMask & (1u << m_index.dbOf(id)))) return;
        // Skips the first `first` ids that pass the mask and keeps at most `count` after them. For
        // example, first=2 and count=3 over passing ids a,b,c,d,e,f gives c,d,e. The walk still
        // visits every hit.
        if (seen >= first && ids.size() < count) ids.push_back(id);
        ++seen;
    });
    return m_index.fetchDocs(ids);
}

} // namespace norix::server
