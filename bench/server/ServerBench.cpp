// Count request, record pages, top-50 facets and completion over a 1M-record store, each
// timed per call over a fixed list of expressions and reported as median and 90th percentile.

#include "DemoCorpus.h"
#include "Service.h"
#include "Vocabulary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <time.h>

using namespace norix::server;

namespace {

// Mixed selectivity: from a few dozen hits to several hundred thousand.
const char* kExpressions[] = {
    R"("数据挖掘")",
    R"(TITLE:"研究")",
    R"(TITLE:"的")",
    R"(TITLE:"方法" OR TITLE:"应用")",
    R"(KEYWORD:"机器学习")",
    R"((TITLE:"深度学习" OR KEYWORD:"深度学习") AND YEAR:[2018 TO 2024])",
    R"((TITLE:"数据挖掘" OR KEYWORD:"数据挖掘") AND ((TITLE:"聚类" OR KEYWORD:"聚类") OR (TITLE:"分类" OR KEYWORD:"分类")))",
    R"(ORG_ANYNAME:"清华大学")",
    R"(ORG_ANYNAME:"京师大学堂")",
    R"(ORG_ANYNAME:"中国科学院")",
    R"(FORGC:"北京大学")",
    R"(FORGC:"河海大学")",
    R"(FUND_ANYNAME:"国家自然科学基金")",
    R"(FUND:"新世纪优秀人才支持计划")",
    R"(ZCID:TP*)",
    R"(ZCID:TM614*)",
    R"(CORE:"1" OR CORE:"3")",
    R"(YEAR:[2015 TO 2017])",
    R"(YEAR:2010)",
    R"(PUBLISHER:"SCI")",
    R"("graphene")",
    R"(TITLE:"data mining")",
    R"(KEYWORD:"微塑料" AND ORG_ANYNAME:"兰州大学")",
    R"(KEYWORD:"石墨烯" AND YEAR:[2020 TO 2021] AND FUNDSUPPORT:1)",
    R"(TITLE:"光伏发电"  -FORGC:"清华大学"  -FORGC:"北京大学")",
    R"("肺癌" AND "免疫治疗")",
    R"((ORG_ANYNAME:"浙江大学") AND ("碳排放"))",
    R"(AU:"王伟")",
    R"(AU:张*)",
    R"(("风力发电" OR "光伏发电") AND ("储能") NOT YEAR:[2005 TO 2010])",
    R"(ABSTRACT:"实验结果表明")",
    R"(TITLE:"基于" AND KEYWORD:"神经网络" AND ORG_ANYNAME:"大学")",
    R"("量子点" OR "拓扑绝缘体" OR "超导")",
};
// With 33 expressions and kRounds of 5, the registrations below give 165 timed calls per
// benchmark, so each expression is timed exactly five times and every kind sees the same workload.
constexpr size_t kExpressionCount = std::size(kExpressions);
constexpr int kRounds = 5;

std::string StoreDir() {
    const char* env = std::getenv("NORIX_BENCH_STORE");
    return env ? env : "/tmp/norix-bench-1m";
}

// The store and service are built on the first call only, as a function-local static, and every
// benchmark after that shares the loaded service. The benchmarks call this before their timing
// loops, so neither building nor loading is counted in any figure.
const TService& Service() {
    static const std::unique_ptr<TService> service = [] {
        const std::string dir = StoreDir();
        // Only the presence of store.db is checked, so an existing store in the directory is
        // reused whatever its record count.
        if (!std::filesystem::exists(dir + "/store.db")) {
            std::filesystem::create_directories(dir);
            TDemoOptions options;
            options.records = 1000000;
            const auto t0 = std::chrono::steady_clock::now();
            BuildDemoStore(dir + "/store.db", LoadVocabulary(NORIX_SERVER_VOCAB), options);
            std::cerr << "built the 1M store in "
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
                      << " s\n";
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto s = std::make_unique<TService>(dir);
        std::cerr << "loaded in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
                  << " s; store " << std::filesystem::file_size(dir + "/store.db") / (1024 * 1024)
                  << " MiB\n";
        return s;
    }();
    return *service;
}

// The VmRSS line gives kilobytes, e.g. "VmRSS:   204800 kB": atof skips the spaces, stops at " kB"
// and yields 204800, which is 200 MiB. Returns 0 when the file or the line is absent.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// CPU time of the calling thread alone, in milliseconds, so work on other threads or waiting for
// the processor is not counted.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Percent-encodes every byte that std::isalnum rejects, which in the default C locale is
// everything but ASCII letters and digits. Each byte of a multi-byte UTF-8 character becomes its
// own %XX, and a space becomes %20. Every field, the last included, is followed by '&'.
std::string Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += name;
        body += '=';
        for (unsigned char c : value) {
            char buf[4];
            // "%XX" is three characters plus the terminator, which fills buf exactly.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            body += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(buf);
        }
        body += '&';
    }
    return body;
}

