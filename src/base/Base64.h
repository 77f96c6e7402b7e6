#pragma once
// Base64 as mail bodies and SOAP base64Binary values carry it.

#include <string>
#include <string_view>

namespace norix {

/// Standard base64 of `bytes` (alphabet A–Z a–z 0–9 + /, "=" padding, no line breaks).
std::string Base64(std::string_view bytes);

} // namespace norix
