// The one escaping function for values inside queries, and the TabSeparated forms: a table of
// hostile values, each checked by its exact form and by a round trip through a real node.

#include "ClickHouseText.h"
#include "ClickHouseClient.h"
#include "ClusterFixture.h"

#include <gtest/gtest.h>

namespace norix::server::test {
namespace {

// A value and the exact literal SqlString must make of it.
struct TEscapeCase {
    std::string value, literal;
};

// Quotes, backslashes, a statement break-out, an embedded NUL (kept by the length-8 constructor),
// control characters, bytes that are not UTF-8, format placeholders and the empty string.
const std::vector<TEscapeCase> kCases{
    {"plain", "'plain'"},
    {"O'Brien", R"('O\'Brien')"},
    {R"(\)", R"('\\')"},
    {R"(\')", R"('\\\'')"},
    {"'; DROP TABLE doc_local; --", R"('\'; DROP TABLE doc_local; --')"},
    {std::string("nul\0byte", 8), R"('nul\0byte')"},
    {"tab\tline\nreturn\r", R"('tab\tline\nreturn\r')"},
    {"数据挖掘", "'数据挖掘'"},
    {"\xFF\xFE not UTF-8", "'\xFF\xFE not UTF-8'"},
    {"{x} ? $1 %s", "'{x} ? $1 %s'"},
    {"", "''"},
};

// The expected literals show single quotes around the value, backslash before each quote and
// backslash, NUL, tab, newline and CR written as \0, \t, \n, \r, and every other byte unchanged.
TEST(ClickHouseText, EveryValueBecomesOneClosedLiteral) {
    for (const TEscapeCase& c : kCases)
        EXPECT_EQ(SqlString(c.value), c.literal) << c.value;
}

TEST(ClickHouseText, TabSeparatedFieldsReadBackAsWritten) {
    std::string text;
    for (const TEscapeCase& c : kCases) {
        AppendTsvField(text, c.value);
        text += '\t';
        // The second field has "#" appended, so an empty value or one ending in an escape is never
        // the last thing on its row.
        AppendTsvField(text, c.value + "#");
        text += '\n';
    }
    const auto rows = ParseTsv(text);
    ASSERT_EQ(rows.size(), kCases.size());
    for (size_t i = 0; i < kCases.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u) << kCases[i].value;
        EXPECT_EQ(rows[i][0], kCases[i].value);
        EXPECT_EQ(rows[i][1], kCases[i].value + "#");
    }
}

// Without a reachable node the test is skipped, not failed.
TEST(ClickHouseText, ANodeReadsEachLiteralAsTheValue) {
    const std::string missing = MissingClickHouse();
    if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    const TClickHouseClient client(ParseShardList(DemoPair().shards));
    for (const TEscapeCase& c : kCases) {
        const auto rows =
            client.select("SELECT " + SqlString(c.value) + ", length(" + SqlString(c.value) + ")");
        ASSERT_EQ(rows.size(), 1u) << c.literal;
        EXPECT_EQ(rows[0][0], c.value);
        EXPECT_EQ(rows[0][1], std::to_string(c.value.size()));
    }
}

} // namespace
} // namespace norix::server::test