/// The wall and CPU time of each timed call.
struct TTimings {
    // Parallel lists with one entry per timed call: ms[k] and cpu[k] belong to the same call.
    std::vector<double> ms, cpu;

    // The CPU reading brackets the wall-clock reading, so both cover just the handle() call. A 200
    // answer whose body contains "<Error" still counts as a failure, and the run is marked skipped
    // with the first 200 bytes of the body.
    TServiceAnswer call(const TService& service, const TServiceRequest& request, benchmark::State& state) {
        const double c0 = ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        TServiceAnswer answer = service.handle(request);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ThreadCpuMs() - c0);
        if (answer.status != 200 || answer.body.find("<Error") != std::string::npos)
            state.SkipWithError(("failed: " + answer.body.substr(0, 200)).c_str());
        return answer;
    }

    void report(benchmark::State& state) {
        std::sort(ms.begin(), ms.end());
        // Indices come from the sorted list: with 165 calls the median is ms[82] and p90 is
        // ms[148].
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
        state.counters["max_ms"] = ms.back();
        // The CPU the call itself used: on a shared machine the wall figures above are mostly waiting.
        std::sort(cpu.begin(), cpu.end());
        state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
        state.counters["cpu_p90_ms"] = cpu[cpu.size() * 9 / 10];
        state.counters["cpu_max_ms"] = cpu.back();
        // Read after all calls, so the figure includes the loaded service and whatever the calls
        // left cached.
        state.counters["rss_MiB"] = ResidentMiB();
    }
};

/// Times one call per iteration, cycling through the expressions; reports median and p90.
template <class MakeRequest> void Measure(benchmark::State& state, MakeRequest make) {
    // make turns an expression into a request. One untimed pass over all expressions comes first.
    // Iteration i then uses expression i % 33, so the 165 iterations walk the list five times in
    // order.
    const TService& service = Service();
    // Warm the cache: one untimed pass.
    for (size_t i = 0; i < kExpressionCount; ++i)
        service.handle(make(kExpressions[i]));
    TTimings timings;
    std::vector<double> slowest(kExpressionCount, 0.0);
    size_t i = 0;
    for (auto _ : state) {
        const size_t at = i++ % kExpressionCount;
        benchmark::DoNotOptimize(timings.call(service, make(kExpressions[at]), state));
        // The per-expression maximum uses CPU time rather than wall time, so the ranking below is
        // not skewed by a busy machine.
        slowest[at] = std::max(slowest[at], timings.cpu.back());
    }
    timings.report(state);
    // Any value of NORIX_BENCH_DETAIL prints the five expressions with the highest peak CPU on
    // stderr.
    if (std::getenv("NORIX_BENCH_DETAIL")) {
        // Where the tail comes from: the costliest expressions of this request kind.
        std::vector<size_t> order(kExpressionCount);
        for (size_t k = 0; k < kExpressionCount; ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return slowest[a] > slowest[b]; });
        for (size_t k = 0; k < 5; ++k)
            std::cerr << "  " << slowest[order[k]] << " ms CPU  " << kExpressions[order[k]] << '\n';
    }
}

// Wraps a form body as a request to NorixDataInterface.ashx with the given command, giving the
// loopback address for both address fields.
TServiceRequest Data(const std::string& cmd, std::string body) {
    return {"NorixDataInterface.ashx", cmd, std::move(body), "127.0.0.1", "127.0.0.1"};
}

// A count over ten database codes at once, using the same form for every expression.
void BM_Count(benchmark::State& state) {
    Measure(state, [](const char* q) {
        return Data("DataFactory",
                    Form({{"dbType", "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY"},
                          {"fmtType", "11"},
                          {"pagerecno", "20"},
                          {"CacheState", "1"},
                          {"ResultType", "@XML"},
                          {"DataType", "S1"},
                          {"qstr", q},
                          {"KeyName", "k2.1.1"}}));
    });
}

