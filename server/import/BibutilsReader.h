#pragma once
// Reads the tagged reference formats with bibutils: Web of Science plain text, RIS, BibTeX and
// biblatex (@String macros and TeX accents resolved). bibutils runs in its raw mode,
// which keeps every tag of the file (C1, FU, TC, GR, affiliation, school ...) where its own
// conversion would drop some of them; the tags are given their meaning by RecordFields.

#include "ExportFormat.h"
#include "RawRecord.h"

#include <string>
#include <vector>

namespace norix::server {

/// The records of UTF-8 `text` in `format` (Wos, Ris or Bibtex), each with the line
/// it starts at. @String, @Preamble and @Comment entries are not records. Throws
/// std::runtime_error when bibutils cannot read the text at all.
/// Records with a line longer than kMaxFieldBytes carry a problem and lose that line's middle.
std::vector<TRawRecord> ReadWithBibutils(const std::string& text, TExportFormat format);

} // namespace norix::server
