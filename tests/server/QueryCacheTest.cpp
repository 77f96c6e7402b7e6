// The hits of recent expressions: found again, refreshed when used, and the least
// recently used one given up first.

#include <gtest/gtest.h>

#include "QueryCache.h"

namespace norix::server {

namespace {

std::shared_ptr<const TBitset> Hits(uint32_t id) {
    auto hits = std::make_shared<TBitset>(64);
    hits->set(id);
    return hits;
}

} // namespace

TEST(QueryCache, KeepsTheMostRecentlyUsed) {
    TQueryCache cache(2);
    EXPECT_EQ(cache.find("a"), nullptr);
    cache.put("a", Hits(1));
    cache.put("b", Hits(2));
    ASSERT_NE(cache.find("a"), nullptr); // "a" is now the most recent
    cache.put("c", Hits(3));
    EXPECT_EQ(cache.find("b"), nullptr);
    ASSERT_NE(cache.find("a"), nullptr);
    EXPECT_TRUE(cache.find("a")->test(1));
    EXPECT_TRUE(cache.find("c")->test(3));
    cache.put("c", Hits(4)); // the same key is replaced, not kept twice
    cache.put("d", Hits(5));
    EXPECT_TRUE(cache.find("c")->test(4));
    EXPECT_EQ(cache.find("a"), nullptr);
}

} // namespace norix::server
