/*
 * Writes one plain-text UTF-8 mail as a .eml file in the outbox folder. write() names the file
 * from the current time, a process-wide counter and a random suffix, encodes the subject as a
 * base64 encoded-word and the body as base64 in 76-character lines, then hands the whole text to
 * the outbox's writer.
 */
#include "Outbox.h"

#include "Accounts.h"

#include <atomic>
#include <filesystem>

namespace norix::server {

namespace {
// Uses the standard base64 alphabet: whole 3-byte groups in the loop, then a 1- or 2-byte tail
// padded with '='. For example, 4 bytes give 8 characters ending in "==", and 5 bytes give 8
// ending in one "=".
std::string Base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Every line ends with CRLF, the last one too; empty text gives an empty body.
std::string Wrap76(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i += 76)
        out += text.substr(i, 76) + "\r\n";
    return out;
}
} // namespace

bool IsMailAddress(const std::string& a) {
    const size_t at = a.find('@');
    if (a.empty() || a.size() > 254 || at == 0 || at == std::string::npos ||
        a.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char c : a)
        if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == ',' || c == ';' || c >= 0x80) return false;
    const size_t dot = a.find('.', at);
    return dot != std::string::npos && dot > at + 1 && dot + 1 < a.size();
}

std::string TOutbox::write(const std::string& to, const std::string& subject, const std::string& body) const {
    // Shared by every outbox in the process, so two mails written within the same second still get
    // different names.
    static std::atomic<unsigned> sequence{0};
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    const std::string stamp = NowText();
    // Takes characters 0 to 9 and the two-character pieces at 11, 14 and 17 of NowText(), so the
    // name depends on that text keeping a fixed layout.
    std::string name = stamp.substr(0, 10) + "-" + stamp.substr(11, 2) + stamp.substr(14, 2) +
                       stamp.substr(17, 2) + "-" + std::to_string(++sequence) + "-" + RandomHex(3) + ".eml";
    const std::filesystem::path path = std::filesystem::path(m_folder) / name;
    const std::string mail = "To: " + to + "\r\nFrom: norix-server@localhost\r\nSubject: =?UTF-8?B?" +
                             Base64(subject) + "?=\r\nDate: " + stamp +
                             "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" +
                             Wrap76(Base64(body));
    try {
        m_writer(path, mail);
    } catch (const TStorageError&) {
        return {};
    }
    return path.string();
}

} // namespace norix::server
