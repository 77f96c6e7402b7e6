// A literature export reader: any bytes give records and rejections or a file error, never a
// crash, a hang or a read past the input; every record it hands on has a title and a line,
// and its per-author organizations match its authors. The format comes from NORIX_FUZZ_FORMAT
// (one target per reader); "auto" also runs encoding and format recognition.

#include "ExportReader.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using norix::fuzz::Check;
    using namespace norix::server;
    const std::string bytes = norix::fuzz::InputText(data, size);
    const std::string_view name = NORIX_FUZZ_FORMAT;
    const std::optional<TExportFormat> format = name == "auto" ? std::nullopt : FormatOfName(name);
    Check(name == "auto" || format.has_value(), "the target names a known format");
    try {
        const TExportRead read = ReadExport(bytes, format);
        Check(!format || read.format == *format, "a given format is the one read");
        for (const TImportRecord& r : read.records) {
            Check(!r.title.empty(), "an imported record has a title");
            Check(r.line >= 0, "lines count from 1 (0: unknown)");
            Check(r.authorOrgs.size() == r.authors.size(), "organizations per author");
            Check(r.title.size() <= kMaxFieldBytes && r.abstract.size() <= kMaxFieldBytes, "fields are bounded");
        }
        for (const TRejectedRecord& r : read.rejected)
            Check(!r.reason.empty(), "a rejection says why");
    } catch (const TExportError& e) {
        Check(e.what()[0] != '\0', "a file error says why");
    }
    return 0;
}
