#pragma once
// Reads Scopus CSV exports by the header's column names. Scopus writes more funding-text
// fields than its header names ("Funding Text 2" ...); such rows are aligned by putting the
// surplus fields after the last funding-text column, so every later column keeps its name.

#include "ImportRecord.h"

#include <string>
#include <vector>

namespace norix::server {

struct TScopusRead {
    std::vector<TImportRecord> records;
    std::vector<TRejectedRecord> rejected;
};

/// Reads UTF-8 CSV text with a Scopus header line.
TScopusRead ReadScopus(const std::string& text);

} // namespace norix::server
