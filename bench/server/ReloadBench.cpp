// How a served store follows an import: loads the index of STORE whole, imports the export
// FILE into it, then builds the next index from the loaded one and what the import logged, and
// loads the store whole again for comparison. Prints wall and CPU seconds of each and the peak
// RSS, and exits 1 when the two indexes disagree in size or the update fell back.
//   bench_reload STORE FILE     (STORE is written: use a copy)

#include "ImportCommand.h"
#include "SearchIndex.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace norix::server;
using TClock = std::chrono::steady_clock;

/// Wall and CPU seconds of what runs between its construction and a call of print().
class TStopwatch {
public:
    TStopwatch() : m_wall(TClock::now()), m_cpu(CpuSeconds()) {}
    void print(const char* what) const {
        std::printf("%s: %.2f s wall, %.2f s CPU\n", what,
                    std::chrono::duration<double>(TClock::now() - m_wall).count(), CpuSeconds() - m_cpu);
    }

private:
    static double CpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    TClock::time_point m_wall;
    double m_cpu;
};

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_reload STORE FILE\n";
        return 2;
    }
    const std::filesystem::path store = argv[1];
    const TStopwatch first;
    const TSearchIndex base(store.string());
    first.print(("whole load of " + std::to_string(base.docCount() - 1) + " records").c_str());

    TImportOptions options;
    options.dataDir = store.parent_path().string();
    options.files = {argv[2]};
    std::ostringstream out;
    const TStopwatch import;
    if (RunImport(options, out, std::cerr) != kImportOk) return 1;
    std::cout << out.str();
    import.print("import");

    const TStopwatch update;
    const auto updated = TSearchIndex::updated(base);
    update.print("index from the serving one and the import's changes");
    std::printf("peak RSS with both indexes: %ld MiB\n", PeakRssMiB());
    if (!updated) {
        std::cerr << "bench_reload: the import's changes were not logged whole\n";
        return 1;
    }
    const TStopwatch again;
    const TSearchIndex whole(store.string());
    again.print("whole load for comparison");
    std::printf("records: %u updated, %u loaded whole\n", updated->docCount() - 1, whole.docCount() - 1);
    return updated->docCount() == whole.docCount() ? 0 : 1;
}
