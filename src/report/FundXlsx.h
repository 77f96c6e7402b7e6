#pragma once
// Writes fund sheets into an .xlsx workbook with libxlsxwriter.

#include <string>
#include <vector>

#include "report/FundSheet.h"

namespace norix {

/// Writes the sheets, in order, to a temporary file in the folder of `path` and
/// renames it to `path`. False with the reason in `error` when that failed; an
/// earlier file of that name is then left as it was.
bool SaveFundWorkbook(const std::vector<TFundSheet>& sheets, const std::string& path, std::string* error);

} // namespace norix
