/*
 * Turns a file or byte buffer into decoded pieces of whole lines. start picks the encoding once,
 * next cuts each piece from m_raw at a line end and converts it, and readRest joins the remaining
 * pieces. Encoding comes from a byte-order mark. Without one, the input is scanned for valid UTF-8
 * and rewound, so a larger unmarked file is read twice.
 */
#include "ExportStream.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace norix::server {

TExportStream TExportStream::fromFile(const std::string& path) {
    TExportStream stream;
    stream.m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!stream.m_file) throw TExportError("cannot open the file");
    std::error_code error;
    // Opening a folder for reading can succeed, so it is refused after fopen; an error from the
    // folder test leaves it treated as a file.
    if (std::filesystem::is_directory(path, error)) throw TExportError("a folder, not a file");
    stream.start();
    return stream;
}

TExportStream TExportStream::fromBytes(std::string_view bytes) {
    TExportStream stream;
    stream.m_bytes = bytes;
    stream.start();
    return stream;
}

void TExportStream::start() {
    readMore(kPieceBytes);
    const std::string_view head(m_raw);
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        m_encoding = TExportEncoding::Utf16;
        // FE FF is the big-endian mark, FF FE the little-endian one.
        m_bigEndian = head[0] == '\xFE';
        m_marked = true;
        m_raw.erase(0, 2);
    } else if (head.starts_with("\xEF\xBB\xBF")) {
        m_marked = true;
        m_raw.erase(0, 3);
    } else if (!wholeFileIsUtf8()) {
        m_encoding = TExportEncoding::Gb18030;
    }
}

void TExportStream::readMore(size_t bytes) {
    const size_t had = m_raw.size();
    m_raw.resize(had + bytes);
    size_t got = 0;
    if (m_file) {
        got = std::fread(m_raw.data() + had, 1, bytes, m_file.get());
        if (got < bytes && std::ferror(m_file.get())) throw TExportError("reading the file failed");
        // A short read without a stream error means the end of the file.
        m_eof = got < bytes;
    } else {
        got = std::min(bytes, m_bytes.size() - m_bytesRead);
        std::memcpy(m_raw.data() + had, m_bytes.data() + m_bytesRead, got);
        m_bytesRead += got;
        m_eof = m_bytesRead == m_bytes.size();
    }
    m_raw.resize(had + got);
}

size_t TExportStream::fillPiece() {
    while (!m_eof && m_raw.size() < kPieceBytes)
        readMore(kPieceBytes - m_raw.size());
    for (;;) {
        if (m_eof) return m_raw.size();
        // A cut under half a piece means a very long last line. Example: with 4 MiB pieces and the
        // last line end at 1 MiB, another 4 MiB is appended, and the cut is searched again over
        // all of m_raw.
        if (const size_t cut = lastLineEnd(); cut >= kPieceBytes / 2) return cut;
        readMore(kPieceBytes); // a line longer than half a piece
    }
}

size_t TExportStream::lastLineEnd() const {
    if (m_encoding != TExportEncoding::Utf16) {
        const size_t pos = m_raw.rfind('\n');
        return pos == std::string::npos ? 0 : pos + 1;
    }
    // Only whole, aligned 16-bit units are checked, so a 0x0A byte inside another character is not
    // taken for a line end; the result is the offset just after the U+000A unit.
    for (size_t end = m_raw.size() & ~size_t(1); end >= 2; end -= 2) {
        const char hi = m_raw[m_bigEndian ? end - 2 : end - 1], lo = m_raw[m_bigEndian ? end - 1 : end - 2];
        if (hi == 0 && lo == '\n') return end;
    }
    return 0;
}

bool TExportStream::wholeFileIsUtf8() {
    // The whole input fit in the first read, so it is checked in place and nothing needs
    // rereading.
    if (m_eof) return IsValidUtf8(m_raw);
    // A file without a mark is UTF-8 only when all of it is: check it piece by piece (a piece
    // ends at a line end, which no multi-byte sequence holds), then read it again from the start.
    bool valid = true;
    while (valid && !(m_eof && m_raw.empty())) {
        const size_t cut = fillPiece();
        valid = IsValidUtf8(std::string_view(m_raw).substr(0, cut));
        m_raw.erase(0, cut);
    }
    // Clears m_raw and restarts the source, so the first next() reads from byte 0 again.
    rewind();
    return valid;
}

void TExportStream::rewind() {
    m_raw.clear();
    m_eof = false;
    m_bytesRead = 0;
    if (m_file) std::rewind(m_file.get());
}

bool TExportStream::next() {
    if (m_started) {
        if (last()) return false;
        // Lines are counted in the piece being left, before its raw bytes are dropped.
        m_linesBefore += static_cast<int>(std::count(m_piece.begin(), m_piece.end(), '\n'));
        m_raw.erase(0, m_rawCut);
    }
    m_started = true;
    m_rawCut = fillPiece();
    const std::string_view raw(m_raw.data(), m_rawCut);
    bool converted = true;
    if (m_encoding == TExportEncoding::Utf16)
        m_decoded = Utf16ToUtf8(raw, m_bigEndian);
    else if (m_encoding == TExportEncoding::Gb18030)
        m_decoded = Gb18030ToUtf8(raw);
    // The mark says UTF-8 even where a byte is not: the text is kept, its bad bytes replaced.
    else if (m_marked && !IsValidUtf8(raw))
        m_decoded = RepairedUtf8(raw);
    else
        converted = false;
    m_piece = converted ? std::string_view(m_decoded) : raw;
    // The check runs after the new piece is set, so if it throws, the stream has already advanced.
    if (m_check) m_check(m_piece, last());
    return true;
}

std::string TExportStream::readRest() {
    std::string all(m_piece);
    while (next())
        all += m_piece;
    return all;
}

} // namespace norix::server
