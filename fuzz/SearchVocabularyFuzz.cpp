// The readers of search-set and navigation answers and of an author's
// organizations: names are never blank and are listed once (letter case
// ignored); navigation names are trimmed, search-set pieces keep their blanks.

#include <set>

#include "FuzzCheck.h"
#include "base/Text.h"
#include "query/SearchVocabulary.h"

namespace {

void CheckNames(const std::vector<std::string>& names, bool trimmed) {
    std::set<std::string> seen;
    for (const std::string& name : names) {
        norix::fuzz::Check(!norix::Trim(name).empty(), "a name is not blank");
        if (trimmed) norix::fuzz::Check(norix::Trim(name) == name, "a navigation name is trimmed");
        norix::fuzz::Check(seen.insert(norix::ToLowerAscii(name)).second, "a name is listed once");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = norix::fuzz::InputText(data, size);
    norix::fuzz::Check(norix::SearchSetTotalHits(answer) >= 0 || answer.find('-') != std::string::npos,
                       "a negative total was written as one");
    const std::string records = norix::SearchSetRecords(answer);
    norix::fuzz::Check(answer.find(records) != std::string::npos, "the records are a part of the answer");
    CheckNames(norix::ReadNavigationNames(answer), true);
    CheckNames(norix::ReadSearchSetNames(answer), false);
    // The organizations of one "@" list are added without a check for repeats.
    for (const std::string& name : norix::ReadAuthorOrganizations(answer))
        norix::fuzz::Check(!norix::Trim(name).empty(), "an organization is not blank");
    return 0;
}
