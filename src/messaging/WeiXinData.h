#pragma once
// A report request waiting on the messaging service, and the reader of the
// service's request list.

#include <optional>
#include <string>
#include <vector>

namespace norix {

struct TWeiXinData {
    int id = 0;         ///< request number; becomes RequestId and, in decimal, SubjectName
    std::string stype;  ///< "1" organization, "2" person, "3" topic; others are not generated
    std::string search; ///< organization, person or topic
    std::string jgname; ///< a person's organization; empty when absent
    int builds = 0;     ///< read, not used
};

/// Reads the answer of GetWechatData. Nothing when it has no document element.
/// Throws TConvertError when an "id" or "builds" text is not a whole number.
std::optional<std::vector<TWeiXinData>> ReadWeiXinList(const std::string& answer);

} // namespace norix
