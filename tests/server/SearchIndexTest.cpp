// The in-memory answers of the search index against SQL over the same demo store: ranges of
// years and times cited, and facets restricted to some databases. The store has thousands of
// records, so that every word of the bit sets is full and ids cross word boundaries.

#include "ServerFixture.h"

#include "Database.h"
#include "SearchIndex.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace norix::server::test {
namespace {

const TSearchIndex& Index() {
    static const TSearchIndex index(DemoStore().dir + "/store.db");
    return index;
}

std::vector<uint32_t> Ids(const TBitset& hits) {
    std::vector<uint32_t> ids;
    hits.forEach([&](uint32_t id) { ids.push_back(id); });
    return ids;
}

std::vector<uint32_t> IdsOf(TStatement& st) {
    std::vector<uint32_t> ids;
    while (st.step())
        ids.push_back(static_cast<uint32_t>(st.intAt(0)));
    return ids;
}

TEST(ServerSearchIndex, RangesFindTheRecordsThatTheRecordsTableHolds) {
    struct TCase {
        const char* expression;
        const char* column;
        long long from, to;
    };
    const TCase cases[] = {
        {"YEAR:[2010 TO 2015]", "year", 2010, 2015}, {"YEAR:2018", "year", 2018, 2018},
        {"YEAR:[1900 TO 3000]", "year", 1900, 3000}, {"RN:[0 TO 3]", "rn", 0, 3},
        {"RN:[5 TO 100000]", "rn", 5, 100000},       {"RN:7", "rn", 7, 7},
    };
    TDatabase db(DemoStore().dir + "/store.db", false);
    for (const TCase& c : cases) {
        auto st = db.prepare(std::string("SELECT id FROM doc WHERE year != 0 AND ") + c.column +
                             " BETWEEN ?1 AND ?2 ORDER BY id");
        st.bind(1, c.from).bind(2, c.to);
        const std::vector<uint32_t> expected = IdsOf(st);
        EXPECT_FALSE(expected.empty()) << c.expression; // a case that finds nothing proves little
        EXPECT_EQ(Ids(Index().evaluate(TTarget::Docs, c.expression)), expected) << c.expression;
    }
}

TEST(ServerSearchIndex, FacetsCountOnlyTheHitsOfTheirDatabases) {
    using TList = std::vector<std::pair<std::string, uint32_t>>;
    const TBitset hits = Index().evaluate(TTarget::Docs, "YEAR:[2010 TO 2016]");
    TDatabase db(DemoStore().dir + "/store.db", false);
    for (const TKeyField field : {TKeyField::FORGC, TKeyField::AU})
        for (const uint32_t mask : {1u, (1u << 1) | (1u << 8), (1u << kDatabaseCount) - 1}) {
            auto st =
                db.prepare("SELECT v.value, count(*) AS n FROM post p JOIN val v ON v.id = p.val "
                           "JOIN doc d ON d.id = p.doc WHERE v.field = ?1 AND d.year BETWEEN 2010 AND "
                           "2016 AND (?2 >> d.db) & 1 GROUP BY v.value ORDER BY n DESC, v.value LIMIT 40");
            st.bind(1, static_cast<long long>(field)).bind(2, static_cast<long long>(mask));
            TList expected;
            while (st.step())
                expected.emplace_back(st.textAt(0), static_cast<uint32_t>(st.intAt(1)));
            EXPECT_GT(expected.size(), 5u);
            EXPECT_EQ(Index().facet(hits, mask, field, 40), expected)
                << "field " << static_cast<int>(field) << ", databases " << mask;
        }
}

} // namespace
} // namespace norix::server::test
