#pragma once
// The chapter detail that the diagnostic info pane shows for a selected row.

#include <string>

namespace norix {

struct TDirModal;

/// The labelled lines of a chapter, each ending in a line break; the query,
/// the result text and the error each follow their label after a carriage return.
std::string ChapterDetail(const TDirModal& chapter);

} // namespace norix
