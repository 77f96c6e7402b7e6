#pragma once
// Reads Web of Science tab-delimited exports (one record per line under a header line of field
// tags). No library reads this form; its tags are those of the plain-text form, so the records
// get the same meaning.

#include "RawRecord.h"

#include <string_view>

namespace norix::server {

/// The records of UTF-8 tab-delimited text; author lists ("; ") come as one value per author,
/// like the plain-text form gives them. Each record goes to `sink` once its line is read.
void ReadWosTab(std::string_view text, const TRawSink& sink);

} // namespace norix::server
