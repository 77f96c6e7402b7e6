#pragma once
// Gives the tags of the tagged formats their meaning: Web of Science (plain text and
// tab-delimited), RIS, BibTeX/biblatex and MEDLINE records become import records.

#include "ExportFormat.h"
#include "ImportRecord.h"
#include "RawRecord.h"

namespace norix::server {

/// Maps a raw record of `format` (Wos, WosTab, Ris, Bibtex or Medline).
TImportRecord MapRawRecord(const TRawRecord& raw, TExportFormat format);

/// The first year (1000..2999) written in `text`, else 0.
int YearIn(std::string_view text);
/// Splits a list field at ";" / "；" (and at `extra` when given); pieces trimmed, repeats dropped.
std::vector<std::string> SplitList(std::string_view text, std::string_view extra = {});
/// Fills the per-author organizations that a format did not give with the record's
/// organizations, and removes repeated values.
void CompleteRecord(TImportRecord& record);

} // namespace norix::server
