#pragma once
// Reads one export file's bytes: decodes the text, recognises (or takes) the format, runs the
// format's reader and checks each record, so that the importer gets records and rejections.

#include "ExportFormat.h"
#include "ExportText.h"
#include "ImportRecord.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

/// A file that cannot be read as a whole (empty, unknown format, truncated, bad XML).
class TExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TExportRead {
    TExportFormat format = TExportFormat::Wos;
    TExportEncoding encoding = TExportEncoding::Utf8;
    std::vector<TImportRecord> records;
    std::vector<TRejectedRecord> rejected;
    /// Records read: imported-to-be and rejected together.
    size_t readCount() const { return records.size() + rejected.size(); }
};

/// Reads an export; `format` none: recognised from the content. Throws TExportError.
TExportRead ReadExport(std::string_view bytes, std::optional<TExportFormat> format);

} // namespace norix::server
