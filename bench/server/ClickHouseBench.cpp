// The same demo store on both back ends, side by side in one run: the embedded store and a
// two-shard ClickHouse cluster on this machine (started with scripts/cluster). Times the build
// of each (records per second), then counts, record pages and facets per expression as the
// service answers them, and prints median, 90th percentile and maximum per back end.
//   bench_clickhouse [RECORDS] [FOLDER] [reuse|import] [each]   default 1000000 records in
//   /tmp/norix-bench-clickhouse; "reuse" times the requests again over the stores a former run
//   left in FOLDER, "import" sends its embedded store to a new cluster again first; "each" also
//   prints every request's time on both back ends.

#include "ClickHouseStore.h"
#include "ClusterLoader.h"
#include "DemoCorpus.h"
#include "Service.h"
#include "Vocabulary.h"
#include "service/RequestLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace norix::server;
using norix::BuildFormBody;
using norix::TFieldList;

namespace {

using TClock = std::chrono::steady_clock;

// Mixed selectivity, every clause kind the cluster serves.
const char* kExpressions[] = {
    R"("数据挖掘")",
    R"(TITLE:"研究")",
    R"(TITLE:"方法" OR TITLE:"应用")",
    R"(KEYWORD:"机器学习")",
    R"((TITLE:"深度学习" OR KEYWORD:"深度学习") AND YEAR:[2018 TO 2024])",
    R"(ORG_ANYNAME:"清华大学")",
    R"(ORG_ANYNAME:"中国科学院")",
    R"(FORGC:"北京大学")",
    R"(FUND_ANYNAME:"国家自然科学基金")",
    R"(ZCID:TP*)",
    R"(CORE:"1" OR CORE:"3")",
    R"(YEAR:[2015 TO 2017])",
    R"(PUBLISHER:"SCI")",
    R"("graphene")",
    R"(TITLE:"data mining")",
    R"(KEYWORD:"石墨烯" AND YEAR:[2020 TO 2021] AND FUNDSUPPORT:1)",
    R"(TITLE:"光伏发电"  -FORGC:"清华大学"  -FORGC:"北京大学")",
    R"("肺癌" AND "免疫治疗")",
    R"((ORG_ANYNAME:"浙江大学") AND ("碳排放"))",
    R"(AU:"朱嘉欣")",
};

// Both lists are passed unchanged in the request fields.
constexpr const char* kAllDatabases = "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";
constexpr const char* kAllIndexes =
    "ov_mds_chn_qikan,ov_mds_chn_xuewei,ov_mds_chn_huiyi,ov_mds_chn_cstad,"
    "ov_mds_chn_zhuanli,ov_mds_en_zhuanli,ov_mds_chn_biaozhun,ov_mds_chn_claw,"
    "ov_mds_en_qikan,ov_mds_en_huiyi";

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

/// CPU seconds (user and system) this process has used.
double OwnCpuSeconds() {
    // Adds user and system time, each taken as seconds plus microseconds over 1e6.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// CPU seconds the cluster's nodes have used (their pid files under `cluster`).
double NodeCpuSeconds(const std::filesystem::path& cluster) {
    double total = 0;
    // Each entry under the cluster folder is taken as one node folder holding a pid file. That
    // node's /proc stat ticks are divided by the clock tick rate to give seconds.
    for (const auto& node : std::filesystem::directory_iterator(cluster)) {
        long pid = 0;
        std::ifstream(node.path() / "pid") >> pid;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // rfind(')') + 2 skips the closing parenthesis and the space after it, which keeps a ')'
        // inside the command name from shifting the fields. Counting from 1, only fields 12 and 13
        // are added.
        for (int i = 1; i <= 13 && rest >> field; ++i)
            if (i >= 12) ticks += std::stod(field);
        total += ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Collects all output in 4 KiB reads. A failure to start or a non-zero exit status throws
// runtime_error.
std::string Run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error(command + " failed");
    return out;
}

// The fields are the interface path, the command, the URL-encoded form body, and two loopback
// addresses.
TServiceRequest Request(const std::string& command, const TFieldList& fields) {
    return {"NorixDataInterface.ashx", command, BuildFormBody(fields), "127.0.0.1", "127.0.0.1"};
}

// Builds four requests per expression. They are a count over all listed databases, a 20-record
// page number 0 sorted by YEAR.D over all indexes, page number 2 sorted by RN.D over a single
// index, and 50 values for each of four facet fields.
std::vector<std::pair<std::string, TServiceRequest>> Requests(const std::string& e) {
    return {
        {"count", Request("DataFactory", {{"dbType", kAllDatabases}, {"DataType", "S1"}, {"qstr", e}})},
        {"page YEAR.D", Request("GetEsSearch", {{"pageNumber", "0"},
                                                {"pagePerNo", "20"},
                                                {"indexName", kAllIndexes},
                                                {"queryString", e},
                                                {"sortField", "YEAR.D"}})},
        {"page RN.D", Request("GetEsSearch", {{"pageNumber", "2"},
                                              {"pagePerNo", "20"},
                                              {"indexName", "ov_mds_chn_qikan"},
                                              {"queryString", e},
                                              {"sortField", "RN.D"}})},
        {"facets", Request("GetEsFacets", {{"indexName", kAllIndexes},
                                           {"queryString", e},
                                           {"facets", "FORGC,AU,FJOUCN,FUND"},
                                           {"size", "50"}})},
    };
}

struct TStats {
    double median, p90, max;
};

// Nearest rank with rounding: index round(q*(n-1)), clamped to the last element. With 20 times,
// the median is element 10 and p90 is element round(17.1) = 17.
TStats Summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.9), ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are positional, so giving a mode also requires giving the record count and the
    // folder.
    const long long records = argc > 1 ? std::stoll(argv[1]) : 1'000'000;
    const std::filesystem::path dir = argc > 2 ? argv[2] : "/tmp/norix-bench-clickhouse";
    const std::string mode = argc > 3 ? argv[3] : "";
    // "import" deletes only the cluster and clickhouse folders and keeps the embedded store. Any
    // mode other than "reuse" or "import" deletes the whole folder first.
    const bool reuse = mode == "reuse", reimport = mode == "import";
    const bool each = argc > 4 && std::string(argv[4]) == "each";
    if (reimport) {
        std::filesystem::remove_all(dir / "cluster");
        std::filesystem::remove_all(dir / "clickhouse");
    } else if (!reuse) {
        std::filesystem::remove_all(dir);
    }
    std::filesystem::create_directories(dir / "embedded");
    std::filesystem::create_directories(dir / "clickhouse");
    const std::string cluster = std::string(NORIX_SOURCE_DIR) + "/scripts/cluster";
    // The cluster is started in every mode, with its node folders under dir/cluster.
    const std::string line = Run(cluster + " start --shards 2 --dir " + (dir / "cluster").string());
    // Skips the first seven characters of the script's output and drops its trailing newlines;
    // what is left is the shard list.
    const std::string shards = line.substr(7, line.find_last_not_of('\n') - 6);
    int status = 0;
    try {
        if (reuse) {
            // The nodes keep their data folders; only their ports are new.
            std::ofstream(dir / "clickhouse" / kClusterFileName) << shards << "\n";
        } else {
            // A fixed seed makes the demo store the same from run to run for a given record count.
            TDemoOptions options;
            options.records = records;
            options.seed = 1;
            const auto t0 = TClock::now();
            // On reimport the existing embedded store.db is reused, so embeddedSeconds is near
            // zero and is not printed.
            if (!reimport)
                BuildDemoStore((dir / "embedded" / "store.db").string(), LoadVocabulary(NORIX_SERVER_VOCAB),
                               options);
            const double embeddedSeconds = Seconds(t0);

            // Tables are created before t1 is taken, so creating them is not part of the import
            // time.
            const TClickHouseClient client(ParseShardList(shards));
            const TClusterLoader loader(client);
            loader.createTables();
            const auto t1 = TClock::now();
            // CPU is read just before and just after copyStore, and the two differences are the
            // sender's and the nodes' share of the import.
            const double ownCpu = OwnCpuSeconds(), nodeCpu = NodeCpuSeconds(dir / "cluster");
            loader.copyStore((dir / "embedded" / "store.db").string());
            const double clusterSeconds = Seconds(t1);
            const double senderCpuUsed = OwnCpuSeconds() - ownCpu,
                         nodeCpuUsed = NodeCpuSeconds(dir / "cluster") - nodeCpu;
            // The cluster's folder keeps the knowledge bases and words beside the accounts.
            std::filesystem::copy_file(dir / "embedded" / "store.db", dir / "clickhouse" / "store.db");
            KeepKnowledgeBasesOnly((dir / "clickhouse" / "store.db").string());
            // Writes the shard list beside the trimmed store in the clickhouse folder, as the
            // reuse branch does too.
            std::ofstream(dir / "clickhouse" / kClusterFileName) << shards << "\n";
            std::printf("records %lld\n", records);
            if (!reimport)
                std::printf("build embedded   %.1f s  %.0f records/s (demo generation included)\n",
                            embeddedSeconds, records / embeddedSeconds);
            std::printf("import cluster   %.1f s  %.0f records/s (store file to 2 shards, tokens included)\n",
                        clusterSeconds, records / clusterSeconds);
            std::printf("import CPU       sender %.1f s, nodes %.1f s\n", senderCpuUsed, nodeCpuUsed);
        }

        const TService embedded((dir / "embedded").string());
        const TService clustered((dir / "clickhouse").string());
        // Index 0 holds the embedded times and index 1 the cluster times, each keyed by request
        // kind.
        std::map<std::string, std::vector<double>> times[2];
        for (const char* e : kExpressions) {
            for (const auto& [kind, request] : Requests(e)) {
                int side = 0;
                std::string answers[2];
                // Every request goes to the embedded service first and then to the cluster, with
                // side counting 0 then 1.
                for (const TService* service : {&embedded, &clustered}) {
                    const auto t = TClock::now();
                    const TServiceAnswer a = service->handle(request);
                    times[side][kind].push_back(Seconds(t) * 1000);
                    answers[side++] = a.body;
                }
                // Answer bodies are compared byte for byte. A mismatch is printed, but both times
                // are still kept.
                if (answers[0] != answers[1]) std::printf("DIFFERENT ANSWERS: %s %s\n", kind.c_str(), e);
                if (each)
                    std::printf("%-12s %9.1f %9.1f  %s\n", kind.c_str(), times[0][kind].back(),
                                times[1][kind].back(), e);
            }
        }
        std::printf("\n%-12s %28s   %28s\n", "ms", "embedded median/p90/max", "cluster median/p90/max");
        // Rows come out in map key order: count, facets, page RN.D, page YEAR.D.
        for (const auto& [kind, ms] : times[0]) {
            const TStats a = Summary(ms), b = Summary(times[1][kind]);
            std::printf("%-12s %8.1f %8.1f %10.1f   %8.1f %8.1f %10.1f\n", kind.c_str(), a.median, a.p90,
                        a.max, b.median, b.p90, b.max);
        }
    } catch (const std::exception& e) {
        // A failure in the build, the import or the requests sets status 1 and still reaches the
        // cluster stop below.
        std::cerr << "bench_clickhouse: " << e.what() << "\n";
        status = 1;
    }
    // The cluster is stopped whether or not an exception was caught.
    Run(cluster + " stop --dir " + (dir / "cluster").string());
    return status;
}
