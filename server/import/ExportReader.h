#pragma once
// Reads one export file's bytes: decodes the text, recognises (or takes) the format, runs the
// format's reader and checks each record, so that the importer gets records and rejections.

#include "ExportFormat.h"
#include "ExportStream.h"
#include "ImportRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

struct TExportRead {
    TExportFormat format = TExportFormat::Wos;
    TExportEncoding encoding = TExportEncoding::Utf8;
    std::vector<TImportRecord> records; ///< filled only when no sink takes them
    size_t taken = 0;                   ///< records that can be imported
    std::vector<TRejectedRecord> rejected;
    /// Records read: imported-to-be and rejected together.
    size_t readCount() const { return taken + rejected.size(); }
};

/// Reads an export from a fresh `stream` and hands each record that can be imported to `sink` as
/// soon as it is read, so that a large file never has all its records in memory; `format` none:
/// recognised from the content. `read` is filled as reading goes, so that its format is known
/// even when reading throws TExportError after some records went to `sink`.
void ReadExport(TExportStream& stream, std::optional<TExportFormat> format, const TRecordSink& sink,
                TExportRead& read);
/// The same over the bytes of a file.
void ReadExport(std::string_view bytes, std::optional<TExportFormat> format, const TRecordSink& sink,
                TExportRead& read);
/// The same, the records collected in the result's `records`.
TExportRead ReadExport(std::string_view bytes, std::optional<TExportFormat> format);

} // namespace norix::server
