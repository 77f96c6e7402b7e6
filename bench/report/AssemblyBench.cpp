// Document assembly of a 20 MB template with 1000 placeholders and 1000 chapter
// results of about 10 KB, next to one plain copy of the finished document.
// Heap use is counted by this executable's own allocator hooks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "report/ReportDocument.h"

namespace {

// g_live is the number of bytes currently held through the replaced operator new. g_peak is the
// highest g_live seen since it was last reset.
std::atomic<long long> g_live{0}, g_peak{0};

// fetch_add returns the old total, so adding delta gives the new one. The compare-exchange loop
// raises the peak only while the new total exceeds it; on failure it reloads peak and checks
// again.
void Track(long long delta) {
    const long long now = g_live.fetch_add(delta) + delta;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

// Counts malloc_usable_size rather than the requested size, so the figures are what the allocator
// actually reserved. A size of 0 is turned into 1.
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Track(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
// Subtracts the same usable size that new added, and ignores null.
void operator delete(void* p) noexcept {
    if (!p) return;
    Track(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
// The sized form forwards to the unsized delete, so both go through the same accounting.
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

struct Fixture {
    std::string templateText;
    norix::TDirList chapters;
    norix::TFixedParts fixed{"<date/>", "<notice/>", "<core/>"};

    Fixture() {
        // 20 MiB over 1000 placeholders gives perGap = 20971 bytes. Filler is appended until the
        // template reaches (i+1)*perGap before placeholder i, so the placeholders sit evenly
        // spread.
        const size_t count = 1000, target = 20u << 20;
        const std::string filler =
            "<w:p><w:r><w:t>正文 text of the template that surrounds the chapters.</w:t></w:r></w:p>";
        const size_t perGap = target / count;
        for (size_t i = 0; i < count; ++i) {
            while (templateText.size() < (i + 1) * perGap)
                templateText += filler;
            // Keys run k0.0 to k9.99; for example, i = 123 gives "k1.23".
            const std::string key = "k" + std::to_string(i / 100) + "." + std::to_string(i % 100);
            templateText += "<w:p><w:r><w:t>{#" + key + "}</w:t></w:r></w:p>";
            auto d = std::make_shared<norix::TDirModal>();
            d->KeyName = key;
            // Results grow in whole filler steps, so each ends at 10240 bytes or slightly more.
            while (d->ResultText.size() < 10240)
                d->ResultText += "<w:p><w:r><w:t>结果 result row</w:t></w:r></w:p>";
            chapters.push_back(std::move(d));
        }
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void BM_Assemble(benchmark::State& state) {
    Fixture& f = Data();
    size_t size = 0;
    long long extraPeak = 0;
    for (auto _ : state) {
        const long long base = g_live.load();
        // The peak is reset to the current live total, so extraPeak counts only what assembly
        // adds. The reported value comes from the last iteration.
        g_peak = base;
        std::string doc = norix::AssembleDocument(f.templateText, f.chapters, f.fixed);
        size = doc.size();
        extraPeak = g_peak.load() - base;
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["template_MB"] = static_cast<double>(f.templateText.size()) / (1 << 20);
    state.counters["document_MB"] = static_cast<double>(size) / (1 << 20);
    // What assembly holds at its peak beyond its inputs, and with them.
    state.counters["extra_peak_per_doc"] = static_cast<double>(extraPeak) / static_cast<double>(size);
    // Inputs are estimated at 10240 bytes per chapter, although each result is a little larger.
    state.counters["peak_with_inputs_per_doc"] =
        static_cast<double>(extraPeak + f.templateText.size() + f.chapters.size() * 10240) /
        static_cast<double>(size);
}

void BM_PlainCopy(benchmark::State& state) {
    Fixture& f = Data();
    // Assembled once outside the timed loop, so each copy has exactly the assembled document's
    // size.
    const std::string finished = norix::AssembleDocument(f.templateText, f.chapters, f.fixed);
    for (auto _ : state) {
        std::string copy = finished;
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["document_MB"] = static_cast<double>(finished.size()) / (1 << 20);
}

} // namespace

BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