// The first page of 25 records under the given sort key, asking for a dozen fields per record.
void RecordPage(benchmark::State& state, const char* sort) {
    Measure(state, [sort](const char* q) {
        return Data("GetEsSearch",
                    Form({{"pageNumber", "0"},
                          {"pagePerNo", "25"},
                          {"indexName", "ov_mds_chn_qikan"},
                          {"queryString", q},
                          {"sortField", sort},
                          {"fields", "Id,TI,YEAR,ORG,TITLE,ORGC,RN,FIRSTORG,FORGC,FJOUCN,AU,FUND"},
                          {"facets", ""},
                          {"fm", "@XML"}}));
    });
}
void BM_RecordPageByYear(benchmark::State& state) {
    RecordPage(state, "YEAR.D");
}
void BM_RecordPageByCited(benchmark::State& state) {
    RecordPage(state, "RN.D");
}

// The top 50 values of one field among an expression's hits.
void Facet(benchmark::State& state, const char* field) {
    Measure(state, [field](const char* q) {
        return Data("GetEsFacets", Form({{"indexName", "ov_mds_chn_qikan"},
                                         {"queryString", q},
                                         {"facets", field},
                                         {"size", "50"},
                                         {"fm", "@XML"}}));
    });
}
void BM_FacetOrganizations(benchmark::State& state) {
    Facet(state, "FORGC");
}
void BM_FacetAuthors(benchmark::State& state) {
    Facet(state, "AU");
}

/// The statistics dialog's order: a record page of an expression, then its four facet groups.
/// The page is not timed; the facets find its hits among the last few expressions.
void BM_FacetsAfterTheirPage(benchmark::State& state) {
    // The four groups are requested in this order for every expression.
    static const char* groups[] = {"FORGC", "FJOUCN", "AU", "FUND"};
    const TService& service = Service();
    TTimings timings;
    size_t i = 0;
    for (auto _ : state) {
        // The expression advances every four iterations: i = 0..3 use expression 0 and i = 4..7
        // use expression 1, wrapping after 33.
        const char* q = kExpressions[(i / std::size(groups)) % kExpressionCount];
        if (i % std::size(groups) == 0) {
            // The page request is left out of the benchmark library's own time, and it never
            // enters TTimings either, which wraps only the facet call.
            state.PauseTiming();
            service.handle(Data("GetEsSearch", Form({{"pageNumber", "0"},
                                                     {"pagePerNo", "25"},
                                                     {"indexName", "ov_mds_chn_qikan"},
                                                     {"queryString", q},
                                                     {"sortField", "YEAR.D"},
                                                     {"fields", "Id,TI,YEAR"},
                                                     {"facets", ""},
                                                     {"fm", "@XML"}})));
            state.ResumeTiming();
        }
        const auto request = Data("GetEsFacets", Form({{"indexName", "ov_mds_chn_qikan"},
                                                       {"queryString", q},
                                                       {"facets", groups[i++ % std::size(groups)]},
                                                       {"size", "50"},
                                                       {"fm", "@XML"}}));
        // Only the facet call is recorded, so the counters describe facets computed right after
        // their expression's page.
        benchmark::DoNotOptimize(timings.call(service, request, state));
    }
    timings.report(state);
}

// Prefixes cycle in order, 250 times each over 2000 iterations. There is no warm-up pass and no
// CPU figure, only wall time. An answer counts as failed unless it has status 200 and contains
// "<AutoComplete>".
void BM_Completion(benchmark::State& state) {
    static const char* prefixes[] = {"数", "数据", "机器", "d", "deep", "光", "石墨", "zz"};
    const TService& service = Service();
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        const auto request = Data("KeyWordAutoComplete",
                                  Form({{"query", prefixes[i++ % std::size(prefixes)]}, {"size", "20"}}));
        const auto t0 = std::chrono::steady_clock::now();
        const TServiceAnswer answer = service.handle(request);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (answer.status != 200 || answer.body.find("<AutoComplete>") == std::string::npos)
            state.SkipWithError("completion failed");
        benchmark::DoNotOptimize(answer);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

} // namespace

// Fixed iteration counts keep the per-expression cycle in Measure aligned: 33 × 5 = 165.
BENCHMARK(BM_Count)->Iterations(kExpressionCount* kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPageByYear)->Iterations(kExpressionCount* kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPageByCited)->Iterations(kExpressionCount* kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetOrganizations)->Iterations(kExpressionCount* kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetAuthors)->Iterations(kExpressionCount* kRounds)->Unit(benchmark::kMillisecond);
// 33 × 4 = 132 iterations: each expression once, with one facet request per group.
BENCHMARK(BM_FacetsAfterTheirPage)->Iterations(kExpressionCount * 4)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the other benchmarks here.
BENCHMARK(BM_Completion)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Supplies main, which parses the benchmark library's command-line flags and runs every benchmark
// registered above.
BENCHMARK_MAIN();
