#include "BibutilsReader.h"

#include "ExportText.h"
#include "ImportRecord.h"
#include "TextUtil.h"

#include <bibutils/bibutils.h>
extern "C" { // the format header lacks the C++ guard that bibutils.h has
#include <bibutils/bibformats.h>
}
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace norix::server {

namespace {

/// Web of Science and RIS files are handed to bibutils in pieces of about this size, so that
/// what it holds stays small however large the file is.
constexpr size_t kPieceBytes = 4 << 20;

/// bibutils writes its warnings to standard error; the importer reports per record instead,
/// so they are sent to /dev/null while it reads.
class TQuietStderr {
public:
    TQuietStderr() : m_saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~TQuietStderr() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int m_saved;
};

class TBibl {
public:
    TBibl() { bibl_init(&m_b); }
    ~TBibl() { bibl_free(&m_b); }
    TBibl(const TBibl&) = delete;
    TBibl& operator=(const TBibl&) = delete;
    bibl* get() { return &m_b; }

private:
    bibl m_b;
};

class TParams {
public:
    explicit TParams(TExportFormat format) {
        static char name[] = "norix-server";
        int rc = -1;
        switch (format) {
        case TExportFormat::Wos:
            rc = isiin_initparams(&m_p, name); // bibl_initparams does not know this reader
            break;
        case TExportFormat::Ris:
            rc = risin_initparams(&m_p, name);
            break;
        case TExportFormat::Bibtex:
            rc = bibtexin_initparams(&m_p, name);
            break;
        default:
            break;
        }
        if (rc != BIBL_OK) throw std::logic_error("bibutils does not read this format");
        m_p.charsetin = BIBL_CHARSET_UNICODE;
        m_p.charsetin_src = BIBL_SRC_USER;
        m_p.utf8in = 1;
        m_p.verbose = 0;
        m_p.output_raw = BIBL_RAW_WITHCHARCONVERT;
    }
    ~TParams() { bibl_freeparams(&m_p); }
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;
    param* get() { return &m_p; }

private:
    param m_p{};
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

/// Where the records start, in file order; for BibTeX also by citation key, since entries that
/// are not records (@String) sit between them.
struct TRecordStarts {
    std::vector<int> lines;
    std::map<std::string, int> byKey;
    /// Web of Science C1 entries per record, one per line: bibutils joins the lines of a field
    /// with blanks, which loses where one address ends and the next begins.
    std::vector<std::vector<std::string>> wosAddresses;
};

TRecordStarts FindRecordStarts(const std::string& text, TExportFormat format) {
    TRecordStarts starts;
    bool inAddresses = false;
    ForEachLine(text, [&](int lineNo, std::string_view line) {
        switch (format) {
        case TExportFormat::Wos:
            if (StartsWith(line, "PT ")) {
                starts.lines.push_back(lineNo);
                starts.wosAddresses.emplace_back();
            }
            inAddresses = StartsWith(line, "C1 ") || (inAddresses && StartsWith(line, "   "));
            if (inAddresses && !starts.wosAddresses.empty())
                starts.wosAddresses.back().push_back(Trim(line.substr(3)));
            break;
        case TExportFormat::Ris:
            if (StartsWith(line, "TY  -")) starts.lines.push_back(lineNo);
            break;
        default: {
            const std::string trimmed = Trim(line);
            const size_t open = trimmed.find_first_of("{(");
            if (trimmed.empty() || trimmed[0] != '@' || open == std::string::npos) return;
            const std::string type = FoldText(Trim(trimmed.substr(1, open - 1)));
            if (type == "string" || type == "preamble" || type == "comment") return;
            starts.lines.push_back(lineNo);
            const size_t comma = trimmed.find(',', open);
            starts.byKey.emplace(
                Trim(trimmed.substr(open + 1, comma == std::string::npos ? comma : comma - open - 1)),
                lineNo);
            break;
        }
        }
    });
    return starts;
}

std::string Text(const str& s) {
    return s.data ? std::string(s.data, s.len) : std::string();
}

bool IsNotARecord(const std::string& type) {
    return strcasecmp(type.c_str(), "preamble") == 0 || strcasecmp(type.c_str(), "string") == 0 ||
           strcasecmp(type.c_str(), "comment") == 0;
}

/// bibutils takes time that grows faster than a field's length; lines longer than any field may
/// be are cut down to their ends (which keep the braces and quotes a field closes with) before
/// it reads them, and their records are refused. Returns the numbers of the lines cut.
std::vector<int> CutLongLines(std::string& text) {
    constexpr size_t kKeep = 64;
    std::vector<int> cut;
    std::string out;
    int lineNo = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        ++lineNo;
        if (end - pos > kMaxFieldBytes) {
            if (cut.empty()) out.assign(text, 0, pos);
            out.append(text, pos, kKeep).append(" ").append(text, end - kKeep, kKeep);
            cut.push_back(lineNo);
        } else if (!cut.empty()) {
            out.append(text, pos, end - pos);
        }
        if (!cut.empty() && end < text.size()) out += '\n';
        pos = end + 1;
    }
    if (!cut.empty()) text = std::move(out);
    return cut;
}

/// Reads one piece of text that holds whole records; `lineOffset`: lines of the file before it.
void ReadPiece(std::string text, TExportFormat format, int lineOffset, const TRawSink& sink) {
    const std::vector<int> cutLines = CutLongLines(text);
    TParams params(format);
    TBibl records;
    int rc = BIBL_OK;
    {
        FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        if (!in) throw std::runtime_error("out of memory");
        static char name[] = "export";
        TQuietStderr quiet;
        rc = bibl_read(records.get(), in, name, params.get());
        std::fclose(in);
    }
    if (rc != BIBL_OK)
        throw std::runtime_error(rc == BIBL_ERR_MEMERR ? "out of memory" : "bibutils cannot read the file");

    const TRecordStarts starts = FindRecordStarts(text, format);
    size_t order = 0;
    for (long i = 0; i < records.get()->n; ++i) {
        const fields* f = records.get()->ref[i];
        TRawRecord r;
        for (int j = 0; j < f->n; ++j)
            r.fields.emplace_back(Text(f->entries[j]->tag), Text(f->entries[j]->value));
        if (format == TExportFormat::Bibtex && IsNotARecord(r.first("INTERNAL_TYPE"))) continue;
        const auto key = starts.byKey.find(r.first("REFNUM"));
        r.line = key != starts.byKey.end()     ? key->second
                 : order < starts.lines.size() ? starts.lines[order]
                                               : 0;
        const int nextStart = order + 1 < starts.lines.size() ? starts.lines[order + 1] : INT_MAX;
        for (const int cut : cutLines)
            if (cut >= r.line && cut < nextStart)
                r.problem = "a field is longer than " + std::to_string(kMaxFieldBytes) + " bytes";
        if (format == TExportFormat::Wos && order < starts.wosAddresses.size()) {
            std::erase_if(r.fields, [](const auto& field) { return field.first == "C1"; });
            for (const auto& address : starts.wosAddresses[order])
                r.fields.emplace_back("C1", address);
        }
        if (r.line > 0) r.line += lineOffset;
        ++order;
        sink(std::move(r));
    }
}

/// Where the piece that starts at `from` should end: at the start of the first record that
/// begins kPieceBytes or more later; npos when the text has none.
size_t PieceEnd(std::string_view text, size_t from, std::string_view recordStart) {
    for (size_t pos = text.find('\n', std::min(text.size(), from + kPieceBytes));
         pos != std::string_view::npos; pos = text.find('\n', pos + 1)) {
        size_t line = pos + 1;
        while (line < text.size() && text[line] == '\r')
            ++line;
        if (text.substr(line, recordStart.size()) == recordStart) return pos + 1;
    }
    return std::string_view::npos;
}

} // namespace

void ReadWithBibutils(TExportStream& stream, TExportFormat format, const TRawSink& sink) {
    // BibTeX macros (@String) reach every later entry, so a BibTeX file is read in one piece.
    if (format == TExportFormat::Bibtex) {
        std::string text = stream.readRest();
        if (!TrimView(text).empty()) ReadPiece(std::move(text), format, 0, sink);
        return;
    }
    // The file's text gathers here until it holds a record start past a piece's size; what
    // follows that start waits for the next piece.
    const std::string_view recordStart = format == TExportFormat::Wos ? "PT " : "TY  -";
    std::string text;
    int lineOffset = 0;
    const auto readUpTo = [&](size_t end) {
        const std::string_view piece = std::string_view(text).substr(0, end);
        const int lines = static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
        if (!TrimView(piece).empty()) ReadPiece(std::string(piece), format, lineOffset, sink);
        lineOffset += lines;
        text.erase(0, end);
    };
    do {
        text += stream.piece();
        for (size_t end; (end = PieceEnd(text, 0, recordStart)) != std::string_view::npos;)
            readUpTo(end);
    } while (stream.next());
    readUpTo(text.size());
}

} // namespace norix::server
