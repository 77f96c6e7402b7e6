#pragma once
// norix-server import: reads literature exports into a store, one transaction per file.

#include "ExportFormat.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace norix::server {

class TStoreImporter;

struct TImportOptions {
    std::string dataDir;                 ///< the store is DIR/store.db (made when missing)
    std::optional<TExportFormat> format; ///< none: recognised per file
    std::vector<std::string> files;
    bool progressBar = false; ///< a bar on `err` (a terminal), else one summary line
};

/// Exit codes of the command.
enum TImportExit { kImportOk = 0, kImportFileFailed = 1, kImportRejected = 3 };

/// Imports every file: one tab-separated line per file on `out` (file, format=, read=,
/// imported=, duplicates=, rejected=), one line per rejected record and per unreadable file
/// on `err`. Returns a TImportExit: 1 when a file could not be read, else 3 when records were
/// rejected, else 0.
/// `prepare`, when given, sees the importer before the first file (to send the records on).
int RunImport(const TImportOptions& options, std::ostream& out, std::ostream& err,
              const std::function<void(TStoreImporter&)>& prepare = {});

} // namespace norix::server
