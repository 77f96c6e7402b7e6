#pragma once
// Reads CSL-JSON (what reference managers export as "CSL JSON": an array of items) with
// nlohmann/json; no bibutils reader covers it.

#include "ImportRecord.h"

#include <string>
#include <vector>

namespace norix::server {

struct TCslRead {
    std::vector<TImportRecord> records;
    /// Why the document could not be read at all (bad JSON, not an array of items), else empty.
    std::string error;
};

TCslRead ReadCslJson(const std::string& text);

} // namespace norix::server
