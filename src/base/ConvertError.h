#pragma once
// The error raised when a text that must be a whole number is not one (a batch
// line's type, a messaging request id, a template version).

#include <stdexcept>
#include <string>

namespace norix {

class TConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    /// "'TEXT' is not a valid integer value".
    static TConvertError NotInteger(const std::string& text) {
        return TConvertError("'" + text + "' is not a valid integer value");
    }
    /// "'TEXT' is not a valid floating point value".
    static TConvertError NotNumber(const std::string& text) {
        return TConvertError("'" + text + "' is not a valid floating point value");
    }
};

} // namespace norix
