/*
 * Maps formats to their command-line names through one table, and guesses a format from the head
 * of decoded text. Detection runs ordered tests. First-line headers decide WosTab and Scopus.
 * Markers anywhere in the head decide PubmedXml and CslJson. A line scan then picks the first
 * tagged line for Ris, Medline or Wos. Bibtex is chosen only when none of those matched.
 */
#include "ExportFormat.h"

#include <array>
#include <cctype>

namespace norix::server {

namespace {

constexpr std::array<std::pair<TExportFormat, std::string_view>, 8> kNames{{
    {TExportFormat::Wos, "wos"},
    {TExportFormat::WosTab, "wos-tab"},
    {TExportFormat::Scopus, "scopus"},
    {TExportFormat::Ris, "ris"},
    {TExportFormat::Bibtex, "bibtex"},
    {TExportFormat::Medline, "medline"},
    {TExportFormat::PubmedXml, "pubmed-xml"},
    {TExportFormat::CslJson, "csl-json"},
}};

/// How much of a file recognition looks at: exports say what they are in their first records.
constexpr size_t kSniffBytes = 64 * 1024;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// True when the first `length` characters are uppercase ASCII letters or digits, as in "TY" or
// "A1"; a shorter line fails.
bool IsTag(std::string_view line, size_t length) {
    if (line.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = line[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

/// "@type{" or "@type(" after optional blanks.
bool IsBibtexEntry(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == line.npos || line[at] != '@') return false;
    size_t i = at + 1;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])))
        ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    // At least one letter must follow '@': "  @article {" passes, "@{" and "@article" alone do
    // not.
    return i > at + 1 && i < line.size() && (line[i] == '{' || line[i] == '(');
}

} // namespace

// Linear search of kNames; a value missing from the table yields an empty view.
std::string_view FormatName(TExportFormat format) {
    for (const auto& [f, name] : kNames)
        if (f == format) return name;
    return {};
}

std::optional<TExportFormat> FormatOfName(std::string_view name) {
    for (const auto& [f, n] : kNames)
        if (n == name) return f;
    return std::nullopt;
}

std::optional<TExportFormat> DetectFormat(std::string_view text) {
    // Only the head is examined, so a huge file costs no more; substr clamps when the text is
    // shorter.
    text = text.substr(0, kSniffBytes);
    const size_t firstLineEnd = text.find('\n');
    const std::string_view firstLine = text.substr(0, firstLineEnd);
    if (StartsWith(firstLine, "PT\tAU\t") ||
        (StartsWith(firstLine, "PT\t") && firstLine.find("\tUT") != firstLine.npos))
        return TExportFormat::WosTab;
    if (firstLine.find(',') != firstLine.npos && firstLine.find("Title") != firstLine.npos &&
        (firstLine.find("EID") != firstLine.npos || firstLine.find("Source title") != firstLine.npos))
        return TExportFormat::Scopus;
    if (text.find("<PubmedArticle") != text.npos) return TExportFormat::PubmedXml;
    // Needs '[' or '{' as the first non-blank character and a quoted "title" key somewhere in the
    // head.
    if (const size_t first = text.find_first_not_of(" \t\r\n"); first != text.npos &&
                                                                (text[first] == '[' || text[first] == '{') &&
                                                                text.find("\"title\"") != text.npos)
        return TExportFormat::CslJson;

    // The first tagged line decides, but a BibTeX entry only sets a flag. A Ris, Medline or Wos
    // line later in the head still wins over earlier entries.
    bool sawEntry = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == text.npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Example: "TY  - JOUR" has a two-character tag followed by "  - ".
        if (IsTag(line, 2) && line.substr(2, 4) == "  - ") return TExportFormat::Ris;
        if (StartsWith(line, "PMID- ")) return TExportFormat::Medline;
        // "PT J" (four characters) counts, while a longer line after "PT " does not.
        if (StartsWith(line, "FN ") || StartsWith(line, "VR ") ||
            (StartsWith(line, "PT ") && line.size() <= 4))
            return TExportFormat::Wos;
        sawEntry = sawEntry || IsBibtexEntry(line);
    }
    return sawEntry ? std::optional(TExportFormat::Bibtex) : std::nullopt;
}

} // namespace norix::server
