#pragma once
// Turns the bytes of an export file into UTF-8 text: UTF-8 with or without a byte-order mark,
// UTF-16 with its mark, else GB18030 (the code page of Chinese exports), as list files are read.

#include <string>
#include <string_view>

namespace norix::server {

enum class TExportEncoding { Utf8, Utf16, Gb18030 };

struct TExportText {
    TExportEncoding encoding = TExportEncoding::Utf8;
    std::string converted;   ///< the text of UTF-16, GB18030 and repaired UTF-8 input
    std::string_view source; ///< well-formed UTF-8 input without its mark: a view into the bytes
    /// Well-formed UTF-8, without a byte-order mark, line ends as in the file.
    std::string_view text() const { return converted.empty() ? source : converted; }
};

/// Decodes `bytes`, copying only what needs converting (well-formed UTF-8 stays where it is: the
/// result views `bytes`); never fails: malformed UTF-16 units and bytes of a marked UTF-8 file
/// become U+FFFD.
TExportText DecodeExport(std::string_view bytes);

/// Calls `visit(lineNo, line)` for each line of `text`, numbered from 1, without its line end.
/// Some exports end lines with "\r\r\n": carriage returns that start a line are left out too.
template <class TVisit> void ForEachLine(std::string_view text, TVisit&& visit) {
    int lineNo = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        visit(++lineNo, line);
    }
}

} // namespace norix::server
