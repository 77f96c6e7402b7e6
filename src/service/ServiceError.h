#pragma once
// The service's error document, <Error code="CODE">message</Error>, which it sends
// in place of an answer when it refuses a request.

#include <optional>
#include <string>
#include <string_view>

namespace norix {

struct TRequestResult;

/// The message of an error document (its code in brackets when it has no text);
/// nothing when `answer` is anything else.
std::optional<std::string> ServiceErrorText(std::string_view answer);

/// Why `result` holds nothing to read: the request's failure, or the service's
/// message when it answered with an error document; empty otherwise.
std::string RequestProblem(const TRequestResult& result);

} // namespace norix
