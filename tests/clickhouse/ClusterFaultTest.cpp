// A cluster with a shard down: requests fail as "come back later", never with a count that
// misses the shard's records, and answer again once the shard is back.

#include "ClusterFixture.h"
#include "service/RequestLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norix::server::test {
namespace {

using ::testing::HasSubstr;

TServiceRequest Request(const std::string& command, const TFieldList& fields) {
    return {"NorixDataInterface.ashx", command, BuildFormBody(fields), "127.0.0.1", "127.0.0.1"};
}

TEST(ClusterFaults, AShardDownAnswersUnavailableUntilItReturns) {
    const std::string missing = MissingClickHouse();
    if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    TDemoPair& pair = DemoPair();
    const std::vector<TServiceRequest> requests{
        Request("DataFactory", {{"dbType", "CHNQK,CHNXW,ENQK"}, {"DataType", "S1"}, {"qstr", R"("数据")"}}),
        Request("GetEsSearch", {{"pageNumber", "0"},
                                {"pagePerNo", "20"},
                                {"indexName", "ov_mds_chn_qikan"},
                                {"queryString", R"("数据")"},
                                {"sortField", "RN.D"}}),
        Request("GetEsFacets", {{"indexName", "ov_mds_chn_qikan"},
                                {"queryString", R"("数据")"},
                                {"facets", "AU"},
                                {"size", "20"}}),
    };
    std::vector<std::string> whole;
    for (const TServiceRequest& r : requests)
        whole.push_back(pair.embedded->handle(r).body);
    // Either node may be the one the service asks; both must fail alike.
    for (int node : {2, 1}) {
        StopNode(pair, node);
        for (const TServiceRequest& r : requests) {
            const TServiceAnswer down = pair.cluster->handle(r);
            EXPECT_EQ(down.status, 503) << "node " << node << " " << r.command;
            EXPECT_THAT(down.body, HasSubstr("store-unavailable")) << r.command;
        }
        StartNode(pair, node);
        for (size_t i = 0; i < requests.size(); ++i) {
            const TServiceAnswer back = pair.cluster->handle(requests[i]);
            EXPECT_EQ(back.status, 200) << requests[i].command;
            EXPECT_EQ(back.body, whole[i]) << requests[i].command;
        }
    }
}

} // namespace
} // namespace norix::server::test
