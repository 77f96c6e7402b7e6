// Imports into a folder whose records live on the cluster: after the same files both stores
// answer alike, and a node that fails while a file is sent leaves nothing of the file visible.

#include "ClusterFixture.h"
#include "ClusterPublisher.h"
#include "ImportCommand.h"
#include "StoreImporter.h"
#include "TestService.h"
#include "TextUtil.h"
#include "service/RequestLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace norix::server::test {
namespace {

using norix::test::TRecordedRequest;
using norix::test::TReply;
using norix::test::TTestService;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

constexpr int kImportedRecords = 240;

/// An export of new papers: Chinese and English titles, new and known organizations; `tag`
/// keeps the identifiers of one file's papers apart from another's.
std::string ExportFile(const std::string& dir, const std::string& tag) {
    std::string ris;
    for (int i = 0; i < kImportedRecords; ++i) {
        ris +=
            "TY  - JOUR\nTI  - " +
            std::string(i % 2 ? "Exascale data mining of " : "面向百亿亿次的数据挖掘 ") + std::to_string(i) +
            "\nAU  - Li, Wei" + std::to_string(i % 9) + "\nAU  - Zhang, San\nPY  - " +
            std::to_string(2010 + i % 12) + "\nKW  - exascale\nKW  - 数据挖掘\nDO  - 10.5555/" + tag + "." +
            std::to_string(i) + "\nAD  - " +
            (i % 3 ? "Norix Test Institute " + std::to_string(i % 5) + ", Beijing" : "Tsinghua University") +
            "\nAB  - Abstract " + std::to_string(i) + " on storage at scale.\nER  - \n\n";
    }
    const std::string path = dir + "/" + tag + ".ris";
    std::ofstream(path, std::ios::binary) << ris;
    return path;
}

TServiceRequest Data(const std::string& command, const TFieldList& fields) {
    return {"NorixDataInterface.ashx", command, BuildFormBody(fields), "127.0.0.1", "127.0.0.1"};
}

/// Requests that reach the imported records, their organizations and their words.
std::vector<TServiceRequest> ImportedRequests() {
    const std::string all = "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";
    std::vector<TServiceRequest> table;
    for (const char* q : {R"("exascale")", R"(TITLE:"数据挖掘")", R"(ORG_ANYNAME:"Norix Test Institute")",
                          R"(ORG_ANYNAME:"Tsinghua University" AND YEAR:[2015 TO 2020])", R"(AU:Li*)"})
        table.push_back(
            Data("DataFactory", {{"dbType", all}, {"DataType", "S1"}, {"KeyName", "k"}, {"qstr", q}}));
    table.push_back(Data("GetEsSearch", {{"pageNumber", "0"},
                                         {"pagePerNo", "30"},
                                         {"indexName", "ov_mds_en_qikan,ov_mds_chn_qikan"},
                                         {"queryString", R"("exascale")"},
                                         {"sortField", "YEAR.D"},
                                         {"fields", "Id,TI,YEAR,AU,FORGC,DB"}}));
    table.push_back(Data("GetEsFacets", {{"indexName", "ov_mds_en_qikan,ov_mds_chn_qikan"},
                                         {"queryString", R"("exascale")"},
                                         {"facets", "FORGC,AU"},
                                         {"size", "50"}}));
    table.push_back(Data("OrgAutoComplete", {{"query", "Norix"}, {"size", "20"}}));
    table.push_back(Data("KeyWordAutoComplete", {{"query", "exa"}, {"size", "20"}}));
    table.push_back({"GuidanceFactory.ashx", "",
                     BuildFormBody({{"type", "1"}, {"orgroot", "NAME:Norix*"}, {"count", "100"}}),
                     "127.0.0.1", "127.0.0.1"});
    return table;
}

std::vector<std::string> Answers(const std::string& dataDir) {
    const TService service(dataDir);
    std::vector<std::string> out;
    for (const TServiceRequest& r : ImportedRequests()) {
        const TServiceAnswer a = service.handle(r);
        out.push_back(std::to_string(a.status) + " " + a.body);
    }
    return out;
}

std::string ImportCommand(const std::string& dataDir, const std::string& file, int& status) {
    return RunCommand(std::string(NORIX_SERVER_EXE) + " import --data '" + dataDir + "' '" + file + "' 2>&1",
                      status);
}

/// Partitions (import batches) that node `shard` of the pair shows in any table.
std::string Batches(const TDemoPair& pair, size_t shard) {
    const TClickHouseClient client(ParseShardList(pair.shards));
    std::string out;
    for (const auto& row :
         client.selectOn(shard, "SELECT DISTINCT partition FROM system.parts WHERE database = "
                                "currentDatabase() AND active ORDER BY partition"))
        out += row.at(0) + " ";
    return out;
}

class ClusterImport : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = MissingClickHouse();
        if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    }
};

