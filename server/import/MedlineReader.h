#pragma once
// Reads PubMed's MEDLINE (.nbib) text: "TAG - value" lines, the tag padded to four places,
// a value going on in lines indented by six blanks; a record starts with its PMID line.

#include "ExportStream.h"
#include "RawRecord.h"

namespace norix::server {

/// The records of `stream` from its loaded piece on, each with the line it starts at; continued values joined
/// with one blank. Lines that are neither a tag line nor a continuation are left out. Each record goes to
/// `sink` when the next one starts or the file ends.
void ReadMedline(TExportStream& stream, const TRawSink& sink);

} // namespace norix::server
