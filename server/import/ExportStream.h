#pragma once
// The text of an export file in pieces of whole lines, decoded to UTF-8 one piece at a time, so
// that a file of any size is read in bounded memory: UTF-8 with or without a byte-order mark,
// UTF-16 with its mark, else GB18030 (the code page of Chinese exports), as list files are read.

#include "ExportText.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norix::server {

/// A file that cannot be read as a whole (empty, unknown format, truncated, bad XML).
class TExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TExportStream {
public:
    /// Bytes of the file a piece is cut from: a piece ends at the last line end of at least half
    /// this much (more only for a longer line).
    static constexpr size_t kPieceBytes = 4 << 20;

    /// Reads the file at `path`; throws TExportError when it cannot be opened or is a folder.
    static TExportStream fromFile(const std::string& path);
    /// Reads `bytes`, which must outlive the stream.
    static TExportStream fromBytes(std::string_view bytes);

    /// How the file is encoded, known from its mark or, without one, from all its bytes.
    TExportEncoding encoding() const { return m_encoding; }

    /// Loads the next piece; false when the file has no more. The first call always loads one,
    /// empty for an empty file. Throws TExportError when reading fails, and whatever the check
    /// throws.
    bool next();
    /// The loaded piece: UTF-8, without a byte-order mark, each line with its line end except
    /// perhaps the file's last.
    std::string_view piece() const { return m_piece; }
    /// Lines of the file before the loaded piece.
    int linesBefore() const { return m_linesBefore; }
    /// Whether the loaded piece is the file's last.
    bool last() const { return m_eof && m_raw.size() == m_rawCut; }

    /// Called with each piece that `next` loads from now on, and whether it is the last.
    void setCheck(std::function<void(std::string_view, bool)> check) { m_check = std::move(check); }

    /// The loaded piece and all after it, joined (for formats that are read whole).
    std::string readRest();

private:
    TExportStream() = default;
    void start();
    /// Appends up to `bytes` bytes of the file to m_raw.
    void readMore(size_t bytes);
    /// Reads until m_raw holds a piece and returns its length: up to its last line end.
    size_t fillPiece();
    size_t lastLineEnd() const;
    bool wholeFileIsUtf8();
    void rewind();

    std::unique_ptr<FILE, int (*)(FILE*)> m_file{nullptr, &std::fclose};
    std::string_view m_bytes; ///< the source when there is no file
    size_t m_bytesRead = 0;
    TExportEncoding m_encoding = TExportEncoding::Utf8;
    bool m_bigEndian = false;
    bool m_marked = false; ///< the file starts with a byte-order mark
    std::string m_raw;     ///< bytes read and not yet given out, starting with the loaded piece's
    size_t m_rawCut = 0;   ///< bytes of m_raw that the loaded piece came from
    bool m_eof = false;
    bool m_started = false;
    std::string m_decoded; ///< the loaded piece when it needed converting
    std::string_view m_piece;
    int m_linesBefore = 0;
    std::function<void(std::string_view, bool)> m_check;
};

/// Calls `visit(lineNo, line)` for each line from the loaded piece to the file's end, numbered
/// in the file from 1, as the ForEachLine of a whole text would.
template <class TVisit> void ForEachLine(TExportStream& stream, TVisit&& visit) {
    do {
        const int before = stream.linesBefore();
        ForEachLine(stream.piece(), [&](int lineNo, std::string_view line) { visit(before + lineNo, line); });
    } while (stream.next());
}

} // namespace norix::server
