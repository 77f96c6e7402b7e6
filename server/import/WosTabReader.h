#pragma once
// Reads Web of Science tab-delimited exports (one record per line under a header line of field
// tags). No library reads this form; its tags are those of the plain-text form, so the records
// get the same meaning.

#include "ExportStream.h"
#include "RawRecord.h"

namespace norix::server {

/// The records of tab-delimited text, from the stream's loaded piece on; author lists ("; ") come as one
/// value per author, like the plain-text form gives them. Each record goes to `sink` once its line is read.
void ReadWosTab(TExportStream& stream, const TRawSink& sink);

} // namespace norix::server
