// Import speed: a large real-shaped Web of Science tab-delimited export (the real records
// repeated with changed accession numbers and DOIs, cited references left out) imported into an
// empty store, then 10,000 new records into that store while an index serves it, timed until
// the serving index sees them. Prints records/s, peak RSS and the switch time.
//   bench_import [RECORDS] [FOLDER] [SERVED]     default 1000000 records in /tmp/norix-bench-import
// SERVED: the folder of another store (say a copy of the 1,000,000-record demo store) that takes
// the 10,000 new records instead of the one just built.

#include "ImportCommand.h"
#include "LiveIndex.h"
#include "TextUtil.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using namespace norix::server;
using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

long PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

/// Writes `count` records from `first` on, shaped like the real ones.
void WriteExport(const std::string& path, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows, long long first, long long count) {
    size_t ut = 0, di = 0, cr = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "UT") ut = i;
        if (header[i] == "DI") di = i;
        if (header[i] == "CR") cr = i;
    }
    std::ofstream out(path, std::ios::binary);
    out << Join(header, "\t") << "\r\n";
    for (long long n = first; n < first + count; ++n) {
        std::vector<std::string> row = rows[static_cast<size_t>(n) % rows.size()];
        row.resize(header.size());
        char id[40];
        std::snprintf(id, sizeof id, "WOS:9%014lld", n);
        row[ut] = id;
        row[di] = "10.9999/bench." + std::to_string(n);
        row[cr].clear();
        out << Join(row, "\t") << "\r\n";
    }
}

int Import(const std::string& data, const std::string& file) {
    TImportOptions options;
    options.dataDir = data;
    options.files = {file};
    std::ostringstream out;
    const int exit = RunImport(options, out, std::cerr);
    std::cout << out.str();
    return exit;
}

} // namespace

int main(int argc, char** argv) {
    const long long records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::filesystem::path folder = argc > 2 ? argv[2] : "/tmp/norix-bench-import";
    const std::string served = argc > 3 ? argv[3] : (folder / "data").string();
    std::ifstream real(std::filesystem::path(NORIX_REALDATA_DIR) / "wos_tab_delimited_win_utf8.txt",
                       std::ios::binary);
    if (!real) {
        std::cerr << "bench_import: the real exports are missing in " NORIX_REALDATA_DIR "\n";
        return 1;
    }
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(real, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty()) continue;
        (header.empty() ? header : rows.emplace_back()) = Split(line, "\t");
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string big = (folder / "big.txt").string(), more = (folder / "more.txt").string();
    const std::string data = (folder / "data").string();
    WriteExport(big, header, rows, 0, records);
    std::cout << "export: " << records << " records, " << std::filesystem::file_size(big) / (1 << 20)
              << " MiB\n";

    const auto t0 = TClock::now();
    if (Import(data, big) != 0) return 1;
    const double seconds = Seconds(t0);
    std::printf("empty store: %lld records in %.1f s = %.0f records/s, peak RSS %ld MiB\n", records, seconds,
                records / seconds, PeakRssMiB());

    // The served store: an index watching it, then 10,000 new records.
    const auto t2 = TClock::now();
    TLiveIndex live((std::filesystem::path(served) / "store.db").string(), std::chrono::milliseconds(1000));
    const uint32_t before = live->docCount();
    std::printf("served store of %u records: index loaded in %.1f s\n", before - 1, Seconds(t2));
    WriteExport(more, header, rows, records, 10000);
    const auto t1 = TClock::now();
    if (Import(served, more) != 0) return 1;
    const double imported = Seconds(t1);
    while (live->docCount() < before + 10000 && Seconds(t1) < 120)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::printf("store of %u: 10000 more imported in %.1f s, served after %.1f s\n", before - 1, imported,
                Seconds(t1));
    return 0;
}
