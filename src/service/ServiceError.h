#pragma once
// The service's error document, <Error code="CODE">message</Error>, which it sends
// in place of an answer when it refuses a request.

#include <optional>
#include <string>
#include <string_view>

namespace norix {

/// The message of an error document (its code in brackets when it has no text);
/// nothing when `answer` is anything else.
std::optional<std::string> ServiceErrorText(std::string_view answer);

} // namespace norix
