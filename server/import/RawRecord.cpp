#include "RawRecord.h"

#include <strings.h>

namespace norix::server {

namespace {

bool SameTag(const std::string& a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), b.size()) == 0;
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
