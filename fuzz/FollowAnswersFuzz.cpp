// The follows and recommendation answers, read from anything: list items carry a type
// icon and a caption of at most 255 code-page bytes, news marks stay in the twelve
// icons, and no caption yields a settings key that could break system.ini's lines.

#include "FuzzCheck.h"
#include "analysis/FollowItems.h"
#include "analysis/Recommendation.h"
#include "base/Settings.h"
#include "base/Text.h"

#include <stdexcept>

namespace {

bool SafeKey(const std::string& key) {
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == '=' || c == ';') return false;
    return key.empty() || (key.front() != ' ' && key.back() != ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = norix::fuzz::InputText(data, size);
    norix::TFollowList items = norix::ParseFollowList(answer);
    for (const norix::TFollowItem& item : items) {
        norix::fuzz::Check(item.icon >= 0 && item.icon < norix::kFollowTypes,
                           "a listed follow has a type icon");
        norix::fuzz::Check(norix::Utf8ToGb18030(item.caption).size() <= 255, "a caption fits 255 bytes");
        const std::string key = norix::SeenCountKey(item.caption);
        norix::fuzz::Check(SafeKey(key), "a seen-count key keeps to its line");
        norix::fuzz::Check(norix::CaptionOfSeenCountKey(key) == item.caption, "a seen-count key reads back");
    }
    // No settings file: every seen count reads as 0.
    const norix::TSettings settings("/nonexistent-norix-fuzz/system.ini");
    try {
        norix::ApplyFollowCounts(items, norix::ParseFollowCounts(answer), settings);
    } catch (const std::runtime_error&) {
        // A count that is not a whole number stops the marking; what was marked stays.
    }
    for (const norix::TFollowItem& item : items)
        norix::fuzz::Check(item.icon >= 0 && item.icon < 2 * norix::kFollowTypes,
                           "marks stay in the icon list");
    for (const std::string& row : norix::RecommendationRows(norix::KeyValuesText(answer, "Key")))
        norix::fuzz::Check(!row.empty() && row.find(',') == std::string::npos, "a result row is one name");
    return 0;
}
