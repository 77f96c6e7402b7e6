#pragma once
// UTF-8 walking and the program's code page (GB18030), shared by the client and
// norix-server so that both treat malformed input alike: a byte that is not part
// of a character becomes U+FFFD, one per byte, and never a question mark.

#include <string>
#include <string_view>

namespace norix {

/// Decodes the code point at `pos` and advances past it; a malformed, overlong,
/// surrogate or truncated sequence decodes as U+FFFD and advances one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos);
/// Appends the UTF-8 form of `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);
/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or truncation).
bool IsValidUtf8(std::string_view text);
/// The longest start of `text` of at most `maxBytes` bytes that does not end
/// inside a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);
/// Drops a leading UTF-8 byte-order mark.
std::string_view StripBom(std::string_view text);

/// UTF-8 -> GB18030. GB18030 covers all of Unicode, so only malformed input bytes
/// change: each becomes the GB18030 form of U+FFFD.
std::string Utf8ToGb18030(std::string_view utf8);
/// GB18030 -> UTF-8. Each byte that does not start a complete GB18030 character
/// becomes U+FFFD; the result is always valid UTF-8.
std::string Gb18030ToUtf8(std::string_view gb);

} // namespace norix
