/*
 * Drives the import command. For each file it opens a stream and lets the importer run the read
 * inside that file's transaction. It then prints one summary line per file, with rejections and
 * errors on the error stream. TProgress keeps a total of records read in finished files and shows
 * the current file's count over it. A failing file is reported and counted as zero, and the loop
 * continues with the next file.
 */
#include "ImportCommand.h"

#include "ExportReader.h"
#include "StoreImporter.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace norix::server {

namespace {

using TClock = std::chrono::steady_clock;

/// Records read and their rate, on a terminal line of its own, or nothing.
class TProgress {
public:
    TProgress(std::ostream& err, bool bar) : m_err(err), m_bar(bar) {}
    // "\r" returns to the start of the terminal line, so each call overwrites the last one;
    // %-40.40s pads or cuts the file name to exactly 40 columns. The rate is measured from the
    // start of the whole import.
    void show(const std::string& file, size_t doneInFile) {
        if (!m_bar) return;
        const double seconds = std::chrono::duration<double>(TClock::now() - m_start).count();
        const size_t total = m_done + doneInFile;
        char line[200];
        std::snprintf(line, sizeof line, "\r%-40.40s %10zu records %9.0f records/s", file.c_str(), total,
                      seconds > 0 ? total / seconds : 0.0);
        m_err << line << std::flush;
    }
    void fileDone(size_t records) { m_done += records; }
    // Prints whether or not the bar is shown. Only records in files passed to fileDone are
    // counted, so failed files add nothing.
    void finish(size_t files, size_t imported) {
        const double seconds = std::chrono::duration<double>(TClock::now() - m_start).count();
        if (m_bar) m_err << "\n";
        char line[200];
        std::snprintf(line, sizeof line,
                      "import: %zu files, %zu records read, %zu imported, %.1f s, %.0f records/s\n", files,
                      m_done, imported, seconds, seconds > 0 ? m_done / seconds : 0.0);
        m_err << line;
    }

private:
    std::ostream& m_err;
    bool m_bar;
    size_t m_done = 0;
    // Set at construction, which happens after the store is opened and prepare has run.
    TClock::time_point m_start = TClock::now();
};

} // namespace

int RunImport(const TImportOptions& options, std::ostream& out, std::ostream& err,
              const std::function<void(TStoreImporter&)>& prepare) {
    std::filesystem::create_directories(options.dataDir);
    TStoreImporter importer((std::filesystem::path(options.dataDir) / "store.db").string());
    if (prepare) prepare(importer);
    TProgress progress(err, options.progressBar);
    bool failed = false, rejected = false;
    size_t imported = 0;
    for (const std::string& file : options.files) {
        // Stays "unknown" until a record reaches the sink or reading ends, unless the format was
        // given.
        std::string format = options.format ? std::string(FormatName(*options.format)) : "unknown";
        size_t read = 0;
        TImportCounts counts;
        std::vector<TRejectedRecord> rejections;
        try {
            TExportStream stream = TExportStream::fromFile(file);
            TExportRead summary;
            // A file that fails once its records are being stored still names its format.
            const auto store = [&](const TRecordSink& sink) {
                ReadExport(
                    stream, options.format,
                    [&](TImportRecord&& r) {
                        // Updated on each record, so a file that throws after records were stored
                        // still reports the detected format.
                        format = FormatName(summary.format);
                        sink(std::move(r));
                    },
                    summary);
            };
            // The importer gets the read as a callback, so records flow straight from the stream
            // into the store; the count it reports drives the bar.
            counts = importer.importFile(store, [&](size_t n) { progress.show(file, n); });
            format = FormatName(summary.format);
            read = summary.readCount();
            rejections = std::move(summary.rejected);
        } catch (const std::exception& e) {
            // Nothing of this file is in the store: its records are read inside the file's
            // transaction, which was rolled back.
            if (options.progressBar) err << "\n";
            err << file << ": error: " << e.what() << "; nothing imported from this file\n";
            failed = true;
            read = 0;
            // A rolled-back file reports zero read, imported and rejected, whatever was counted
            // before the error.
            counts = {};
            rejections.clear();
        }
        for (const auto& r : rejections)
            err << file << ":" << r.line << ": rejected: " << r.reason << "\n";
        rejected = rejected || !rejections.empty();
        progress.fileDone(read);
        imported += counts.imported;
        out << file << "\tformat=" << format << "\tread=" << read << "\timported=" << counts.imported
            << "\tduplicates=" << counts.duplicates << "\trejected=" << rejections.size() << "\n";
        out.flush();
    }
    progress.finish(options.files.size(), imported);
    // A failure outranks rejections: one failed file and another with rejected records returns
    // kImportFileFailed.
    return failed ? kImportFileFailed : rejected ? kImportRejected : kImportOk;
}

} // namespace norix::server
