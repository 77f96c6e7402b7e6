/*
 * Looks up a raw record's values by tag, compared case-insensitively. Empty values count as
 * absent: first skips them to the next non-empty one, and all leaves them out.
 */
#include "RawRecord.h"

#include "TextUtil.h"

namespace norix::server {

std::string TRawRecord::first(std::string_view tag) const {
    for (const auto& [t, value] : fields)
        if (EqualsAsciiNoCase(t, tag) && !value.empty()) return value;
    return {};
}

std::vector<std::string> TRawRecord::all(std::string_view tag) const {
    std::vector<std::string> out;
    for (const auto& [t, value] : fields)
        if (EqualsAsciiNoCase(t, tag) && !value.empty()) out.push_back(value);
    return out;
}

} // namespace norix::server
