#pragma once
// XML text escaping shared by the client's request envelopes and norix-server's answers.

#include <string>
#include <string_view>

namespace norix {

/// Escapes &, <, > and " for element text and attribute values. Characters XML 1.0
/// cannot hold (controls other than tab, line feed, carriage return) are dropped,
/// malformed UTF-8 becomes U+FFFD: the result is always well-formed.
std::string XmlEscape(std::string_view text);

} // namespace norix
