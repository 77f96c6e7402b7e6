// The input-suggestion round trip as the user feels it: from a field's change to the
// list holding the answer's entries, through a real worker thread, the request layer,
// HTTP on loopback and the server over a 1M-record store. Median and 90th percentile.

#include "DemoCorpus.h"
#include "HttpServer.h"
#include "Service.h"
#include "Vocabulary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "analysis/Suggestions.h"
#include "base/MainLoop.h"
#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/Notifier.h"

namespace {

using norix::TSuggestionField;

/// What a user types: growing prefixes in the three kinds of field.
const TSuggestionField kTyped[] = {
    {1, norix::skKeyword, "深", "", {}, true},
    {1, norix::skKeyword, "深度", "", {}, true},
    {1, norix::skKeyword, "数据", "", {}, true},
    {1, norix::skKeyword, "机器学", "", {}, true},
    {1, norix::skKeyword, "石墨烯 光", "", {}, true},
    {1, norix::skKeyword, "data", "", {}, true},
    {2, norix::skOrganization, "清", "", {}, true},
    {2, norix::skOrganization, "北京", "", {}, true},
    {2, norix::skOrganization, "中国科学院", "", {}, true},
    {2, norix::skOrganization, "浙江大学 复", "", {}, true},
    {3, norix::skFund, "国家", "", {}, true},
    {3, norix::skFund, "国家自然", "", {}, true},
};

std::string StoreDir() {
    const char* env = std::getenv("NORIX_BENCH_STORE");
    return env ? env : "/tmp/norix-bench-1m";
}

/// The server on loopback over the 1M store, built once when missing.
struct TServer {
    TServer() {
        const std::string dir = StoreDir();
        if (!std::filesystem::exists(dir + "/store.db")) {
            std::filesystem::create_directories(dir);
            norix::server::TDemoOptions options;
            options.records = 1000000;
            norix::server::BuildDemoStore(dir + "/store.db",
                                          norix::server::LoadVocabulary(NORIX_SERVER_VOCAB), options);
        }
        service = std::make_unique<norix::server::TService>(dir);
        http = std::make_unique<norix::server::THttpServer>(*service, nullptr);
        port = http->bind("127.0.0.1", 0);
        if (port < 0 || !http->start()) {
            std::cerr << "cannot serve: " << http->bindError() << "\n";
            std::exit(1);
        }
    }
    std::unique_ptr<norix::server::TService> service;
    std::unique_ptr<norix::server::THttpServer> http;
    int port = -1;
};

class TQuietNotifier : public norix::TNotifier {
public:
    void notice(const std::string&) override {}
    void message(const std::string&) override {}
    Answer question(const std::string&) override { return Answer::Cancel; }
    void error(const std::string& text) override { errors += text; }
    bool openExternal(const std::string&) override { return false; }
    std::string errors;
};

/// The window side: counts list updates that carry entries.
class THost : public norix::TSuggestionHost {
public:
    bool reportPageShown() const override { return true; }
    bool generating() const override { return false; }
    std::string fieldText(int) const override { return {}; }
    void setFieldText(int, const std::string&) override {}
    void listChanged() override { ++changes; }
    int changes = 0;
};

void BM_SuggestRoundTrip(benchmark::State& state) {
    static TServer server;
    norix::TRequestLayer layer;
    layer.setBaseAddress("http://127.0.0.1:" + std::to_string(server.port) + "/mds/");
    TQuietNotifier notifier;
    const norix::TDiagLog log("", 0);
    const norix::TDataInterface data(layer, log);
    const norix::TErrorReporter errors(notifier, log);
    norix::TQueueLoop loop;
    norix::TTaskPool pool;
    THost host;
    norix::TSuggestions suggestions(host, loop, pool, errors, data);

    // One field change, then the main loop until its answer has been handled.
    const auto roundTrip = [&](const TSuggestionField& field) {
        suggestions.hide();
        const auto asked = suggestions.asked() + 1;
        suggestions.fieldChanged(field);
        const int before = host.changes;
        return loop.runUntilFor([&] { return host.changes > before && suggestions.asked() == asked; }, 10000);
    };
    for (const TSuggestionField& field : kTyped) // warm the server's caches, untimed
        roundTrip(field);
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        const TSuggestionField& field = kTyped[i++ % std::size(kTyped)];
        const auto t0 = std::chrono::steady_clock::now();
        const bool answered = roundTrip(field);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!answered || suggestions.entries().empty() || !notifier.errors.empty()) {
            state.SkipWithError(("no entries for " + field.text + " " + notifier.errors).c_str());
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

} // namespace

BENCHMARK(BM_SuggestRoundTrip)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
