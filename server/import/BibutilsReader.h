#pragma once
// Reads the tagged reference formats with bibutils: Web of Science plain text, RIS, BibTeX and
// biblatex (@String macros and TeX accents resolved). bibutils runs in its raw mode,
// which keeps every tag of the file (C1, FU, TC, GR, affiliation, school ...) where its own
// conversion would drop some of them; the tags are given their meaning by RecordFields.

#include "ExportFormat.h"
#include "ExportStream.h"
#include "RawRecord.h"

namespace norix::server {

/// The records of `stream`, from its loaded piece on, in `format` (Wos, Ris or Bibtex), each with the line
/// it starts at. @String, @Preamble and @Comment entries are not records. Throws
/// std::runtime_error when bibutils cannot read a piece at all.
/// Records with a line longer than kMaxFieldBytes carry a problem and lose that line's middle.
/// Each record goes to `sink` as soon as bibutils has read the piece of text it is in; a BibTeX
/// file is one piece, since its @String macros reach every later entry.
void ReadWithBibutils(TExportStream& stream, TExportFormat format, const TRawSink& sink);

} // namespace norix::server
