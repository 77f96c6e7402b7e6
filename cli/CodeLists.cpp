#include "CodeLists.h"

#include <algorithm>

#include "base/CommaText.h"

namespace norix::cli {

const std::vector<std::string> kCoreListCodes{"1", "2", "3", "4", "5"};
const std::vector<std::string> kJournalCodes{"SC", "EI", "ME", "SS"};
const std::vector<std::string> kConferenceCodes{"CP"};

CLI::Validator CodeList(const std::vector<std::string>& codes) {
    std::string valid;
    for (const std::string& code : codes)
        valid += (valid.empty() ? "" : ", ") + code;
    return CLI::Validator(
        [codes, valid](std::string& text) -> std::string {
            for (const std::string& item : SplitCommaText(text))
                if (std::find(codes.begin(), codes.end(), item) == codes.end())
                    return "unknown code " + (item.empty() ? std::string("(empty)") : item) +
                           "; the codes are " + valid;
            return {};
        },
        "");
}

} // namespace norix::cli
