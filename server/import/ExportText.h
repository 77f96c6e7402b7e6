#pragma once
// Turns the bytes of an export file into UTF-8 text: UTF-8 with or without a byte-order mark,
// UTF-16 with its mark, else GB18030 (the code page of Chinese exports), as list files are read.

#include <string>
#include <string_view>

namespace norix::server {

enum class TExportEncoding { Utf8, Utf16, Gb18030 };

struct TExportText {
    std::string text; ///< UTF-8, without a byte-order mark, line ends as in the file
    TExportEncoding encoding = TExportEncoding::Utf8;
};

/// Decodes `bytes`; never fails (malformed UTF-16 units become U+FFFD).
TExportText DecodeExport(std::string_view bytes);

} // namespace norix::server
