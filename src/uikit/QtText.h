#pragma once
// Where the core's texts (UTF-8 std::string) become window texts.

#include <QString>
#include <string>

namespace norix {

/// A core text as a window text.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace norix
