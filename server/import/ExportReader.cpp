#include "ExportReader.h"

#include "BibutilsReader.h"
#include "CslJsonReader.h"
#include "MedlineReader.h"
#include "PubmedXmlReader.h"
#include "RecordFields.h"
#include "ScopusReader.h"
#include "TextUtil.h"
#include "WosTabReader.h"

namespace norix::server {

namespace {

bool LineStartsWith(std::string_view text, size_t pos, std::string_view prefix) {
    while (pos < text.size() && text[pos] == '\r')
        ++pos;
    return text.substr(pos, prefix.size()) == prefix;
}

/// The last line that starts with `start`, and whether a line starting with `end` follows it.
bool LastRecordEnds(std::string_view text, std::string_view start, std::string_view end) {
    size_t last = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        if (LineStartsWith(text, pos, start)) last = pos;
        const size_t next = text.find('\n', pos);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    if (last == std::string_view::npos) return true;
    for (size_t pos = last; pos < text.size();) {
        if (LineStartsWith(text, pos, end)) return true;
        const size_t next = text.find('\n', pos);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    return false;
}

/// Braces of BibTeX entries that never close.
bool BracesBalance(std::string_view text) {
    long depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i; // \{ and \} are characters, not groups
        else if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && depth > 0)
            --depth;
    }
    return depth == 0;
}

void CheckComplete(std::string_view text, TExportFormat format) {
    bool complete = true;
    switch (format) {
    case TExportFormat::Wos:
        complete = LastRecordEnds(text, "PT ", "ER");
        break;
    case TExportFormat::Ris:
        complete = LastRecordEnds(text, "TY  -", "ER  -");
        break;
    case TExportFormat::Bibtex:
        complete = BracesBalance(text);
        break;
    default:
        break;
    }
    if (!complete) throw TExportError("the last record does not end: the file is truncated");
}

/// Why a record cannot be imported, empty when it can.
std::string Problem(const TImportRecord& r) {
    if (!r.problem.empty()) return r.problem;
    if (r.title.empty()) return "record has no title";
    const auto tooLong = [](const std::string& s) { return s.size() > kMaxFieldBytes; };
    if (tooLong(r.title) || tooLong(r.abstract) || tooLong(r.journal))
        return "a field is longer than " + std::to_string(kMaxFieldBytes) + " bytes";
    for (const auto* list : {&r.authors, &r.orgs, &r.keywords, &r.funds})
        for (const auto& v : *list)
            if (tooLong(v)) return "a field is longer than " + std::to_string(kMaxFieldBytes) + " bytes";
    return {};
}

/// Runs the format's reader; each record goes to `take`, already-rejected lines to `rejected`.
void ReadRecords(std::string_view text, TExportFormat format, std::vector<TRejectedRecord>& rejected,
                 const TRecordSink& take) {
    const auto takeAll = [&](std::vector<TImportRecord>& records) {
        for (auto& r : records)
            take(std::move(r));
    };
    switch (format) {
    case TExportFormat::Scopus: {
        TScopusRead read = ReadScopus(std::string(text));
        for (const auto& r : read.rejected)
            if (r.reason.find("does not end") != std::string::npos)
                throw TExportError("line " + std::to_string(r.line) + ": " + r.reason);
        rejected = std::move(read.rejected);
        takeAll(read.records);
        return;
    }
    case TExportFormat::CslJson: {
        TCslRead read = ReadCslJson(std::string(text));
        if (!read.error.empty()) throw TExportError(read.error);
        takeAll(read.records);
        return;
    }
    case TExportFormat::PubmedXml: {
        TPubmedRead read = ReadPubmedXml(std::string(text));
        if (!read.error.empty()) throw TExportError(read.error);
        takeAll(read.records);
        return;
    }
    default:
        break;
    }
    const TRawSink map = [&](TRawRecord&& r) { take(MapRawRecord(r, format)); };
    try {
        if (format == TExportFormat::WosTab)
            ReadWosTab(text, map);
        else if (format == TExportFormat::Medline)
            ReadMedline(text, map);
        else
            ReadWithBibutils(text, format, map);
    } catch (const TExportError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw TExportError(e.what());
    }
}

} // namespace

void ReadExport(std::string_view bytes, std::optional<TExportFormat> format, const TRecordSink& sink,
                TExportRead& out) {
    out = {};
    const TExportText decoded = DecodeExport(bytes);
    out.encoding = decoded.encoding;
    const std::string_view text = decoded.text();
    if (TrimView(text).empty()) throw TExportError("the file is empty");
    // No text export holds a NUL byte; bibutils reads lines as C strings and can loop on one.
    if (text.find('\0') != std::string_view::npos) throw TExportError("a binary file, not a text export");
    if (!format) format = DetectFormat(text);
    if (!format) throw TExportError("unknown format (not an export of a supported kind)");
    out.format = *format;
    CheckComplete(text, *format);
    ReadRecords(text, *format, out.rejected, [&](TImportRecord&& r) {
        if (std::string problem = Problem(r); !problem.empty()) {
            out.rejected.push_back({r.line, std::move(problem)});
            return;
        }
        ++out.taken;
        sink(std::move(r));
    });
    if (out.readCount() == 0)
        throw TExportError("no records found for format " + std::string(FormatName(*format)));
}

TExportRead ReadExport(std::string_view bytes, std::optional<TExportFormat> format) {
    TExportRead out;
    std::vector<TImportRecord> records;
    ReadExport(
        bytes, format, [&](TImportRecord&& r) { records.push_back(std::move(r)); }, out);
    out.records = std::move(records);
    return out;
}

} // namespace norix::server