TEST_F(ClusterImport, AFileSentWhileANodeFailsLeavesNothingVisible) {
    TDemoPair& pair = DemoPair();
    const std::string file = ExportFile(pair.dir, "failing");
    const std::string data = pair.dir + "/clickhouse";
    const auto before = Answers(data);
    // The second node as the importer reaches it answers everything but the attachment of the
    // file's batch: the first node has attached its part by then.
    TTestService failing;
    failing.on("", [](const TRecordedRequest& r) {
        return r.raw.find("ATTACH PARTITION") != std::string::npos
                   ? TReply::Status(500, "Code: 210. DB::NetException: Connection refused")
                   : TReply::Ok("");
    });
    const auto shards = ParseShardList(pair.shards);
    TClusterPublisher publisher({shards.at(0), failing.origin() + "/"});
    TImportOptions options;
    options.dataDir = data;
    options.files = {file};
    std::ostringstream out, err;
    const int exit =
        RunImport(options, out, err, [&](TStoreImporter& importer) { publisher.attach(importer.writer()); });
    EXPECT_EQ(exit, kImportFileFailed);
    EXPECT_THAT(err.str(), HasSubstr("nothing imported from this file"));
    EXPECT_THAT(out.str(), HasSubstr("imported=0"));
    EXPECT_EQ(Batches(pair, 0), "0 ");
    EXPECT_EQ(Answers(data), before);

    // With both nodes as they are, the same file goes in whole.
    int status = 0;
    const std::string line = ImportCommand(data, file, status);
    EXPECT_EQ(status, 0) << line;
    EXPECT_THAT(line, HasSubstr("imported=" + std::to_string(kImportedRecords)));
    EXPECT_NE(Answers(data), before);
    EXPECT_EQ(Batches(pair, 0), "0 1 ");
    EXPECT_EQ(Batches(pair, 1), "0 1 ");
    // Nothing of the failed attempt lingers: the store file took the records as new.
    ImportCommand(pair.dir + "/embedded", file, status);
    EXPECT_EQ(Answers(pair.dir + "/embedded"), Answers(data));
}

TEST_F(ClusterImport, AServedStoreAnswersWithTheImportedRecordsOnceItFollowsTheImport) {
    TDemoPair& pair = DemoPair();
    const std::string data = pair.dir + "/clickhouse";
    const TService served(data);
    std::vector<std::string> before;
    for (const TServiceRequest& r : ImportedRequests())
        before.push_back(served.handle(r).body);
    int status = 0;
    const std::string line = ImportCommand(data, ExportFile(pair.dir, "served"), status);
    ASSERT_EQ(status, 0) << line;
    std::vector<std::string> fresh;
    for (const std::string& answer : Answers(data))
        fresh.push_back(answer.substr(answer.find(' ') + 1));
    ASSERT_NE(fresh, before);
    // The served store notices the import within a few looks; what it kept of the earlier
    // answers must not outlive that.
    std::vector<std::string> after;
    for (int look = 0; look < 100 && after != fresh; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after.clear();
        for (const TServiceRequest& r : ImportedRequests())
            after.push_back(served.handle(r).body);
    }
    EXPECT_EQ(after, fresh);
}

TEST_F(ClusterImport, BothStoresAnswerAlikeAfterTheSameFiles) {
    TDemoPair& pair = DemoPair();
    const std::string file = ExportFile(pair.dir, "alike");
    for (const char* store : {"/embedded", "/clickhouse"}) {
        int status = 0;
        const std::string first = ImportCommand(pair.dir + store, file, status);
        EXPECT_EQ(status, 0) << first;
        EXPECT_THAT(first, HasSubstr("imported=" + std::to_string(kImportedRecords) + "\tduplicates=0"));
        // Again: every record is known by its DOI now.
        const std::string again = ImportCommand(pair.dir + store, file, status);
        EXPECT_THAT(again, HasSubstr("imported=0\tduplicates=" + std::to_string(kImportedRecords))) << store;
    }
    const auto embedded = Answers(pair.dir + "/embedded");
    const auto cluster = Answers(pair.dir + "/clickhouse");
    ASSERT_EQ(embedded.size(), cluster.size());
    for (size_t i = 0; i < embedded.size(); ++i)
        EXPECT_EQ(embedded[i], cluster[i])
            << ImportedRequests()[i].command << " " << ImportedRequests()[i].body;
    // Equal answers that found nothing would prove nothing.
    for (size_t i : {0, 2, 5, 7, 9})
        EXPECT_THAT(embedded[i], ContainsRegex(">[1-9][0-9]*<|CDATA\\[N|<hit>|<Item>N")) << i;
}

} // namespace
} // namespace norix::server::test
