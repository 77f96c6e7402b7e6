#include "RawRecord.h"

namespace norix::server {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tags are short ASCII names, compared for every field of a record at each look-up.
bool SameTag(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

} // namespace

std::string TRawRecord::first(std::string_view tag) const {
    for (const auto& [t, value] : fields)
        if (SameTag(t, tag) && !value.empty()) return value;
    return {};
}

std::vector<std::string> TRawRecord::all(std::string_view tag) const {
    std::vector<std::string> out;
    for (const auto& [t, value] : fields)
        if (SameTag(t, tag) && !value.empty()) out.push_back(value);
    return out;
}

} // namespace norix::server
