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

/// Whether the file's last record ends, followed piece by piece: for the tagged formats, whether
/// an end line follows the last line that starts a record; for BibTeX, whether entries' braces
/// close.
class TEndCheck {
public:
    explicit TEndCheck(TExportFormat format) : m_format(format) {}

    void take(std::string_view piece) {
        if (m_format == TExportFormat::Wos)
            takeLines(piece, "PT ", "ER");
        else if (m_format == TExportFormat::Ris)
            takeLines(piece, "TY  -", "ER  -");
        else if (m_format == TExportFormat::Bibtex)
            takeBraces(piece);
    }

    void finish() const {
        if (m_open || m_depth != 0) throw TExportError("the last record does not end: the file is truncated");
    }

private:
    void takeLines(std::string_view text, std::string_view start, std::string_view end) {
        for (size_t pos = 0; pos < text.size();) {
            if (LineStartsWith(text, pos, start))
                m_open = true;
            else if (LineStartsWith(text, pos, end))
                m_open = false;
            const size_t next = text.find('\n', pos);
            if (next == std::string_view::npos) break;
            pos = next + 1;
        }
    }

    void takeBraces(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\')
                ++i; // \{ and \} are characters, not groups (a piece never ends in a backslash)
            else if (text[i] == '{')
                ++m_depth;
            else if (text[i] == '}' && m_depth > 0)
                --m_depth;
        }
    }

    TExportFormat m_format;
    bool m_open = false; ///< a record started and has not ended
    long m_depth = 0;
};

void CheckText(std::string_view piece) {
    // No text export holds a NUL byte; bibutils reads lines as C strings and can loop on one.
    if (piece.find('\0') != std::string_view::npos) throw TExportError("a binary file, not a text export");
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
void ReadRecords(TExportStream& stream, TExportFormat format, std::vector<TRejectedRecord>& rejected,
                 const TRecordSink& take) {
    const auto takeAll = [&](std::vector<TImportRecord>& records) {
        for (auto& r : records)
            take(std::move(r));
    };
    switch (format) {
    case TExportFormat::Scopus: {
        TScopusRead read = ReadScopus(stream.readRest());
        for (const auto& r : read.rejected)
            if (r.reason.find("does not end") != std::string::npos)
                throw TExportError("line " + std::to_string(r.line) + ": " + r.reason);
        rejected = std::move(read.rejected);
        takeAll(read.records);
        return;
    }
    case TExportFormat::CslJson: {
        TCslRead read = ReadCslJson(stream.readRest());
        if (!read.error.empty()) throw TExportError(read.error);
        takeAll(read.records);
        return;
    }
    case TExportFormat::PubmedXml: {
        TPubmedRead read = ReadPubmedXml(stream.readRest());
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
            ReadWosTab(stream, map);
        else if (format == TExportFormat::Medline)
            ReadMedline(stream, map);
        else
            ReadWithBibutils(stream, format, map);
    } catch (const TExportError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw TExportError(e.what());
    }
}

} // namespace

void ReadExport(TExportStream& stream, std::optional<TExportFormat> format, const TRecordSink& sink,
                TExportRead& out) {
    out = {};
    out.encoding = stream.encoding();
    stream.next();
    const std::string_view head = stream.piece();
    if (stream.last() && TrimView(head).empty()) throw TExportError("the file is empty");
    CheckText(head);
    if (!format) format = DetectFormat(head);
    if (!format) throw TExportError("unknown format (not an export of a supported kind)");
    out.format = *format;
    // A truncated file fails before its last piece is read, a binary one at its first NUL; what
    // went to the sink before is rolled back with the file's transaction.
    TEndCheck endCheck(*format);
    const auto check = [&](std::string_view piece, bool last) {
        CheckText(piece);
        endCheck.take(piece);
        if (last) endCheck.finish();
    };
    check(head, stream.last());
    stream.setCheck(check);
    // The check refers to this frame: the stream must not keep it once reading ends.
    struct TCheckReset {
        TExportStream& stream;
        ~TCheckReset() { stream.setCheck({}); }
    } reset{stream};
    ReadRecords(stream, *format, out.rejected, [&](TImportRecord&& r) {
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

void ReadExport(std::string_view bytes, std::optional<TExportFormat> format, const TRecordSink& sink,
                TExportRead& out) {
    TExportStream stream = TExportStream::fromBytes(bytes);
    ReadExport(stream, format, sink, out);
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
