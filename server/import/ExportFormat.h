#pragma once
// The export formats the importer reads, their names on the command line and the recognition
// of a format from a file's content (never from its name).

#include <optional>
#include <string>
#include <string_view>

namespace norix::server {

enum class TExportFormat { Wos, WosTab, Scopus, Ris, Bibtex, Medline, PubmedXml, CslJson };

/// The command-line name: "wos", "wos-tab", "scopus", "ris", "bibtex", "medline", "pubmed-xml", "csl-json".
std::string_view FormatName(TExportFormat format);
/// The format of a command-line name, none when unknown.
std::optional<TExportFormat> FormatOfName(std::string_view name);
/// Recognises the format of decoded (UTF-8) export text from its first lines; none when it is
/// none of the known formats.
std::optional<TExportFormat> DetectFormat(std::string_view text);

} // namespace norix::server
