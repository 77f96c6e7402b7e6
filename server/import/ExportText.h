#pragma once
// The encodings an export file may come in, the conversions of its text to UTF-8, and the walk
// over its lines.

#include <string>
#include <string_view>

namespace norix::server {

enum class TExportEncoding { Utf8, Utf16, Gb18030 };

/// UTF-16 bytes (without their mark) as UTF-8; unpaired surrogates and a cut-off last unit
/// become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

/// `text` with each malformed byte replaced by U+FFFD. bibutils steps over a multi-byte sequence
/// by its first byte alone: a cut-off sequence at a value's end made it read past the value's end.
std::string RepairedUtf8(std::string_view text);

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
