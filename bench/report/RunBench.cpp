// A whole 200-chapter report against the loopback service answering every chapter
// after 300 ms, next to the assembly of the same report alone.
#include <benchmark/benchmark.h>

#include "ReportFixture.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"

using namespace norix;
using namespace norix::test;

namespace {

constexpr int kChapters = 200;

class Bench : public ReportFixture {
public:
    // Defined empty, because the benchmark uses only the fixture's members.
    void TestBody() override {}

    // Sets up chapters k0 to k199. DataFactory answers each with 10240 'x' after stallMs, and
    // UserFactory answers "1".
    explicit Bench(long stallMs) {
        std::vector<TEntry> entries;
        std::vector<std::string> keys;
        for (int i = 0; i < kChapters; ++i) {
            entries.push_back({"k" + std::to_string(i)});
            keys.push_back(entries.back().key);
        }
        catalogue = Catalogue(entries);
        dir.write("Template/htmlmodelKey.doc", Template(keys));
        // The handler captures this to read catalogue, so it relies on the Bench object staying
        // alive while the service runs. Commands other than Get_NorixDir get "0".
        service.on("NorixDataInterface.ashx", [this](const TRecordedRequest& r) {
            return TReply::Ok(r.query == "cmd=Get_NorixDir" ? catalogue : "0");
        });
        service.on("DataFactory.ashx", [stallMs](const TRecordedRequest&) {
            return TReply::StallFor(stallMs, std::string(10240, 'x'));
        });
        service.on("UserFactory.ashx", [](const TRecordedRequest&) { return TReply::Ok("1"); });
    }

    using ReportFixture::data;
    using ReportFixture::dir;
    using ReportFixture::errors;
    using ReportFixture::layer;
    using ReportFixture::log;
    using ReportFixture::loop;
    using ReportFixture::notifier;
    using ReportFixture::pool;
    using ReportFixture::service;
    using ReportFixture::settings;
    using ReportFixture::users;
    std::string catalogue;
};

template <long StallMs> void BM_Run200Chapters(benchmark::State& state) {
    auto bench = std::make_unique<Bench>(StallMs);
    Bench& b = *bench;
    TReportRun run(b.dir.path(), b.settings, b.layer, b.data, b.users, b.notifier, b.errors, b.log, b.loop, b.pool);
    TBatchModal q;
    q.ReportType = 3;
    q.ZtName = "t";
    // Each iteration starts a report, checks that RunState is 1 right after RunReport, and then
    // drives the loop until the state leaves 1. The request log is then cleared, so the next
    // iteration starts from an empty one.
    for (auto _ : state) {
        run.RunReport(q, b.dir.file("r.doc"));
        if (run.RunState() != 1) state.SkipWithError("the run did not start");
        b.loop.runUntil([&] { return run.RunState() != 1; });
        b.service.clearRequests();
    }
    state.counters["stall_ms"] = StallMs;
}

void BM_Assemble200Chapters(benchmark::State& state) {
    TDirList chapters;
    std::vector<std::string> keys;
    for (int i = 0; i < kChapters; ++i) {
        auto d = std::make_shared<TDirModal>();
        d->KeyName = "k" + std::to_string(i);
        d->ResultText = std::string(10240, 'x');
        keys.push_back(d->KeyName);
        chapters.push_back(d);
    }
    const std::string text = Template(keys);
    // Assembles with empty fixed parts, timing only placeholder replacement over the same
    // template.
    for (auto _ : state)
        benchmark::DoNotOptimize(AssembleDocument(text, chapters, {}));
}

} // namespace

// Real time is used because the run mostly waits on the loopback service, and CPU time would hide
// that waiting. Each of the 5 repetitions does 3 iterations.
BENCHMARK_TEMPLATE(BM_Run200Chapters, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// The same run with a 300 ms stall per chapter. Comparing it with the 0 ms case shows how much of
// the waiting the run overlaps.
BENCHMARK_TEMPLATE(BM_Run200Chapters, 300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Assemble200Chapters)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
