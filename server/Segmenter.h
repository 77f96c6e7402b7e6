#pragma once
// Chinese word segmentation with ICU's dictionary-based word break iterator.

#include <string>
#include <vector>

namespace norix::server {

/// The words of the text (letters, digits, ideographs), punctuation and blanks dropped.
std::vector<std::string> SegmentWords(const std::string& text);

} // namespace norix::server
